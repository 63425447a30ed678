/*
 * Holds the constant rows that tie a request's command codes to its starting body and to the
 * analysis that turns the reply into reports. The initial bytes live in file-local arrays that the
 * rows point to, so they last as long as the program. Including the header matters: its extern
 * declarations give these const objects external linkage, which a const at namespace scope would
 * otherwise lack. The fields are filled by position, so a value out of order may still compile and
 * change a row's meaning.
 */
#include "down/DownTypes.h"

#include "down/DownAnalysis.h"
#include "down/DownTableAnalysis.h"

namespace {
// Eight characters without a terminating zero. The body is 260 bytes, so the 252 zero bytes after
// them end the text.
const uint8_t kAppName[] = {'k', 'e', 's', 't', 'r', 'o', 'v', '6'};
// Three bytes for a body of four; the last one stays zero.
const uint8_t kJT808Body[] = {1, 0, 1};  // 16-bit 1, byte 1
const uint8_t kPttBody[] = {2, 0};       // 16-bit 2
const uint8_t kMapTabBody[] = {4, 0, 1, 0};  // 16-bit 4, 16-bit 1
// Flags 0x80000007 (bits 0, 1, 2, 31), then 16-bit 72, 8, 16.
const uint8_t kBatchBody[] = {0x07, 0, 0, 0x80, 72, 0, 8, 0, 16, 0};
}  // namespace

// name, main, sub, reply sub, mode sub, mode reply sub, body, init, analysis, success report, once
const CDownType kDownAppInfo = {"CIDownAppInfo", 6, 17, 18, 0, 0, 260, kAppName, sizeof kAppName, AnalyAppInfo, true, false};
// The mode flag swaps both codes together, here 32/33 for 60/61, so a reply is matched against the
// pair its request used.
const CDownType kDownConfigDevEx = {"CIDownConfigDevEx", 2, 32, 33, 60, 61, 4, nullptr, 0, AnalyDevListEx, true, false};
const CDownType kDownConfigDevJT808 = {"CIDownConfigDevJT808", 2, 76,  77, 108, 109, 4, kJT808Body, sizeof kJT808Body,
                                       AnalyDevListJT808, true, false};
const CDownType kDownConfigDevPtt = {"CIDownConfigDevPtt", 2, 91, 92, 0, 0, 4, kPttBody, sizeof kPttBody, AnalyPttData, true, false};
const CDownType kDownConfigDevStatus = {"CIDownConfigDevStatus", 2, 13, 14, 0, 0, 0, nullptr, 0, AnalyDevStatus, true, false};

// Bodies the host gives are set by the open or setter; a length here is the
// body at creation.
const CDownType kDownArmShield = {"CIDownConfigArmShield", 6, 3, 4, 0, 0, 4, nullptr, 0, AnalyArmShield, true, false};
// All four body bytes come from the initial array. The analysis also depends on the mode: with it
// set, the reply is read as three-part items instead of markers and lines.
const CDownType kDownMapTab = {"CIDownConfigMapTab", 6, 21, 22, 102, 103, 4, kMapTabBody, sizeof kMapTabBody,
                               AnalyMapTab, true, false};
const CDownType kDownUserConfig = {"CIDownConfigUserConfig", 6, 49, 50, 0, 0, 4, nullptr, 0, AnalyUserConfig, true, false};
// The one row that does not report a success; its data still goes out through the analysis.
const CDownType kDownTransparent = {"CIDownConfigDataTransparent", 6, 68, 69, 0, 0, 0, nullptr, 0, AnalyTransparent,
                                    false, false};
const CDownType kDownSubUserInfo = {"CIDownSubUserInfo", 6, 52, 53, 0, 0, 4, nullptr, 0, AnalySubUsers, true, false};
const CDownType kDownUserInfoEx = {"CIDownUserInfoEx", 6, 92, 93, 0, 0, 4, nullptr, 0, AnalyUsersEx, true, false};
// One row serves both record sizes, because the analysis pads the older 1064-byte form to 1068.
const CDownType kDownOilResistance = {"CIDownDevOliResistance", 6, 56, 57, 0, 0, 0, nullptr, 0, AnalyOilResistance,
                                      true, false};
const CDownType kDownSnapshotPlan = {"CIDownDevSnapshotPlan", 6, 60, 61, 0, 0, 0, nullptr, 0, AnalySnapshotPlans,
                                     true, false};
const CDownType kDownDevIP = {"CIDownDevIP", 2, 58, 59, 0, 0, 0, nullptr, 0, AnalyDevIP, true, false};
const CDownType kDownDevFence = {"CIDownDevFence", 6, 64, 65, 0, 0, 0, nullptr, 0, AnalyFences, true, false};
const CDownType kDownOflFileInfo = {"CIDownOflFileInfo", 6, 72, 73, 0, 0, 132, nullptr, 0, AnalyOflFiles, true, false};
const CDownType kDownDevOflTask = {"CIDownDevOflTask", 6, 74, 75, 0, 0, 60, nullptr, 0, AnalyWholeIfAny, true, false};
const CDownType kDownDriveStatus = {"CIDownVehiDriveStatus", 6, 88, 89, 0, 0, 0, nullptr, 0, AnalyDriveStatus, true,
                                    false};
const CDownType kDownRemindInfo = {"CIDownRemaindInfo", 6, 90, 91, 0, 0, 0, nullptr, 0, AnalyReminders, true, false};
const CDownType kDownUserOnline = {"CIDownUserOnline", 6, 96, 97, 0, 0, 64, nullptr, 0, AnalyUserOnline, true, false};
const CDownType kDownLinkStatus = {"CIDown809ConnectStatus", 2, 106, 107, 0, 0, 0, nullptr, 0, AnalyLinkStatus, true,
                                   false};
// Sub codes are unique only within a main code: 110 under main 2 is this type, while 110 under
// main 6 is the alarm custom names.
const CDownType kDownDriverFace = {"CIDownGetDriverFace", 2, 110, 111, 0, 0, 40, nullptr, 0, AnalyWhole, true, false};
const CDownType kDownAlarmCustomName = {"CIDownGetAlarmCustomName", 6, 110, 111, 0, 0, 64, nullptr, 0, AnalyWholeText,
                                        true, false};
const CDownType kDownRiskScore = {"CIDownGetVehicleRiskScore", 6, 112, 113, 0, 0, 0, nullptr, 0, AnalyWholeText, true,
                                  false};

// From here to the download task deletion the last field is true, since these requests change data
// on the server and repeating one that already went out could apply it twice.
const CDownType kDownAddMapLine = {"CIDownConfigAddMapLine", 6, 25, 26, 0, 0, 0, nullptr, 0, AnalyAddedValue, true, true};
const CDownType kDownAddMapMarker = {"CIDownConfigAddMapMarker", 6, 100, 101, 0, 0, 12, nullptr, 0, AnalyAddedValue,
                                     true, true};
// Shares its analysis with the two fence commands below, as the answer carries nothing to read;
// only the codes tell the three apart.
const CDownType kDownSetOilResistance = {"CIDownSetDevOliResistance", 6, 54, 55, 0, 0, 0, nullptr, 0, AnalyConfirm,
                                         true, true};
const CDownType kDownSetSnapshotPlan = {"CIDownSetDevSnapshotPlan", 6, 58, 59, 0, 0, 0, nullptr, 0,
                                        AnalySetSnapshotPlans, true, true};
const CDownType kDownSetFence = {"CIDownSetDevDevFence", 6, 62, 63, 0, 0, 0, nullptr, 0, AnalyConfirm, true, true};
const CDownType kDownDelFence = {"CIDownDelDevDevFence", 6, 66, 67, 0, 0, 0, nullptr, 0, AnalyConfirm, true, true};
// The task commands hand over the whole reply, even an empty one, so the receiver still gets a
// report when the server answers without data.
const CDownType kDownSetOflTask = {"CIDownSetDevOflTask", 6, 76, 77, 0, 0, 0, nullptr, 0, AnalyWhole, true, true};
const CDownType kDownSetMulOflTask = {"CIDownSetMulDevOflTask", 6, 86, 87, 0, 0, 0, nullptr, 0, AnalyWhole, true, true};
const CDownType kDownCopyOflTask = {"CIDownCopyDevOflTask", 6, 78, 79, 0, 0, 0, nullptr, 0, AnalyWhole, true, true};
const CDownType kDownDelOflTask = {"CIDownDelDevOflTask", 6, 80, 81, 0, 0, 0, nullptr, 0, AnalyWhole, true, true};
const CDownType kDownSetDloadTask = {"CIDownSetDevDloadTask", 6, 82, 83, 0, 0, 0, nullptr, 0, AnalyWhole, true, true};
const CDownType kDownDelDloadTask = {"CIDownDelDevDloadTask", 6, 84, 85, 0, 0, 0, nullptr, 0, AnalyWhole, true, true};
// Fetches data: retried like any list.
const CDownType kDownBatchData = {"CIDownBeachData", 2, 98, 99, 0, 0, 68, kBatchBody, sizeof kBatchBody, AnalyBatchData,
                                  true, false};
