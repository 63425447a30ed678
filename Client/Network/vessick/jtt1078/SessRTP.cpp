#include "jtt1078/SessRTP.h"

#include <cstring>
#include <string>

#include "core/VessickLog.h"
#include "jtt1078/Jtt1078Request.h"
#include "net/HttpDate.h"
#include "task/IOBase.h"

namespace {
// Media types of the tasks that use this session.
constexpr uint32_t kMediaLive = 1;
constexpr uint32_t kMediaListen = 2;
}  // namespace

CSessRTP::CSessRTP() {}

CSessRTP::~CSessRTP() {}

int CSessRTP::SendStop() { return 1; }

int CSessRTP::IsLiveVideo() {
    CAutoLock lock(&m_lockOwner);
    return m_pOwner && m_pOwner->GetMediaType() == kMediaLive ? 1 : 0;
}

int CSessRTP::IsListen() {
    CAutoLock lock(&m_lockOwner);
    return m_pOwner && m_pOwner->GetMediaType() == kMediaListen ? 1 : 0;
}

void CSessRTP::DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                            int) {
    CSessConn::DeliverFrame(data, length, frameType, stampLow, stampHigh);
}

std::string CSessRTP::GetLastRequest() {
    CAutoLock lock(&m_lockRequest);
    return m_lastRequest;
}

void CSessRTP::OnConnSuc() {
    const std::string host = GetConnAddr() + ":" + std::to_string(GetRecordPort(GetServer()));
    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner) return;
    // A new connection: nothing of the previous one's bytes is carried over
    // (the heads, audio type and resolution stay for the session's life).
    RestartStream();
    const int mediaType = static_cast<int>(m_pOwner->GetMediaType());
    const std::string request =
        BuildJttRequest(m_pOwner->GetFirstPath().c_str(), m_pOwner->GetPathNumber(), m_pOwner->GetChannel(),
                        JttStreamKind(mediaType, m_pOwner->GetRequestFlag1()), m_pOwner->GetLastPath().c_str(),
                        host, GetHttpDateLine());
    {
        CAutoLock guard(&m_lockRequest);
        m_lastRequest = request;
    }
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0 || !buf) return;  // the reply wait fails the attempt
    if (request.size() > buf->capacity) {
        VessickLog(2, "CSessRTP::OnConnSuc request of %d bytes does not fit the buffer",
                   static_cast<int>(request.size()));
        WIRROCK_FreeNetIOBuffer(buf);
        return;
    }
    memcpy(buf->data, request.data(), request.size());
    buf->length = static_cast<uint16_t>(request.size());
    if (!SendData(buf)) return;
    m_pOwner->OnMessage(0);
    MarkEstablished();
}

void CSessRTP::ProcRecvData(const char* data, int length, int) {
    if (!data || length <= 0) return;
    // Taken before the state is looked at: a receive racing the end of
    // OnConnSuc waits for the session to be established.
    CAutoLock lock(&m_lockOwner);
    if (!m_pOwner || IsAttemptOver() || !IsEstablished()) return;
    CountReceived(length);
    InputData(reinterpret_cast<const uint8_t*>(data), length);
}
