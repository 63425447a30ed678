/*
 * Sorts one picture's packets by frame type: pieces go to the host's callback with their offset,
 * end frames go to EndWith, and a keep-alive is answered at once, besides the ones DoWork sends.
 * The callback and its user pointer are set and used under one lock, so a piece never meets a new
 * function with an old pointer.
 */
#include "IOSnapshot.h"

#include "core/Global.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"

CIOSnapshot::CIOSnapshot() : CIOStorageTask(kMediaType, false), m_nSnapType(0), m_pCBUser(nullptr), m_fnCB(nullptr) {}

// Stops while the callback members still exist; left to the base destructor, a pool thread could
// enter OnRecvPack after they are gone.
CIOSnapshot::~CIOSnapshot() { Stop(); }

int CIOSnapshot::SetSnapDataCB(void* user, FUNSnapDataCB fn) {
    CAutoLock lock(&m_lockCB);
    m_pCBUser = user;
    m_fnCB = fn;
    return 0;
}

void CIOSnapshot::WriteRequestFields(uint8_t* block) {
    WriteLE32(block + 36, static_cast<uint32_t>(GetChannel()));
    block[40] = m_nSnapType.load();
    block[41] = CGlobal::GetInstance()->GetDecFlag() ? 1 : 0;
}

void CIOSnapshot::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    // After its end the picture is over: nothing more reaches the host.
    if (IsStopping()) return;
    // The two high bits are masked off: 0xCE gives 14, the done frame.
    const int type = header[5] & 0x3F;
    switch (type) {
        case kFrameData: {
            uint32_t offset = 0, kind = 0;
            if (!ReadDataHeader("CIOSnapshot", body, bodyLength, &offset, &kind) || kind != kPieceKind) return;
            CAutoLock lock(&m_lockCB);
            if (m_fnCB)
                m_fnCB(body + kDataHeaderSize, bodyLength - kDataHeaderSize, static_cast<int>(offset), m_pCBUser);
            return;
        }
        case kFrameDone:
            EndWith(kMsgDone);
            return;
        case kFrameFailed:
            EndWith(kMsgFailed);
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
