// The reply analyses of the download types, each a pure function from the
// reply (and the few request facts it names) to its reports. A count or a
// section that runs past the reply refuses the whole reply: the host never
// gets half a list followed by a success.
#pragma once
#include <cstddef>
#include <cstdint>

#include "down/DownReports.h"

// Record sizes the analyses cut replies into.
constexpr size_t kDownGroupSize = 104;      // groups and companies
constexpr size_t kDownVehicleSize = 856;    // vehicles
constexpr size_t kDownRelationSize = 960;   // vehicle-device relations
constexpr size_t kDownStateLongSize = 176;  // device state, long form
constexpr size_t kDownStateShortSize = 104; // device state, short form
constexpr size_t kDownAppInfoSize = 324;    // application information
constexpr uint32_t kDownStateMaxCount = 999999;

// Application information: kind 1, 324 bytes.
bool AnalyAppInfo(const DownInput& in, CDownReports* out);
// Device list of the older servers: G groups (kind 1), V vehicles (kind 0).
bool AnalyDevListEx(const DownInput& in, CDownReports* out);
// Device list of the JT/T 808 servers: string mode (kind 7), zipped
// "Device" entry, length-callback form (kinds 5, 6), records (1, 0, 4).
bool AnalyDevListJT808(const DownInput& in, CDownReports* out);
// Push-to-talk data: kind 5 the reply, kind 6 what follows the counted part.
bool AnalyPttData(const DownInput& in, CDownReports* out);
// Device states: long form (kinds 1 and 12), length-callback form, short
// form counted by the request.
bool AnalyDevStatus(const DownInput& in, CDownReports* out);

// 12 + 104G + 856V + 960R, in 64 bits.
uint64_t DownListTotal(uint32_t groups, uint32_t vehicles, uint32_t relations);
