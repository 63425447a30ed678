#include "IOSnapshot.h"

#include <cstring>

#include "core/Global.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"
#include "task/StreamDescriptor.h"

CIOSnapshot::CIOSnapshot() : m_nSnapType(0), m_pCBUser(nullptr), m_fnCB(nullptr) {
    m_nServerKind = 2;
    m_nMediaType = kMediaType;
    m_nStreamSub = 5;
    SetReconnect(0);
}

CIOSnapshot::~CIOSnapshot() { Stop(); }

int CIOSnapshot::SetSnapDataCB(void* user, FUNSnapDataCB fn) {
    CAutoLock lock(&m_lockCB);
    m_pCBUser = user;
    m_fnCB = fn;
    return 0;
}

void CIOSnapshot::WriteRequest(uint8_t* out, const char* devIDNO, int channel, uint8_t type, uint8_t decFlag) {
    memset(out, 0, kRequestSize);
    WriteLE32(out, kMediaType);
    if (devIDNO) memcpy(out + 4, devIDNO, strnlen(devIDNO, kIDNOSize - 1));
    WriteLE32(out + 36, static_cast<uint32_t>(channel));
    out[40] = type;
    out[41] = decFlag;
}

void CIOSnapshot::FillAddrRequest(uint8_t* body) {
    const std::string id = GetDevIDNO();
    WriteRequest(body + kAddrReqBlockOffset, id.c_str(), GetChannel(), m_nSnapType.load(),
                 CGlobal::GetInstance()->GetDecFlag() ? 1 : 0);
}

int CIOSnapshot::FillStreamRequest(uint8_t* body, int capacity) {
    if (capacity < kRequestSize) return 0;
    const std::string id = GetDevIDNO();
    WriteRequest(body, id.c_str(), GetChannel(), m_nSnapType.load(), CGlobal::GetInstance()->GetDecFlag() ? 1 : 0);
    return kRequestSize;
}

void CIOSnapshot::End(int code) {
    // Reconnect is off: this marks the task stopping and closes the session.
    OnLinkFailed();
    OnMessage(code);
}

void CIOSnapshot::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    // After its end the picture is over: nothing more reaches the host.
    if (IsStopping()) return;
    const int type = header[5] & 0x3F;
    switch (type) {
        case kFramePiece: {
            if (!body || bodyLength < kPieceHeaderSize) {
                VessickLog(2, "CIOSnapshot::OnRecvPack piece of %d bytes dropped", bodyLength);
                return;
            }
            const auto* p = reinterpret_cast<const uint8_t*>(body);
            const uint32_t offset = ReadLE32(p);
            if (ReadLE32(p + 4) != kPieceKind) return;
            CAutoLock lock(&m_lockCB);
            if (m_fnCB)
                m_fnCB(body + kPieceHeaderSize, bodyLength - kPieceHeaderSize, static_cast<int>(offset), m_pCBUser);
            return;
        }
        case kFrameDone:
            End(kMsgDone);
            return;
        case kFrameFailed:
            End(kMsgFailed);
            return;
        case kFrameKeepAlive:
            SendKeepAlive();
            return;
        default:
            VessickLog(2, "CIOSnapshot::OnRecvPack unkown pack[%d]", type);
            return;
    }
}

void CIOSnapshot::DoWork() { SendKeepAlive(); }
