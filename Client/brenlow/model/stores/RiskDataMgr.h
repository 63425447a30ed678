// The risk score of each vehicle as the server's risk download reports it,
// sorted into three levels, with the vehicles that had events at each level.
// The host hands over the download, moves single vehicles as live risk
// messages arrive and asks for counts and id lists. One lock: a download is
// built outside it and swapped in; id lists are copied under it and handed
// out after (freed by the caller with BRENLOW_Release).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/RecordBytes.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/export.h"

#pragma pack(push, 1)
struct _tagRiskVehicleInfo {
    uint8_t VehicleId[4];    //  0  key
    uint8_t Reserved1[12];   //  4
    uint8_t Level[4];        // 16  3 and above high, 2 medium, 1 low, else none
    uint8_t HighEvents[4];   // 20  event counts per level; above 0 joins
    uint8_t MidEvents[4];    // 24  that level's event set
    uint8_t LowEvents[4];    // 28
    uint8_t Reserved2[12];   // 32

    static constexpr size_t kSize = 44;

    int GetVehicleId() const { return rec::LoadLeI32(VehicleId); }
    void SetVehicleId(int v) { rec::StoreLe32(VehicleId, static_cast<uint32_t>(v)); }
    int GetLevel() const { return rec::LoadLeI32(Level); }
    void SetLevel(int v) { rec::StoreLe32(Level, static_cast<uint32_t>(v)); }
    int GetHighEvents() const { return rec::LoadLeI32(HighEvents); }
    void SetHighEvents(int v) { rec::StoreLe32(HighEvents, static_cast<uint32_t>(v)); }
    int GetMidEvents() const { return rec::LoadLeI32(MidEvents); }
    void SetMidEvents(int v) { rec::StoreLe32(MidEvents, static_cast<uint32_t>(v)); }
    int GetLowEvents() const { return rec::LoadLeI32(LowEvents); }
    void SetLowEvents(int v) { rec::StoreLe32(LowEvents, static_cast<uint32_t>(v)); }
};
#pragma pack(pop)
static_assert(sizeof(_tagRiskVehicleInfo) == _tagRiskVehicleInfo::kSize, "risk record is 44 bytes");
static_assert(offsetof(_tagRiskVehicleInfo, Level) == 16, "risk level at 16");
static_assert(offsetof(_tagRiskVehicleInfo, HighEvents) == 20, "event counts at 20");
static_assert(offsetof(_tagRiskVehicleInfo, LowEvents) == 28, "low event count at 28");

class BRENLOW_API CRiskDataMgr : public CStaticObject<CRiskDataMgr> {
public:
    CRiskDataMgr();
    virtual ~CRiskDataMgr();
    CRiskDataMgr(const CRiskDataMgr&) = delete;
    CRiskDataMgr& operator=(const CRiskDataMgr&) = delete;

    // Replaces everything; of records sharing a vehicle id the first counts.
    void UpdateRiskInfo(_tagRiskVehicleInfo* infos, int count);
    // Moves a known vehicle to a new level; entering a level with no event
    // of it counts one event there.
    void ChangeVehicleRisk(int vehicleId, int level);
    // events 0: the level set; else the event set.
    int GetHighRiskCount(int events);
    int GetMidRiskCount(int events);
    int GetLowRiskCount(int events);
    // Ascending ids; count always written, *out a new array only for a
    // positive count and a non-null out.
    void GetHighRiskVehicle(int** out, int& count, int events);
    void GetMidRiskVehicle(int** out, int& count, int events);
    void GetLowRiskVehicle(int** out, int& count, int events);

protected:
    // Valid only under the lock.
    std::set<int>& GetHighRiskObj(int events);
    std::set<int>& GetMidRiskObj(int events);
    std::set<int>& GetLowRiskObj(int events);

private:
    // Sets by level: 0 high, 1 medium, 2 low.
    struct FLEET_HIDDEN Data {
        std::map<int, _tagRiskVehicleInfo> vehicles;
        std::set<int> levels[3];
        std::set<int> events[3];
    };
    struct FLEET_HIDDEN Private {
        CMutexLock lock;
        Data data;
    };
    FLEET_HIDDEN static void File(Data& data, const _tagRiskVehicleInfo& info);
    FLEET_HIDDEN int CountOf(int level, int events);
    FLEET_HIDDEN void VehiclesOf(int level, int** out, int& count, int events);
    Private* m_private;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CRiskDataMgr);
