// The fleet tree fill with its sorts: N vehicles (one device each, every
// third online, two device types) in 100 groups nested three deep, a
// channel placeholder under every second vehicle. Time per item (group or
// vehicle) is the figure. Goal: the cost per item at 100,000 within twice
// that at 1,000.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/MgrDevImg.h"
#include "Client/brenlow/model/tree/FillTree.h"
#include "Client/brenlow/model/tree/TreeRootMgr.h"
#include "bench/support/BenchFleet.h"
#include "platform/string.h"

namespace {

CFactory* F() { return CFactory::GetInstance(); }

// Loads the registry with 100 groups and n vehicles, outside the timed loops. Each benchmark calls
// it once per run and ends with FreeDevInfo.
void HandOver(int n) {
    std::vector<CDevGroup*> groups;
    std::vector<CVehicleBase*> vehicles;
    // A parent's number is always below its child's: group 11 hangs under 2, 40 under 1, 41 under
    // 22 and 100 under 21.
    for (int g = 1; g <= 100; ++g) {
        // 1-10 at the top, 11-40 under them, 41-100 under those.
        const int parent = g <= 10 ? 0 : (g <= 40 ? (g % 10) + 1 : (g % 30) + 11);
        // 37 shares no factor with 100, so the hundred names are distinct and out of order (37,
        // 74, 11 and so on), which leaves the sort real work.
        groups.push_back(
            benchfleet::Group(g, Utf8ToUtf16("Group " + std::to_string((g * 37) % 100)).c_str(), parent));
    }
    for (int i = 0; i < n; ++i) {
        CVehicleBase* v = benchfleet::Vehicle(i + 1, "V" + std::to_string(i), [&](_tagGPSDevInfoClient& info) {
            // 7919 is prime and does not divide the sizes used, so names are distinct and
            // shuffled: with n = 1000, vehicle 1 is "Bus 919". The product fits an int up to an i
            // of about 271,000, well above the largest size here.
            info.strVehiName = Utf8ToUtf16("Bus " + std::to_string((i * 7919) % n)).c_str();
            // Spreads the vehicles evenly over groups 1 to 100, ten in each at n = 1000.
            info.nGroupID = (i % 100) + 1;
            info.cChnCount = static_cast<uint8_t>(i % 2 ? 4 : 0);
        });
        v->AddDevice(benchfleet::Device(i + 1, "D" + std::to_string(i), [&](_tagGPSDeviceClient& c) {
            c.nOnline = i % 3 == 0 ? 1 : 0;
            c.nDevType = i % 5 == 0 ? 2 : 1;
            c.cMainDev = 1;
        }));
        vehicles.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vehicles.data(), n, groups.data(), 100);
    // The local objects are deleted only after the handover has read them; from here on the
    // benchmarks go through the registry.
    for (CVehicleBase* v : vehicles) F()->DeleteVehicleObject(v);
    for (CDevGroup* g : groups) F()->DeleteGroupObject(g);
}

void BM_FillCtrlVehicleInfo(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HandOver(n);
    CTreeCtrl tree;
    _tagFillTreeParamEx_S param;
    // Has to come before the assignments below, and leaves every field they do not set at zero.
    std::memset(&param, 0, sizeof param);
    param.m_hTree = &tree;
    // The size of the literal includes its closing zero, so the name is terminated: six units,
    // twelve bytes.
    std::memcpy(param.m_szRootName, u"Fleet", sizeof(u"Fleet"));
    param.m_bShowVehicle = 1;
    param.m_bShowChannel = 1;
    param.m_nOnlineMask = param.m_nFilterReserved = param.m_nStatusMask = -1;
    // The tree is made once, so each fill after the first is given a tree that was filled before.
    for (auto _ : state) {
        FillCtrlVehicleInfo(&param);
        benchmark::DoNotOptimize(tree.GetCount());
    }
    // A lower bound only, as groups and channel placeholders add to the count. It stands outside
    // the loop and costs no measured time.
    if (tree.GetCount() < static_cast<UINT>(n)) state.SkipWithError("the tree lacks vehicles");
    const double items = n + 100.0;
    // An inverted rate is seconds per item: at n = 1000 there are 1100 items, so a fill of 2.2 ms
    // shows as 2 microseconds.
    state.counters["per_item"] =
        benchmark::Counter(items * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The root data is looked up by the tree's address, so it is dropped while the local tree
    // still exists.
    CTreeRootMgr::GetInstance()->DeleteTreeRootData(&tree);
    tree.DeleteAllItems();
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
}
// The reference: what the fill reads of the registry and of each vehicle,
// without a tree.
void BM_RegistryReadsAlone(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HandOver(n);
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    for (auto _ : state) {
        long sum = 0;
        // Starts at 0, the parent number of the top groups, so 101 groups are asked for.
        for (int g = 0; g <= 100; ++g) {
            CVehicleBase** array = nullptr;
            int count = 0;
            mgr->GetGroupDevID(g, &array, count, -1, -1, -1);
            for (int i = 0; i < count; ++i) {
                CVehicleFunc v(array[i]);
                sum += CMgrDevImg::GetInstance()->GetVehiIcon(v.GetData()) + v.GetDevStr(27, 0).GetLength() +
                       v.GetDevStr(27, 0).GetLength() + v.GetDevInt(2) + v.GetDevInt(17) + v.GetDevInt(3);
            }
            // The array is the caller's to release, once per group that returned vehicles.
            if (count > 0) BRENLOW_Release(array);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_item"] = benchmark::Counter((n + 100.0) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mgr->FreeDevInfo();
}
BENCHMARK(BM_RegistryReadsAlone)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FillCtrlVehicleInfo)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
