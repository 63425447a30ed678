// The answer reader over arbitrary answers fed in arbitrary pieces: the
// first byte seeds the piece sizes, the rest is the answer. Each look is at
// an exact-size copy of what has come so far, so a read past it is caught;
// once complete the answer stays complete at the same end, and its content
// lies inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "http/HttpAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    unsigned seed = data[0];
    const char* answer = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    size_t have = 0;
    bool complete = false;
    HttpAnswerInfo done;
    while (have < n) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = 1 + (seed >> 16) % 97;
        if (piece > n - have) piece = n - have;
        have += piece;
        std::vector<char> copy(answer, answer + have);
        const HttpAnswerInfo info = InspectHttpAnswer(copy.data(), have);
        if (complete) {
            if (info.state != HttpAnswerInfo::kComplete || info.total != done.total) std::abort();
            continue;
        }
        if (info.state == HttpAnswerInfo::kRefused) return 0;
        if (info.state != HttpAnswerInfo::kComplete) continue;
        if (info.total > have || info.headerEnd > info.total) std::abort();
        complete = true;
        done = info;
        copy.push_back(0);
        const size_t length = TakeHttpContent(copy.data(), info);
        if (info.headerEnd + length > info.total || copy[info.headerEnd + length] != 0) std::abort();
    }
    return 0;
}
