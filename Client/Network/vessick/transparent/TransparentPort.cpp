/*
 * Carries blocks between the host and a device port. SendTranPort builds a complete frame in a
 * network buffer and queues it with the id of the current connection; DoWork later takes the whole
 * queue and sends or frees each buffer. Whoever takes a buffer out of the queue must hand it to
 * SendData or free it, as DoWork and FreeQueue do. Received data go straight from OnRecvPack to
 * the host's callback, under a separate lock.
 */
#include "TransparentPort.h"

#include <cstring>

#include "core/VessickLog.h"
#include "net/AVParse.h"
#include "net/ByteOrder.h"
#include "sess/SessConn.h"

CTransparentPort::CTransparentPort() : CIOStorageTask(kMediaType, true), m_pCBUser(nullptr), m_fnCB(nullptr) {}

CTransparentPort::~CTransparentPort() {
    Stop();
    FreeQueue();
}

int CTransparentPort::SetPortDataCB(void* user, FUNTranPortDataCB fn) {
    CAutoLock lock(&m_lockCB);
    m_pCBUser = user;
    m_fnCB = fn;
    return 0;
}

int CTransparentPort::StartTran(int channel) {
    // Tested before the channel is stored, so a refused start leaves the running port's channel
    // unchanged for its later stream requests.
    if (IsRunning()) return 1;
    m_nChannel = channel;
    return Start(kParserSize);
}

void CTransparentPort::WriteRequestFields(uint8_t* block) { WriteLE32(block + 36, static_cast<uint32_t>(GetChannel())); }

WIRROCK_CONNID CTransparentPort::CurrentConn() {
    // The lock covers the link, the test and the id, so all three concern the same session. 0
    // stands for no established connection.
    CAutoLock link(LinkLock());
    CSessConn* sess = GetSessionLink();
    return sess && sess->IsEstablished() ? sess->GetConnId() : 0;
}

int CTransparentPort::SendTranPort(unsigned value, const void* data, int length) {
    if (!CurrentConn()) return 1;
    return QueueBlock(value, data, length);
}

int CTransparentPort::QueueBlock(unsigned value, const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) return 1;
    WIRROCK_NETIOBUF* buf = nullptr;
    if (WIRROCK_GetNetIOBuffer(&buf) != 0 || !buf) return 1;
    // Added in 64 bits: a length of 2147483647 gives 2147483663 and is refused below, where an int
    // sum would overflow.
    const int64_t total = int64_t(kSendHeaderSize) + length;
    if (total > buf->capacity) {
        VessickLog(2, "CTransparentPort[%08X]::SendTranPort block of %d bytes does not fit a buffer", LogId(this),
                   length);
        WIRROCK_FreeNetIOBuffer(buf);
        return 1;
    }
    auto* p = reinterpret_cast<uint8_t*>(buf->data);
    // The total counts all 16 leading bytes, so a 100-byte block is announced as 116.
    WriteAVHeader(p, kFrameSend, static_cast<uint32_t>(total));
    WriteLE32(p + 8, value);
    WriteLE32(p + 12, 0);
    if (length > 0) memcpy(p + kSendHeaderSize, data, static_cast<size_t>(length));
    buf->length = static_cast<uint16_t>(total);
    // Read again after the test in SendTranPort, since the session may have changed; a 0 stored
    // here makes DoWork free the block. It is read before the queue lock is taken, so this method
    // never holds the link and queue locks together.
    const WIRROCK_CONNID conn = CurrentConn();
    CAutoLock lock(&m_lockQueue);
    m_queue.push_back({buf, conn});
    return 0;
}

size_t CTransparentPort::QueuedCount() {
    CAutoLock lock(&m_lockQueue);
    return m_queue.size();
}

void CTransparentPort::FreeQueue() {
    std::vector<Queued> old;
    {
        CAutoLock lock(&m_lockQueue);
        // Swapping empties the queue under the lock, and the buffers are then freed outside it.
        old.swap(m_queue);
    }
    for (const Queued& q : old) WIRROCK_FreeNetIOBuffer(q.buffer);
}

void CTransparentPort::Reset() { FreeQueue(); }

void CTransparentPort::DoWork() {
    // Run's step: the session stays for its length.
    CSessConn* sess = GetSessionLink();
    if (!sess) return;
    const WIRROCK_CONNID conn = sess->GetConnId();
    std::vector<Queued> out;
    // Held until the last send, so a block queued meanwhile waits for the next run and cannot
    // overtake these.
    CAutoLock lock(&m_lockQueue);
    out.swap(m_queue);
    for (const Queued& q : out) {
        // A block queued on connection 7 is freed when the session is now on 9; id 0 never counts
        // as a match.
        if (q.conn == conn && conn) {
            sess->SendData(q.buffer);  // a refused buffer is freed there
        } else {
            WIRROCK_FreeNetIOBuffer(q.buffer);
        }
    }
}

void CTransparentPort::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    // Done before the type is looked at, so keep-alives and unknown frames also renew the time.
    SetIOTime(static_cast<int>(GetTickCount()));
    switch (header[5] & 0x3F) {
        case kFrameData: {
            uint32_t value = 0, kind = 0;
            if (!ReadDataHeader("CTransparentPort", body, bodyLength, &value, &kind) || kind != kPortKind) return;
            CAutoLock lock(&m_lockCB);
            if (m_fnCB) m_fnCB(value, body + kDataHeaderSize, bodyLength - kDataHeaderSize, m_pCBUser);
            return;
        }
        case kFrameFailed:
            // Only reports the failure; unlike EndWith, it does not stop the task.
            OnMessage(kMsgFailed);
            return;
        case kFrameKeepAlive:
            SendKeepAlive();
            return;
        default:
            return;
    }
}
