// A live session's receive path over arbitrary bytes cut into pieces: the
// "#" stream reply (in pieces, or with packets behind it), then "@@@"
// packets through the live task's sub-header reader to its channels and
// head store. No frame handed on is longer than the input, no more frames
// come than the input has packet headers, none passes a refused reply, and
// a stored head is the last head frame byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MediaLibraryInit.h"
#include "core/Global.h"
#include "live/IRPTransmit.h"
#include "net/AVParse.h"
#include "sess/SessConn.h"

struct FuzzAccess {
    static void AwaitReply(CSessConn& s) {
        s.m_parser.Clear();
        s.m_nReplyFill = 0;
        s.m_nWaitReply = 1;
    }
};

namespace {
class FuzzTask : public CIRPTransmit {
public:
    explicit FuzzTask(size_t size) : CIRPTransmit(0), m_size(size) {}
    void OnFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh) override {
        if (!data || length < 0 || size_t(length) > m_size) std::abort();
        ++frames;
        if (frameType == kLiveFrameHead) lastHead.assign(data, data + length);
        CIRPTransmit::OnFrame(data, length, frameType, stampLow, stampHigh);
    }
    size_t m_size;
    size_t frames = 0;
    std::vector<char> lastHead;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t step = 1 + data[0] * 13 % 700;
    const uint8_t* in = data + 1;
    const size_t n = size - 1;
    FuzzTask task(n);
    // Links are freed by the library's sweep, never by their user.
    auto* sess = new CSessConn;
    sess->SetBufferSize(4096 + data[0] * 64);
    sess->SetOwner(&task);
    CGlobal::GetInstance()->AddSock(sess);
    FuzzAccess::AwaitReply(*sess);
    for (size_t at = 0; at < n; at += step)
        sess->ProcRecvData(reinterpret_cast<const char*>(in + at), int(n - at < step ? n - at : step), 0);
    if (task.frames > n / kAVHeaderSize) std::abort();
    if (task.frames > 0 && !sess->IsEstablished()) std::abort();
    if (!task.lastHead.empty()) {
        std::vector<uint8_t> copy;
        if (!task.Head().CopyForChannel(-1, &copy) || copy.size() != task.lastHead.size() ||
            memcmp(copy.data(), task.lastHead.data(), copy.size()) != 0)
            std::abort();
    }
    sess->SetOwner(nullptr);
    CGlobal::GetInstance()->SweepSocks();
    return 0;
}
