// The name half of formatting an alarm: special cases by start code, else
// the registry's name, else the unknown-type form.
#include <cstring>

#include "ArmTypeMgr.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "CommonPlugin.h"

namespace zcommon {
namespace {
// Shown together with the numeric code when AlarmNameText comes back empty.
constexpr int kUnknownType = 31001;
constexpr int kTimesSuffix = 64008;
constexpr int kLangTermType = 14;

// One row pairs a value carried by the alarm with the plug-in text id that describes it.
struct IdByValue {
    int32_t value;
    int id;
};

// The text of the first row whose value matches; empty for none.
template <size_t N>
CString TextOf(const IdByValue (&rows)[N], int32_t value) {
    // The scan stops at the first match, so a repeated value would never reach its later row. With
    // no match the empty result makes FormatAlarmName fall back to the unknown-type form.
    for (const IdByValue& r : rows)
        if (r.value == value) return PluginText(r.id);
    return CString();
}

const IdByValue kOverspeedByInfo[] = {{0, 31067}, {1, 31026}, {2, 31053}, {3, 31054}};
const IdByValue kType110ByParam[] = {{1, 31085}, {2, 31086}, {3, 31096}, {4, 31097}, {5, 31099}, {6, 31100}};

// Input index 0 to 11 of an IO alarm's start code, -1 for other codes.
int IoIndex(int32_t start) {
    // Two separate runs of codes share one index range: 19 to 26 give 0 to 7, and 41 to 44 give 8
    // to 11 (41 - 33 = 8). VehicleLinks in AlarmLists.cpp does the reverse, so both must change
    // together.
    if (start >= 19 && start <= 26) return start - 19;
    if (start >= 41 && start <= 44) return start - 33;
    return -1;
}

// Prefers the input name stored with the vehicle. An invalid device, an invalid vehicle or an
// empty name leads to the numbered default, padded to two places: index 0 gives "IO_ 1", index 9
// gives "IO_10".
CString IoName(int index, CDevFunc& dev) {
    if (dev.IsValid()) {
        CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(dev.GetID());
        if (vehicle.IsValid()) {
            CString name = vehicle.GetDevStr(6, index);
            if (!name.IsEmpty()) return name;
        }
    }
    CString name;
    name.Format(u"IO_%2d", index + 1);
    return name;
}

CString RobberyName(const _tagGPSAlarmInfo& alarm) {
    CString name = PluginText(31004);
    const int32_t p0 = alarm.GetParam(0);
    // The count only on the start code.
    if (alarm.GetAlarmType() == 2 && (p0 == 1 || p0 == 5))
        name.AppendFormat(u"%d%s", p0, PluginText(kTimesSuffix).GetString());
    return name;
}

CString StorageName(const _tagGPSAlarmInfo& alarm, const CArmTypeMgr& types) {
    // The disk text is parsed from a made-up status record; if that gives nothing, the registered
    // name is used instead.
    if (alarm.GetParam(2) == 6) {
        const CString text = DiskErrorText(DiskErrorRecord());
        if (!text.IsEmpty()) return text;
    }
    // The raw code serves here, since an entry is filed under its end code too.
    const ArmTypeEntry* e = types.Find(alarm.GetAlarmType());
    return e ? CArmTypeMgr::DisplayName(*e) : CString();
}
}  // namespace

CString DiskErrorText(const _tagGPSVehicleGps& gps) { return CGPSStatusParse(&gps, sizeof gps).GetVideo1078DiskError(); }

_tagGPSVehicleGps DiskErrorRecord() {
    _tagGPSVehicleGps gps;
    std::memset(&gps, 0, sizeof gps);
    // Everything else stays zero, so this is the one status the parser finds set.
    gps.SetStatus2(4);
    return gps;
}

CString AlarmNameText(const _tagGPSAlarmInfo& alarm, CDevFunc& dev) {
    const CArmTypeMgr& types = ArmTypes();
    const int32_t r = alarm.GetAlarmType();
    // Folds an end code onto its start code so that one case serves both: 60 becomes 10 while type
    // 10 is registered. An unregistered code comes back unchanged.
    const int32_t start = types.StartCodeOf(r);
    const int io = IoIndex(start);
    if (io >= 0) return IoName(io, dev);
    switch (start) {
    case 2: return RobberyName(alarm);
    case 10: return StorageName(alarm, types);
    case 11: return TextOf(kOverspeedByInfo, alarm.GetInfo());
    case 49:
        return alarm.GetInfo() == 1078 || alarm.GetParam(0) > 0 ? GetLanguageStr(kLangTermType) : PluginText(31072);
    case 110: return TextOf(kType110ByParam, alarm.GetParam(0));
    case 153: return PluginText(30049);
    case 196: return PluginText(31206);
    case 636: return PluginText(alarm.GetInfo() == 1 ? 31343 : 31344);
    case 686: return PluginText(alarm.GetInfo() == 1 ? 31346 : 31347);
    // Gets the raw code and the info, because NameOf picks between base and display name by the
    // info.
    default: return types.NameOf(r, alarm.GetInfo());
    }
}

void FormatAlarmName(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, AlarmNameOut& out) {
    const int32_t r = alarm.GetAlarmType();
    // A caller that presets -1 keeps it. An unregistered code counts as a start, since StartCodeOf
    // returns it as it is.
    if (out.GetIsEnd() != -1) out.SetIsEnd(r != ArmTypes().StartCodeOf(r) ? 1 : 0);
    CString name = AlarmNameText(alarm, dev);
    if (name.IsEmpty()) name.Format(u"%s(%d)", PluginText(kUnknownType).GetString(), r);
    CopyBounded(out.name, static_cast<int>(AlarmNameOut::kNameChars), name);
}
}  // namespace zcommon
