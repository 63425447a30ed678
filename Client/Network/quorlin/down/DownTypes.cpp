#include "down/DownTypes.h"

#include "down/DownAnalysis.h"

namespace {
const uint8_t kAppName[] = {'k', 'e', 's', 't', 'r', 'o', 'v', '6'};
const uint8_t kJT808Body[] = {1, 0, 1};  // 16-bit 1, byte 1
const uint8_t kPttBody[] = {2, 0};       // 16-bit 2
}  // namespace

// name, main, sub, reply sub, mode sub, mode reply sub, body, init, analysis, success report
const CDownType kDownAppInfo = {"CIDownAppInfo", 6, 17, 18, 0, 0, 260, kAppName, sizeof kAppName, AnalyAppInfo, true};
const CDownType kDownConfigDevEx = {"CIDownConfigDevEx", 2, 32, 33, 60, 61, 4, nullptr, 0, AnalyDevListEx, true};
const CDownType kDownConfigDevJT808 = {"CIDownConfigDevJT808", 2, 76,  77, 108, 109, 4, kJT808Body, sizeof kJT808Body,
                                       AnalyDevListJT808, true};
const CDownType kDownConfigDevPtt = {"CIDownConfigDevPtt", 2, 91, 92, 0, 0, 4, kPttBody, sizeof kPttBody, AnalyPttData, true};
const CDownType kDownConfigDevStatus = {"CIDownConfigDevStatus", 2, 13, 14, 0, 0, 0, nullptr, 0, AnalyDevStatus, true};
