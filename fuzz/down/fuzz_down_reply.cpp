// The download reply analyses over arbitrary replies. The first byte picks
// the type; the second the callbacks and the mode (bit 0 length callback,
// bit 1 mode, bit 2 extra callback with its user value, bit 3 the data
// callback's user value); the third is the count of a state request and
// the reminder type. The rest is the reply. Every report lies within the
// reply or a buffer of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "down/DownAnalysis.h"
#include "down/DownTableAnalysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const DownAnalyser kAnalysers[] = {
        AnalyAppInfo,     AnalyDevListEx,        AnalyDevListJT808, AnalyPttData,     AnalyDevStatus,
        AnalyArmShield,   AnalyMapTab,           AnalyAddedValue,   AnalyUserConfig,  AnalyTransparent,
        AnalySubUsers,    AnalyUsersEx,          AnalyOilResistance, AnalyConfirm,    AnalySnapshotPlans,
        AnalySetSnapshotPlans, AnalyDevIP,       AnalyFences,       AnalyOflFiles,    AnalyWholeIfAny,
        AnalyWhole,       AnalyDriveStatus,      AnalyReminders,    AnalyUserOnline,  AnalyBatchData,
        AnalyLinkStatus,  AnalyWholeText,
    };
    const DownAnalyser fn = kAnalysers[data[0] % (sizeof kAnalysers / sizeof kAnalysers[0])];
    const uint8_t flags = data[1];
    std::vector<uint8_t> body(8 + 32u * data[2], 0);
    body[0] = data[2];
    body[4] = 2;
    // A copy of its own, so reads past the reply hit the sanitizer's red zone.
    std::vector<uint8_t> reply(data + 3, data + size);
    DownInput in;
    in.reply = reply.data();
    in.length = reply.size();
    in.dataCB = true;
    in.dataUser = (flags & 8) != 0;
    in.lengthCB = (flags & 1) != 0;
    in.mode = (flags & 2) ? 3 : 0;
    in.extraCB = in.extraUser = (flags & 4) != 0;
    in.body = body.data();
    in.bodyLength = body.size();
    CDownReports out;
    const bool ok = fn(in, &out);
    if (!ok && !out.List().empty()) std::abort();
    unsigned sum = 0;
    std::vector<uint8_t> scratch;
    for (const DownReport& r : out.List()) {
        if (r.length < 0) std::abort();
        if (r.byValue) continue;
        if (r.size) sum += r.data[0] + r.data[r.size - 1];
        // What the host receives: in place or zero-padded to its length.
        const uint8_t* p = static_cast<const uint8_t*>(DownReportData(r, &scratch));
        if (r.length > 0) sum += p[r.length - 1];
    }
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
