// The detail half of formatting a standard alarm: a table of formatters by
// start code and the pieces several rows share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "platform/cstring.h"
#include "platform/time.h"

namespace zcommon {
// What a formatter reads: the alarm, its fields by their short names, the
// device and its vehicle (found once, empty for an empty device).
struct DetailAlarm {
    DetailAlarm(const _tagGPSAlarmInfo& alarm, CDevFunc& device, int32_t t, int32_t isEndFlag);

    const _tagGPSAlarmInfo& a;
    CDevFunc& dev;
    CVehicleFunc vehicle;
    int32_t r, t, isEnd;
    int32_t i;  // sign-extended
    int32_t p0, p1, p2, p3;
    uint32_t s;  // the speed word; its low 14 bits in tenths of km/h

    // TEXT1 and TEXT2 from the ANSI code page, bounded by their fields.
    CString Text1() const;
    CString Text2() const;
};

using DetailFormatter = CString (*)(DetailAlarm&);

// One row: the start codes from..to share a formatter.
struct DetailRow {
    int32_t from, to;
    DetailFormatter format;
};

// The rows, ordered by code, none overlapping.
const DetailRow* DetailRows(size_t& count);
// The row of start code t, or null.
const DetailRow* FindDetailRow(int32_t t);

// The detail of an alarm whose start code is t; isEnd as the name record
// holds it after the name was written.
CString FormatDetail(const _tagGPSAlarmInfo& alarm, CDevFunc& dev, int32_t t, int32_t isEnd);
// The active-safety formatter for start codes without a row.
CString SafetyDetail(int32_t t, const _tagGPSAlarmInfo& alarm);

// Shared pieces.
CString Txt(int id);
// "<32101>(<limit>km/h), <32100>(<speed>km/h)" joined to lead with ", ".
CString SpeedPair(const CString& lead, int32_t limit, uint32_t speedWord);
// The area level of rows 200, 211 and 212; empty for other values.
CString AreaLevelText(int32_t v);
// Texts 32103 to 32113 for 0 to 10, else "<35212><v>".
CString IndexText(int32_t v);
// Seconds since 1970 UTC as local calendar time; all fields 0 when it
// cannot be converted.
SYSTEMTIME LocalTimeOf(int32_t seconds);
// "12.05%" or "12%" of hundredths of a percent.
CString PercentText(int32_t v);
}  // namespace zcommon
