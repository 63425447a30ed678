// Risk records from outside: a download of any bytes, then a level change
// per record and every count and list. Nothing may crash or read past the
// last record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/stores/RiskDataMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t count = size / sizeof(_tagRiskVehicleInfo);
    std::unique_ptr<_tagRiskVehicleInfo[]> infos(count ? new _tagRiskVehicleInfo[count] : nullptr);
    if (count) std::memcpy(infos.get(), data, count * sizeof(_tagRiskVehicleInfo));
    CRiskDataMgr* mgr = CRiskDataMgr::GetInstance();
    mgr->UpdateRiskInfo(infos.get(), static_cast<int>(count));
    for (size_t i = 0; i < count; ++i)
        mgr->ChangeVehicleRisk(infos[i].GetVehicleId(), infos[count - 1 - i].GetLevel());
    for (int events = 0; events < 2; ++events) {
        int* ids = nullptr;
        int n = 0;
        mgr->GetHighRiskVehicle(&ids, n, events);
        BRENLOW_Release(ids);
        ids = nullptr;
        mgr->GetMidRiskVehicle(&ids, n, events);
        BRENLOW_Release(ids);
        ids = nullptr;
        mgr->GetLowRiskVehicle(&ids, n, events);
        BRENLOW_Release(ids);
        mgr->GetHighRiskCount(events);
        mgr->GetMidRiskCount(events);
        mgr->GetLowRiskCount(events);
    }
    return 0;
}
