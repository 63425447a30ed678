// The media-server address answer of a waiting request, as a datagram from
// its peer: an accepted answer hands the task the record at the front of
// the body byte for byte and paths within their fields; a refusal reports
// once and ends the wait; anything else leaves the request waiting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MediaLibraryInit.h"
#include "core/Global.h"
#include "net/CmdHeader.h"
#include "net/SvrAddr.h"
#include "task/IOBase.h"
#include "task/ReqSvrAddr.h"

struct FuzzAccess {
    static void Wait(CReqSvrAddr& r) { r.m_nWaiting = 1; }
};

namespace {
class FuzzTask : public CIOBase {
public:
    ~FuzzTask() override { Stop(); }
    void OnMessage(int code) override {
        ++messages;
        CIOBase::OnMessage(code);
    }
    int messages = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzTask task;
    // Links are freed by the library's sweep, never by their user.
    auto* link = new CReqSvrAddr;
    CReqSvrAddr& req = *link;
    req.SetOwner(&task);
    CGlobal::GetInstance()->AddSock(link);
    FuzzAccess::Wait(req);
    req.ProcRecvData(reinterpret_cast<const char*>(data), int(size), 0);

    if (task.messages > 1) std::abort();
    if (req.IsGotAddr()) {
        if (req.IsWaiting() || task.messages != 0 || size < kCmdHeaderSize + kMediaServerRecordSize) std::abort();
        MediaServerRecord sent = ReadMediaServerRecord(data + kCmdHeaderSize);
        MediaServerRecord got = task.GetMediaServerRecord();
        if (memcmp(&sent, &got, sizeof sent) != 0) std::abort();
    } else if (task.messages == 1) {
        if (req.IsWaiting()) std::abort();
    } else if (!req.IsWaiting()) {
        std::abort();
    }
    if (task.GetFirstPath().size() >= CIOBase::kFirstPathSize || task.GetLastPath().size() >= CIOBase::kLastPathSize)
        std::abort();
    req.SetOwner(nullptr);
    CGlobal::GetInstance()->SweepSocks();
    return 0;
}
