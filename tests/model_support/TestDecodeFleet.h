// Vehicles for decoding tests, handed to the registry so that lookups by
// device id find them: chosen devices (kinds, protocols, capabilities), the
// vehicle's channel, IO and sensor names, types and counts, fee bytes and a
// state-ex block written by its own offsets.
#pragma once
#include <cstring>
#include <vector>

#include "Client/brenlow/model/records/DevRecords.h"
#include "model_support/TestRegistryFleet.h"
#include "tests/Client/brenlow/model/records/RecordImage.h"

struct DecodeVehicleSpec {
    VehicleSpec base;
    VehicleInfoSpec info;
    uint8_t feeCheck = 0, serviceMonths = 0, feeMonths = 0;
    int8_t feeDays = 0;
    Image stateEx{_tagGPSVehicleStateExDataAlarm::kSize};
};

inline CVehicleBase* MakeDecodeVehicle(const DecodeVehicleSpec& s) {
    CVehicleBase* v = MakeRegistryVehicle(s.base);
    ApplyVehicleInfo(v, s.info);
    _tagGPSDevInfoClient info = *v->GetDevInfoClient();
    info.cFeeCheck = s.feeCheck;
    info.cServiceMonths = s.serviceMonths;
    info.cFeeMonths = s.feeMonths;
    info.cFeeDays = s.feeDays;
    v->SetDevInfoClient(&info);
    return v;
}

// Hands the vehicles over as the host does and frees the host's copies.
// The state-ex block is run-time data the registry does not clone: it is
// given to the registered vehicle, found by its first device's id.
inline void HandOverDecodeFleet(const std::vector<DecodeVehicleSpec>& specs, const std::vector<GroupSpec>& groups) {
    std::vector<CVehicleBase*> vs;
    std::vector<CDevGroup*> gs;
    for (const DecodeVehicleSpec& s : specs) vs.push_back(MakeDecodeVehicle(s));
    for (const GroupSpec& g : groups) gs.push_back(MakeGroup(g));
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vs.data(), static_cast<int>(vs.size()), gs.data(),
                                                          static_cast<int>(gs.size()));
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    for (CDevGroup* g : gs) CFactory::GetInstance()->DeleteGroupObject(g);
    for (const DecodeVehicleSpec& s : specs) {
        if (s.base.devices.empty()) continue;
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(s.base.devices.front().id);
        ASSERT_TRUE(v.IsValid()) << "device " << s.base.devices.front().id;
        _tagGPSVehicleStateExDataAlarm ex;
        std::memcpy(ex.Data, s.stateEx.data(), sizeof ex.Data);
        v.GetData()->SetGPSVehicleStateExData(&ex);
    }
}
