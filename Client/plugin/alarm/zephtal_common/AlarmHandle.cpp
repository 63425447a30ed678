// How the host handles an alarm (its handling category) and which of two
// simultaneous alarms it handles.
#include "ArmTypeMgr.h"
#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/DeviceUserAlarmShield.h"
#include "Client/brenlow/config/LayoutMgr.h"
#include "Client/brenlow/config/SvrVer.h"
#include "CommonPlugin.h"

namespace zcommon {
namespace {
// Also the answer for a null record, so a caller cannot tell the two cases apart.
constexpr int kUnhandled = 14;

// Active-safety classes by start code; the monitor column applies while the
// client supports the safety monitor.
struct SafetyClassRow {
    // Both ends belong to the range. No two ranges overlap, so the order of the rows does not
    // matter. A class of 0 counts as no class: without the monitor, 637 goes on to the later tests
    // in AlarmHandle.
    int16_t first, last;
    uint8_t withMonitor, withoutMonitor;
};
// clang-format off
const SafetyClassRow kSafetyClasses[] = {
    {600, 617, 20, 20}, {700, 701, 20, 20}, {715, 716, 20, 20}, {728, 733, 20, 20},
    {618, 631, 21, 21}, {639, 645, 21, 21}, {702, 711, 21, 21}, {717, 719, 21, 21}, {734, 739, 21, 21},
    {632, 632, 22, 22},
    {633, 635, 23, 23},
    {720, 726, 25, 25},
    {740, 743, 26, 26},
    {727, 727, 27, 27}, {744, 744, 27, 27},
    {636, 636, 28, 17}, {686, 686, 28, 17},
    {646, 649, 21, 17},
    {637, 637, 28, 0},
};
// clang-format on

bool IsOneOf(int32_t v, int32_t a, int32_t b) { return v == a || v == b; }
}  // namespace

int ActiveSafetyClass(int32_t start, bool safetyMonitor) {
    for (const SafetyClassRow& r : kSafetyClasses)
        if (start >= r.first && start <= r.last) return safetyMonitor ? r.withMonitor : r.withoutMonitor;
    return 0;
}

// Gathers the edition, monitor and setting flags before the decision, so AlarmHandle takes them as
// plain values.
HandleFacts CurrentHandleFacts() {
    HandleFacts f;
    CVersionsMgr* editions = CVersionsMgr::GetInstance();
    f.edition0 = editions->IsVersions(0) != 0;
    f.edition13 = editions->IsVersions(13) != 0;
    f.safetyMonitor = IsSupportSafetyMonitor() != 0;
    f.setting1126 = CConfigPlenvoINI::GetInstance()->ReadIniInt(1126) != 0;
    return f;
}

// The first match wins, so the order is part of the rule. Types 17, 67, 127 and 129 are decided
// before the edition and shield tests and cannot be shielded. Edition 13 without edition 0 gives 8
// to everything left, shielded or not.
int AlarmHandle(int32_t r, const HandleFacts& f) {
    if (IsOneOf(r, 17, 67)) return 1;
    if (r == 127) return 2;
    if (r == 129) return 3;
    if (f.edition0 && IsOneOf(r, 18, 68)) return 4;
    if (!f.edition0 && f.edition13) return 8;
    if (CVMgrDeviceUserAlarmShield::GetInstance()->FindAlarmType(r)) return 0;
    if (IsOneOf(r, 137, 329)) return 17;
    const CArmTypeMgr& types = ArmTypes();
    if (IsSubiaoAlarmSimpleClient(r)) {
        const int cls = ActiveSafetyClass(types.StartCodeOf(r), f.safetyMonitor);
        if (cls != 0) return cls;
    }
    if (types.IsRegistered(r)) return 9;
    // Reached only by unregistered types; a registered 130 has already returned 9.
    if (r == 130 && f.setting1126) return 12;
    if (r == 162) return 13;
    return kUnhandled;
}

// A missing record is handled as an unknown type.
int GetAlarmHandle(const _GPSVehicleAlarm* alarm) {
    if (!alarm) return kUnhandled;
    return AlarmHandle(alarm->Alarm.GetAlarmType(), CurrentHandleFacts());
}

int AnalyMultiAlarm(const _GPSVehicleAlarm* first, const _GPSVehicleAlarm* second, const _GPSVehicleAlarm** chosen) {
    // With no record at all, chosen is left untouched.
    if (!first && !second) return 1;
    const _GPSVehicleAlarm* pick = first ? first : second;
    if (first && second) {
        // Only the first alarm's type is examined, so two alarms of type 14 yield the second.
        const int32_t t = first->Alarm.GetAlarmType();
        // These yield to whatever comes with them.
        if (t == 14 || t == 16 || t == 213) pick = second;
    }
    if (chosen) *chosen = pick;
    return 0;
}
}  // namespace zcommon
