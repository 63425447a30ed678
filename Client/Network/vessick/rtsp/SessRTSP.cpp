/*
 * Joins a TCP connection of CSessConn to the RTSP exchange in m_ex. Once connected, OnConnSuc
 * builds the URL from the owner's data and starts the exchange; received bytes go into it through
 * ProcRecvData, and it answers through the sink methods, which send, deliver frames or report
 * failure. m_lockOwner guards the owner pointer and m_lockRecv the exchange's receive state.
 */
#include "rtsp/SessRTSP.h"

#include <cstring>

#include "core/Global.h"
#include "core/VessickLog.h"
#include "platform/debug.h"
#include "task/IOBase.h"
#include "task/MediaTypes.h"

CSessRTSP::CSessRTSP() : m_ex(this) {}

CSessRTSP::~CSessRTSP() {}

void CSessRTSP::OnConnSuc() {
    OutputDebugStringA("CSessRTSP::OnConnSuc");
    RtspPathInfo path;
    {
        CAutoLock lock(&m_lockOwner);
        // Without an owner there is nothing to ask for, so no request goes out. The values are
        // copied so that this lock is released before m_lockRecv is taken.
        if (!m_pOwner) return;
        path.devIDNO = m_pOwner->GetDevIDNO();
        path.channel = m_pOwner->GetChannel();
        path.streamType = m_pOwner->GetStreamType();
        path.requestFlag1 = m_pOwner->GetRequestFlag1();
    }
    CGlobal* global = CGlobal::GetInstance();
    path.session = global->GetSession();
    path.decFlag = global->GetDecFlag() != 0 ? 1 : 0;
    const std::string url = RtspBuildUrl(GetConnAddr().c_str(), GetRecordPort(GetServer()), path);
    CAutoLock lock(&m_lockRecv);
    m_ex.Start(url);
}

void CSessRTSP::ProcRecvData(const char* data, int length, int) {
    if (!data || length <= 0 || IsAttemptOver()) return;
    CountReceived(length);
    CAutoLock lock(&m_lockRecv);
    m_ex.OnBytes(data, static_cast<size_t>(length));
}

int CSessRTSP::SendStop() {
    m_ex.Teardown();
    return 1;
}

int CSessRTSP::SetParameter(const char* name, const char* value) {
    if (!m_ex.IsPlaying()) return 0;
    return m_ex.SetParameter(name, value);
}

int CSessRTSP::SendBytes(const char* data, int length) {
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0 || !buf) return 0;
    // Checked before the copy. A rejected buffer is freed here, while an accepted one is handed to
    // SendData and not touched again.
    if (length <= 0 || length > buf->capacity) {
        VessickLog(2, "CSessRTSP[%08X]::SendBytes %d bytes do not fit the buffer", LogId(this), length);
        WIRROCK_FreeNetIOBuffer(buf);
        return 0;
    }
    std::memcpy(buf->data, data, static_cast<size_t>(length));
    buf->length = static_cast<uint16_t>(length);
    return SendData(buf);
}

void CSessRTSP::OnPlaying() {
    CAutoLock lock(&m_lockOwner);
    CIOBase* owner = m_pOwner;
    if (!owner) return;
    owner->OnMessage(0);
    // The owner may leave while it handles the message; the session is then not marked
    // established.
    if (OwnerLeft(owner)) return;
    MarkEstablished();
    // From here on the stream is RTP, a picture in many small segments that
    // come in bursts: reads are gathered (one wake-up for a burst).
    WIRROCK_SetConnRecvGather(GetConnId(), kRecvGatherMs);
}

void CSessRTSP::OnFrame(const char* data, int length, int frameType, uint32_t stampLow, uint32_t stampHigh) {
    DeliverFrame(data, length, frameType, stampLow, stampHigh);
}

void CSessRTSP::OnFailed(const char* why) {
    VessickLog(1, "CSessRTSP[%08X]::ProcRecvData %s", LogId(this), why);
    ReportFailure(kMsgLinkFailed);
}

// Unlike OnFailed this only logs and does not report a failure.
void CSessRTSP::OnOverflow() { VessickLog(1, "CSessRTSP[%08X]::ProcRecvData nLeaveLen <= 0", LogId(this)); }
