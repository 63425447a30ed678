// Reply analyses of the server-table downloads and of the command-like
// group (changes whose answer is only a confirmation). Pure, as the device
// lists: a count or fixed section past the reply refuses it; a walk over
// length-prefixed items ends at an item of length 0 or one that runs past
// the reply, keeping the items before it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "down/DownReports.h"

constexpr size_t kDownMarkerSize = 672;        // map marker
constexpr size_t kDownMapLineSize = 220672;    // map line
constexpr size_t kDownUserSize = 68;           // user of the user lists
constexpr size_t kDownOilSize = 1068;          // oil-resistance record
constexpr size_t kDownOilOldSize = 1064;       // its older form
constexpr size_t kDownSnapshotPlanSize = 156;  // snapshot plan
constexpr size_t kDownDevIPSize = 68;          // device address
constexpr size_t kDownFenceSize = 604;         // fence
constexpr size_t kDownOflFileSize = 256;       // offline file information
constexpr size_t kDownDriveStatusSize = 1088;  // driving status
constexpr size_t kDownOnlineSize = 160;        // user online record
constexpr size_t kDownOnlineItemSize = 352;    // online item as reported
constexpr size_t kDownLinkRecordSize = 512;    // JT/T 809 link record in the reply
constexpr int kDownLinkReportLength = 160;     // ... as reported
constexpr size_t kDownOflTaskSize = 100;       // offline task record
constexpr size_t kDownDloadTaskSize = 688;     // download task record
constexpr size_t kDownBatchHeader = 132;

// Record size of a reminder type (1 to 4; 0 for any other).
size_t DownRemindRecordSize(uint32_t type);

// Arm shield: four lists of 32-bit values, kinds 1, 13, 14, 15.
bool AnalyArmShield(const DownInput& in, CDownReports* out);
// Map markers (kind 4) and lines (kind 5), zipped "Marker" entry; with the
// map-format mode, three-part items (kind 10).
bool AnalyMapTab(const DownInput& in, CDownReports* out);
// Added line or marker: kind 1 with the reply's first 32-bit value as data.
bool AnalyAddedValue(const DownInput& in, CDownReports* out);
// User configuration: sections by mask bit, kind 1, extra = bit.
bool AnalyUserConfig(const DownInput& in, CDownReports* out);
// Transparent data: kind 3, the whole reply.
bool AnalyTransparent(const DownInput& in, CDownReports* out);
// Sub-users: kind 1 records of 68 bytes from offset 20.
bool AnalySubUsers(const DownInput& in, CDownReports* out);
// Users (kind 7) and companies (kind 8) from offset 20.
bool AnalyUsersEx(const DownInput& in, CDownReports* out);
// Oil resistance: 1068-byte records (older 1064-byte ones padded).
bool AnalyOilResistance(const DownInput& in, CDownReports* out);
// Set oil resistance, set and delete fences: kind 1, no data.
bool AnalyConfirm(const DownInput& in, CDownReports* out);
// Snapshot plans: kind 1 records of 156 bytes.
bool AnalySnapshotPlans(const DownInput& in, CDownReports* out);
// Set snapshot plans: kind 1, no data, when the data callback and its user
// value are both registered.
bool AnalySetSnapshotPlans(const DownInput& in, CDownReports* out);
// Device addresses: kind 1 records of 68 bytes from offset 8.
bool AnalyDevIP(const DownInput& in, CDownReports* out);
// Fences: kind 1 records of 604 bytes.
bool AnalyFences(const DownInput& in, CDownReports* out);
// Offline file information: kind 1 records of 256 bytes, length 0.
bool AnalyOflFiles(const DownInput& in, CDownReports* out);
// Kind 1 with the whole reply when it is not empty (device offline tasks).
bool AnalyWholeIfAny(const DownInput& in, CDownReports* out);
// Kind 1 with the whole reply, also an empty one (task commands, driver face).
bool AnalyWhole(const DownInput& in, CDownReports* out);
// Driving status: kind 11 text answer, or kind 1 records of 1088 bytes.
bool AnalyDriveStatus(const DownInput& in, CDownReports* out);
// Reminders: records of the request's type, the 16-byte block, items.
bool AnalyReminders(const DownInput& in, CDownReports* out);
// User online status: records of 160 bytes, then items as 352-byte kind 9.
bool AnalyUserOnline(const DownInput& in, CDownReports* out);
// Batch data: records per flag bit (kinds 10001 to 10003), items (10004).
bool AnalyBatchData(const DownInput& in, CDownReports* out);
// JT/T 809 link status: 512-byte records reported with length 160.
bool AnalyLinkStatus(const DownInput& in, CDownReports* out);
// Kind 11 with the whole reply (alarm custom names, risk scores).
bool AnalyWholeText(const DownInput& in, CDownReports* out);
