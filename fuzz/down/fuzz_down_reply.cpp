// The download reply analyses over arbitrary replies. The first byte picks
// the type (low three bits), the length callback (bit 3) and the mode
// (bit 4); the second is the device count of a state request; the rest is
// the reply. Every report lies within the reply or a buffer of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "down/DownAnalysis.h"

namespace {
// Bytes a device-list report of length 0 stands for (its records).
size_t RecordBytes(int kind) {
    switch (kind) {
    case 0: return kDownVehicleSize;
    case 1: return kDownGroupSize;
    case 4: return kDownRelationSize;
    default: return 0;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const DownAnalyser kAnalysers[] = {AnalyAppInfo, AnalyDevListEx, AnalyDevListJT808, AnalyPttData,
                                              AnalyDevStatus};
    const unsigned type = (data[0] & 7) % 5;
    const DownAnalyser fn = kAnalysers[type];
    const bool deviceList = type == 1 || type == 2;
    std::vector<uint8_t> body(8 + 32u * data[1], 0);
    body[0] = data[1];
    body[4] = 2;
    // A copy of its own, so reads past the reply hit the sanitizer's red zone.
    std::vector<uint8_t> reply(data + 2, data + size);
    DownInput in;
    in.reply = reply.data();
    in.length = reply.size();
    in.dataCB = true;
    in.lengthCB = (data[0] & 8) != 0;
    in.mode = (data[0] & 16) ? 3 : 0;
    in.body = body.data();
    in.bodyLength = body.size();
    CDownReports out;
    const bool ok = fn(in, &out);
    if (!ok && !out.List().empty()) std::abort();
    unsigned sum = 0;
    for (const DownReport& r : out.List()) {
        if (r.length < 0) std::abort();
        const size_t n = r.length || !deviceList ? static_cast<size_t>(r.length) : RecordBytes(r.kind);
        if (n) sum += r.data[0] + r.data[n - 1];
    }
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
