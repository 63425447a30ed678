// The fleet the lookup benchmarks share: n vehicles "V<i>" of id i + 1, each
// with devices 2i + 1 "DA<i>" and 2i + 2 "db<i>", handed over once per size.
#pragma once
#include <string>
#include <vector>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "bench/support/BenchFleet.h"

namespace lookupfleet {

inline void Fill(int n) {
    static int filled = -1;
    if (filled == n) return;
    std::vector<CVehicleBase*> vs;
    for (int i = 0; i < n; ++i) {
        CVehicleBase* v = benchfleet::Vehicle(i + 1, "V" + std::to_string(i));
        v->AddDevice(benchfleet::Device(2 * i + 1, "DA" + std::to_string(i)));
        v->AddDevice(benchfleet::Device(2 * i + 2, "db" + std::to_string(i)));
        vs.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vs.data(), n, nullptr, 0);
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    filled = n;
}

}  // namespace lookupfleet
