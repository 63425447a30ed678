// The two lists of alarm types of the host's settings dialogs: the shield
// list (every registered type) and the link list (the types that can carry
// actions, for one vehicle or for none).
#include <cstring>
#include <map>

#include "ArmTypeMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "CommonPlugin.h"

namespace zcommon {
namespace {
constexpr int kPersonTerminal = 61;
constexpr int kIoInCount = 7;
constexpr int kIoInName = 6;
constexpr int kIoInputs = 12;
constexpr int32_t kLargestLinkCode = 65535;
constexpr uint16_t kNoLinkMarkedBit = 1;

void FillShield(const ArmTypeEntry& e, AlarmShieldRecord& rec) {
    rec.SetType(e.type);
    rec.SetEndType(e.endType);
    std::memset(rec.name, 0, sizeof rec.name);
    CopyBounded(rec.name, static_cast<int>(AlarmShieldRecord::kNameChars), CArmTypeMgr::DisplayName(e));
    if (e.noLinkMarked) rec.SetFlags(rec.GetFlags() | kNoLinkMarkedBit);
}

// One buffer for the whole enumeration, zeroed once.
class LinkSender {
public:
    LinkSender(void* user, FUNAlarmLinkCB cb) : m_user(user), m_cb(cb) { std::memset(&m_rec, 0, sizeof m_rec); }
    void Send(int32_t code, const CString& name) {
        CopyBounded(m_rec.name, static_cast<int>(AlarmLinkRecord::kNameChars), name);
        m_rec.SetCode(code);
        m_rec.alarm.SetAlarmType(static_cast<int16_t>(code & 0xFFFF));
        m_cb(m_user, &m_rec);
    }

private:
    void* m_user;
    FUNAlarmLinkCB m_cb;
    AlarmLinkRecord m_rec;
};

// The vehicle's list: its registered types (only flag A types for a person
// terminal) and its IO inputs named after the vehicle's own input names.
std::map<int32_t, CString> VehicleLinks(CVehicleFunc& vehicle) {
    const CArmTypeMgr& types = ArmTypes();
    const bool person = vehicle.GetDevInt(kPersonTerminal) != 0;
    std::map<int32_t, CString> links;
    auto add = [&](int32_t code, const CString& text) {
        const ArmTypeEntry* e = types.Find(code);
        if (e && (!person || e->people) && !text.IsEmpty()) links[code] = text;
    };
    for (const auto& kv : types.Entries())
        if (kv.second->type == kv.first) add(kv.first, CArmTypeMgr::DisplayName(*kv.second));
    const int inputs = vehicle.GetDevInt(kIoInCount);
    for (int i = 0; i < inputs && i < kIoInputs; ++i) {
        CString text;
        text.Format(u"IO_%d(%s)", i + 1, vehicle.GetDevStr(kIoInName, i).GetString());
        add(i < 8 ? 19 + i : 33 + i, text);
    }
    return links;
}
}  // namespace

int GetAlarmShield(void* user, FUNAlarmShieldCB cb) {
    if (!cb) return 0;
    for (const auto& kv : ArmTypes().Entries()) {
        const ArmTypeEntry& e = *kv.second;
        if (e.type != kv.first) continue;
        AlarmShieldRecord rec;
        std::memset(&rec, 0, sizeof rec);
        FillShield(e, rec);
        cb(&rec, user);
    }
    return 0;
}

int FindAlarmShield(int type, AlarmShieldRecord* record) {
    const ArmTypeEntry* e = ArmTypes().Find(type);
    if (!e) return 0;
    if (record) FillShield(*e, *record);
    return 1;
}

int GetAlarmLinkInfo(int vehiId, void* user, FUNAlarmLinkCB cb) {
    if (!cb) return 1;
    LinkSender sender(user, cb);
    CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVehicleByID(vehiId);
    if (vehicle.IsValid()) {
        for (const auto& kv : VehicleLinks(vehicle)) sender.Send(kv.first, kv.second);
        return 0;
    }
    for (const auto& kv : ArmTypes().Entries()) {
        const ArmTypeEntry& e = *kv.second;
        if (e.type != kv.first || e.noLinkMarked || e.noLink || e.type > kLargestLinkCode) continue;
        const CString name = CArmTypeMgr::DisplayName(e);
        if (!name.IsEmpty()) sender.Send(e.type, name);
    }
    return 0;
}
}  // namespace zcommon
