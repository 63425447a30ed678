// The gateway's HTTP answer in front of the JT/T 1078 packets, fed in
// pieces: once it is read, the bytes handed on are exactly the input's
// bytes behind the answer header (or all of them without one); a refusal
// is final, and the answer kept never passes its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "jtt1078/SessRTP.h"

struct FuzzAccess {
    static int Read(CSessRTP& s, const char* d, int n, std::string* stream) { return s.ReadAnswer(d, n, stream); }
    static size_t Held(CSessRTP& s) { return s.m_answer.size(); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t step = 1 + data[0] * 37 % 2000;
    const char* in = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    CSessRTP sess;
    std::string stream;
    size_t at = 0;
    int r = 0;
    while (at < n && r == 0) {
        const size_t k = n - at < step ? n - at : step;
        r = FuzzAccess::Read(sess, in + at, int(k), &stream);
        at += k;
        if (FuzzAccess::Held(sess) > CSessRTP::kAnswerMax + step) std::abort();
    }
    if (r == 1) {
        // What came behind the answer: the tail of what was fed so far.
        if (stream.size() > at || stream.compare(0, std::string::npos, in + at - stream.size(), stream.size()) != 0)
            std::abort();
        if (stream.size() < at && std::string(in, 5) != "HTTP/") std::abort();
    }
    return 0;
}
