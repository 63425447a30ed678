// Details of the active-safety alarms without a formatter of their own: the
// measurements of an "SBAC=" alarm, by start code, and the alarm identifier
// on a test server.
#include <string>
#include <vector>

#include "AlarmDetails.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "base/TextHelpers.h"
#include "platform/string.h"

namespace zcommon {
namespace {
namespace fsm = FormatStringMgr;

// The measurement views of one alarm; bytes and halves are non-negative.
struct SafetyAlarm {
    // Reads every value once, so that the row functions only pick fields. Parameter 1 is kept in
    // three forms because its layout depends on the alarm: whole as p1, as two halves in w120 and
    // w122, and as four bytes in b[0] to b[3]. The first two bytes of parameter 2 follow as b[4]
    // and b[5]. The speed keeps the low 14 bits of its word, so 0xC064 gives 100.
    explicit SafetyAlarm(const _tagGPSAlarmInfo& alarm)
        : r(alarm.GetAlarmType()),
          i(alarm.GetInfo()),
          p0(alarm.GetParam(0)),
          p1(alarm.GetParam(1)),
          p2(alarm.GetParam(2)),
          speed(static_cast<int>(alarm.Gps.GetSpeedFuelWord() & 0x3fff)),
          w120(alarm.GetParam1Low16()),
          w122(alarm.GetParam1High16()) {
        for (int k = 0; k < 4; ++k) b[k] = alarm.GetParamByte(1, k);
        b[4] = alarm.GetParamByte(2, 0);
        b[5] = alarm.GetParamByte(2, 1);
    }
    int32_t r, i, p0, p1, p2;
    int speed;
    int w120, w122;
    int b[6];  // B120 to B125
};

using Items = std::vector<CString>;
using SafetyItems = Items (*)(int32_t t, const SafetyAlarm&);

Items Forward(int32_t, const SafetyAlarm& s) {
    return {fsm::FormatSBRoadFlagData(s.p0), fsm::FormatSBFrontVehiSpeed(s.p1), fsm::FormatSBFrontVehiDistince(s.p2)};
}
// Speed and distance share parameter 1 here, one half each, because parameter 2 holds the
// deviation type; Forward gives each a whole parameter.
Items Lane(int32_t, const SafetyAlarm& s) {
    return {fsm::FormatSBRoadFlagData(s.p0), fsm::FormatSBFrontVehiSpeed(s.w120),
            fsm::FormatSBFrontVehiDistince(s.w122), fsm::FormatSBDeviationType(s.p2)};
}
Items RoadFlag(int32_t, const SafetyAlarm& s) { return {fsm::FormatSBRoadFlagData(s.p0)}; }
Items Distance(int32_t, const SafetyAlarm& s) {
    return {fsm::FormatSBRoadFlagData(s.p0), fsm::FormatSBFrontVehiDistince(s.p1)};
}
Items Sign(int32_t, const SafetyAlarm& s) { return {fsm::FormatSBRoadFlagData(s.p0), fsm::FormatSBRoadFlagType(s.p1)}; }
// t is the code that chose the row and s.r the alarm's own type. When they are equal only the
// degree is returned; otherwise bit 0 of b[3] must also be set for the five driver values to
// follow.
Items Fatigue(int32_t t, const SafetyAlarm& s) {
    Items items{fsm::FormatSBFatigueDegree(s.p0)};
    // Only the end alarm carries the driver's state.
    if (s.r != t && (s.b[3] & 1)) {
        items.push_back(fsm::FormatCloseEyeTime(s.b[0]));
        items.push_back(fsm::FormatYawnNum(s.b[1]));
        items.push_back(fsm::FormatConsecutiveNum(s.b[2]));
        items.push_back(fsm::FormatDriverBlood(s.b[4]));
        items.push_back(fsm::FormatDriverHeart(s.b[5]));
    }
    return items;
}
Items Tyre(int32_t, const SafetyAlarm& s) {
    return {fsm::FormatSBTirePos(s.p2), fsm::FormatSBTireAlarmType(s.i), fsm::FormatSBTirePressure(s.p0),
            fsm::FormatSBTireTemperature(s.w120), fsm::FormatSBBatteryPower(s.w122)};
}
// Shared by two row functions that differ only in kind, which selects how both thresholds are
// worded: 1 for Acceleration, 4 for Rotation.
Items Threshold(const SafetyAlarm& s, int kind) {
    return {fsm::FormatChuanTimeThreshold(s.p0), fsm::FormatChuanAlramThreshold1(s.p1, kind),
            fsm::FormatChuanAlramThreshold2(s.p2, kind)};
}
Items Acceleration(int32_t, const SafetyAlarm& s) { return Threshold(s, 1); }
Items Rotation(int32_t, const SafetyAlarm& s) { return Threshold(s, 4); }
Items Overspeed(int32_t, const SafetyAlarm& s) { return {fsm::FormatSbOverSpeed(s.speed, 1, s.p0, 0)}; }
Items IndexedOverspeed(int32_t, const SafetyAlarm& s) {
    CString index;
    index.Format(u"%s(%s)", Txt(32116), IndexText(s.p0));
    return {fsm::FormatSbOverSpeed(s.speed, 2, s.p0, 0), index};
}

// Both ends of a range are included, and the ranges must not overlap, since the lookup does not
// stop at its first match.
struct SafetyRow {
    int32_t from, to;
    SafetyItems items;
};

// The other codes of the range have no measurements.
constexpr SafetyRow kSafetyRows[] = {
    {600, 601, Forward},      {602, 603, Lane},         {604, 605, RoadFlag},     {606, 607, Distance},
    {608, 609, RoadFlag},     {610, 611, Sign},         {612, 613, RoadFlag},     {614, 615, Sign},
    {616, 617, RoadFlag},     {618, 619, Fatigue},      {632, 632, Tyre},         {720, 722, Acceleration},
    {723, 726, Rotation},     {727, 727, Overspeed},    {744, 744, IndexedOverspeed},
};
}  // namespace

// t selects the measurements and the alarm supplies their values. Code 603 falls in 602 to 603 and
// gets the four Lane items; code 630 is in no row and adds none.
CString SafetyDetail(int32_t t, const _tagGPSAlarmInfo& alarm) {
    CString out;
    const std::string text1 = alarm.GetText1();
    if (IsSBACText(text1.c_str())) {
        const SafetyAlarm s(alarm);
        for (const SafetyRow& row : kSafetyRows)
            if (t >= row.from && t <= row.to)
                for (const CString& item : row.items(t, s)) AddStringStatus(out, item, u",");
    }
    // Independent of the test above: on a test server the identifier is added for texts of either
    // kind, after any measurements.
    if (CMgrAppInfo::GetInstance()->IsTestIP()) {
        CString id(u"报警标识号[测试IP显示]:");
        id += CString(AnsiToUtf16(text1));
        AddStringStatus(out, id, u",");
    }
    return out;
}
}  // namespace zcommon
