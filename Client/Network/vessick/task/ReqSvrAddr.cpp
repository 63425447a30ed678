/*
 * Asks over UDP which media server serves the task's device, and hands the answer to the task.
 * CheckRequest either sends a request that is due or ends an overdue wait; ProcRecvData checks the
 * datagram and stores the record in the owner. Both meet at m_nWaiting, which is tested again
 * under m_lockOwner, so one request ends in either an answer or a time-out, not both. Failures go
 * through Fail, which tells the owner.
 */
#include "ReqSvrAddr.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "IOBase.h"
#include "StreamDescriptor.h"
#include "base/TimeHelpers.h"
#include "core/Global.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"
#include "net/CmdHeader.h"
#include "net/SvrAddr.h"
#include "platform/time.h"

CReqSvrAddr::CReqSvrAddr() : m_dwSendTick(0), m_nGotAddr(0), m_nWaiting(0), m_dwRequestTick(0), m_nFirst(1), m_nSeq(0) {
    if (!OpenUdp()) VessickLog(2, "CReqSvrAddr[%08X]::CReqSvrAddr UDP link not opened", LogId(this));
    ResetRequest();
}

CReqSvrAddr::~CReqSvrAddr() {}

// Leaves m_nFirst alone: a link that has not sent yet still sends at the next CheckRequest, and
// the spacing counts from here only after a first request.
void CReqSvrAddr::ResetRequest() {
    uint32_t now = GetTickCount();
    m_dwSendTick = now;
    m_nGotAddr = 0;
    m_nWaiting = 0;
    m_dwRequestTick = now;
}

void CReqSvrAddr::CheckRequest() {
    if (m_nWaiting) {
        if (!IsTickElapsed(m_dwSendTick, kWaitMs)) return;
        CAutoLock lock(&m_lockOwner);
        // An answer taken meanwhile ended the wait.
        if (!m_nWaiting) return;
        // Cleared first: an answer racing in now is dropped as late.
        m_nWaiting = 0;
        // Fail takes m_lockOwner again while it is held here, so that lock must stay re-entrant.
        Fail(kMsgNoAddr);
        return;
    }
    if (m_nFirst || IsTickElapsed(m_dwRequestTick, kSpacingMs)) SendGetMSvrReq();
}

void CReqSvrAddr::SendGetMSvrReq() {
    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner) return;
    sockaddr_in peer{};
    // The task's own server wins; the directory server is used only when none is set.
    if (!m_pOwner->GetRealServerAddr(&peer)) CGlobal::GetInstance()->GetDirAddr(&peer);
    SetPeerAddr(peer);
    VessickLog(1, "CReqSvrAddr[%08X]::SendGetMSvrReq %08X,%d", LogId(this), static_cast<unsigned>(peer.sin_addr.s_addr),
               static_cast<int>(ntohs(peer.sin_port)));

    WIRROCK_NETIOBUF* buf = nullptr;
    // A buffer too small for the whole request goes back to the pool, and the request then counts
    // as sent and runs into the time-out.
    bool have = WIRROCK_GetNetIOBuffer(&buf) == 0 && buf && buf->capacity >= kAddrReqTotal;
    if (have) {
        auto* p = reinterpret_cast<uint8_t*>(buf->data);
        memset(p, 0, kAddrReqTotal);
        uint8_t* body = p + kCmdHeaderSize;
        WriteLE32(body, m_pOwner->GetServerKind());
        m_pOwner->FillAddrRequest(body);
        // Wraps at 16 bits: 65535 is followed by 0.
        uint16_t seq = static_cast<uint16_t>(m_nSeq.load() + 1);
        m_nSeq = seq;
        std::string session = CGlobal::GetInstance()->GetSession();
        WriteCmdHeader(p, kAddrReqMain, kAddrReqSub, static_cast<uint32_t>(kAddrReqTotal), session.c_str(), seq);
        buf->length = static_cast<uint16_t>(kAddrReqTotal);
    } else if (buf) {
        WIRROCK_FreeNetIOBuffer(buf);
        buf = nullptr;
    }
    uint32_t now = GetTickCount();
    // The wait is set up before SendData, because the answer may arrive on a pool thread at once
    // and ProcRecvData drops whatever comes while m_nWaiting is 0.
    m_nWaiting = 1;
    m_dwRequestTick = now;
    m_dwSendTick = now;
    m_nFirst = 0;
    // A refused send is not retried: the wait ends with -1.
    if (buf) SendData(buf);
}

// The checks up to the lock touch only the datagram and atomics; the owner is used only under
// m_lockOwner, after the wait has been tested again.
void CReqSvrAddr::ProcRecvData(const char* data, int length, int extra) {
    if (!m_nWaiting) {
        VessickLog(1, "CReqSvrAddr[%08X]::ProcUdpRecvData Unvalid Wait", LogId(this));
        return;
    }
    if (!IsFromPeer(extra)) {
        VessickLog(2, "CReqSvrAddr[%08X]::ProcUdpRecvData answer from another sender %08X dropped", LogId(this),
                   static_cast<unsigned>(extra));
        return;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    if (!p || length < static_cast<int>(kCmdHeaderSize) || !CheckCmdHeader(p, kAddrReqMain, kAddrAnsSub)) {
        VessickLog(1, "CReqSvrAddr[%08X]::ProcUdpRecvData PackType Error", LogId(this));
        return;
    }
    // The body is read only as far as both the header and the datagram go.
    uint32_t total = GetCmdTotalLength(p);
    if (total < kCmdHeaderSize) {
        VessickLog(2, "CReqSvrAddr[%08X]::ProcUdpRecvData total length %u below the header, dropped", LogId(this), total);
        return;
    }
    // A header total of 300 in a 200-byte datagram gives 200. Both lengths are at least
    // kCmdHeaderSize by now, so the subtraction below cannot wrap.
    size_t proven = total < static_cast<uint32_t>(length) ? total : static_cast<size_t>(length);
    size_t bodyLength = proven - kCmdHeaderSize;
    const uint8_t* body = p + kCmdHeaderSize;
    uint8_t result = GetCmdStatus(p);

    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner) return;
    // CheckRequest may have timed the request out between the first test and taking the lock.
    if (!m_nWaiting) {
        VessickLog(1, "CReqSvrAddr[%08X]::ProcUdpRecvData Unvalid Wait", LogId(this));
        return;
    }
    if (result == 0) {
        // Returns with the wait still on, so a complete answer can still be taken until the
        // time-out.
        if (bodyLength < kMediaServerRecordSize) {
            VessickLog(2, "CReqSvrAddr[%08X]::ProcRecvData answer of %d body bytes holds no record, dropped", LogId(this),
                       static_cast<int>(bodyLength));
            return;
        }
        MediaServerRecord rec = ReadMediaServerRecord(body);
        uint32_t codec = bodyLength >= kAddrAnsShortBody ? ReadLE32(body + kAddrAnsCodecOffset) : 0;
        // The path fields are read only when the announced and the received length both match the
        // long form exactly; other lengths leave the task's gateway settings as they were.
        if (total == kCmdHeaderSize + kAddrAnsLongBody && bodyLength == kAddrAnsLongBody) {
            std::string last =
                ReadFieldText(reinterpret_cast<const char*>(body + kAddrAnsLastPathOffset), kAddrAnsLastPathSize);
            std::string first =
                ReadFieldText(reinterpret_cast<const char*>(body + kAddrAnsFirstPathOffset), kAddrAnsFirstPathSize);
            // Read as a signed byte: 0xFF becomes -1.
            int number = static_cast<int8_t>(body[kAddrAnsPathNumberOffset]);
            int flag = static_cast<int8_t>(body[kAddrAnsFlagOffset]);
            m_pOwner->SetGateway(first.c_str(), number, last.c_str(), flag);
        }
        m_pOwner->SetMediaServer(rec, codec);
        // Set after the gateway and the record are stored, so a thread that sees IsGotAddr return
        // 1 finds them in place.
        m_nGotAddr = 1;
        m_nWaiting = 0;
        std::string c1 = GetRecordClientIP(rec);
        std::string c2 = ReadFieldText(rec.clientIP2, sizeof rec.clientIP2);
        std::string lan = GetRecordLanIP(rec);
        std::string further;
        size_t lanLen = strnlen(rec.addressArea, kLanAreaSize);
        // A second text may follow the first one's terminator: after 11 characters it starts at
        // offset 12. Without a terminator lanLen equals kLanAreaSize and nothing more is read. It
        // is used for the log line only.
        if (lanLen + 1 < kLanAreaSize) further = ReadFieldText(rec.addressArea + lanLen + 1, kLanAreaSize - lanLen - 1);
        VessickLog(1, "CReqSvrAddr[%08X]::ProcRecvData ClientIP:%s,%s,%s LanIP:%s, Port:%d, AduioCodec:%d", LogId(this),
                   c1.c_str(), c2.c_str(), further.c_str(), lan.c_str(), static_cast<int>(GetRecordPort(rec)),
                   static_cast<int>(codec));
        return;
    }
    // Ends the wait before the failure is reported, so a duplicate of this answer is dropped.
    m_nWaiting = 0;
    Fail(result == 2 ? kMsgAddrRefused : result == 45 ? kMsgAddr45 : kMsgNoAddr);
}

void CReqSvrAddr::Fail(int code) {
    CAutoLock lock(&m_lockOwner);
    // Kept in a local because the host's callback can run inside OnMessage and change m_pOwner on
    // this same thread; the comparison below notices that.
    CIOBase* owner = m_pOwner;
    if (!owner) return;
    owner->OnMessage(code);
    // The host's callback may have stopped or closed the task.
    if (m_pOwner != owner || owner->IsStopping()) return;
    owner->OnLinkFailed();
}
