// The wrap-safe tick test, calendar arithmetic, 64-bit times, the packed GPS
// time and the two tests on a GPS record.
#pragma once
#include <cstdint>

#include "Client/brenlow/model/records/GPSTime.h"
#include "Client/brenlow/model/records/GPSVehicleGps.h"
#include "platform/time.h"
#include "platform/wintypes.h"

// True when ms milliseconds have passed since the tick start. After the
// 32-bit tick has wrapped (now < start) the elapsed time counts one less.
BOOL IsTickElapsed(DWORD start, DWORD ms);

// in plus seconds (negative: back) on the 100 ns scale. An invalid in gives
// an all-zero out.
void AddSecondsToSystemTime(SYSTEMTIME* out, const SYSTEMTIME* in, int64_t seconds);
// Moves by years and months (the day clamped to the new month's last day),
// then by days: directly while the day stays within 1..28, else through
// AddSecondsToSystemTime. An invalid result is all zero.
void AddDateToSystemTime(SYSTEMTIME* out, const SYSTEMTIME* in, int years, int months, int days);
// a - b in whole seconds, truncated toward zero; 0 when either is invalid.
int64_t DiffSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b);

// Local calendar time of a 64-bit time (milliseconds 0); all zero when the
// value cannot be converted.
void Time64ToSystemTime(SYSTEMTIME* out, int64_t t);
// 64-bit time of a local calendar time, with the zone's summer time on that
// date; -1 for fields that name no time.
int64_t SystemTimeToTime64(const SYSTEMTIME* in);

// Fields of a packed GPS time (day of week and milliseconds 0). A packed
// "no time" (year field or month 0) gives an all-zero time (year 0).
void UnpackGPSTime(SYSTEMTIME* out, uint32_t packed);
void UnpackGPSTime(SYSTEMTIME* out, const _tagGPSTime& packed);
// UnpackGPSTime then SystemTimeToTime64; 0 for "no time", -1 for fields
// that name no time.
int64_t GPSTimeToTime64(uint32_t packed);
int64_t GPSTimeToTime64(const _tagGPSTime& packed);

// Position valid (status word 1 bit 0) with both coordinates non-zero.
BOOL IsValidGPSData(const _tagGPSVehicleGps* record);
// The position is the last known one, not a fresh fix (status word 2 bit 18).
BOOL IsLastGPSData(const _tagGPSVehicleGps* record);
