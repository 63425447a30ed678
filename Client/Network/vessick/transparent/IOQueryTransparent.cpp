#include "IOQueryTransparent.h"

#include <cstring>

#include "QTMgr.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"
#include "task/StreamDescriptor.h"

namespace {
// "CBData::nBufLen[回调数据长度%d]" in the Chinese code page.
constexpr char kCBDataLengthFormat[] = "CBData::nBufLen[\xBB\xD8\xB5\xF7\xCA\xFD\xBE\xDD\xB3\xA4\xB6\xC8%d]";
}  // namespace

CIOQueryTransparent::CIOQueryTransparent()
    : m_nQueryType(0), m_szParam{}, m_nEnd(0), m_pManager(nullptr), m_pCBUser(nullptr), m_fnCB(nullptr) {
    m_nServerKind = 2;
    m_nMediaType = kMediaType;
    m_nStreamSub = 5;
    SetReconnect(0);
}

CIOQueryTransparent::~CIOQueryTransparent() {
    if (CQTMgr* m = m_pManager.exchange(nullptr)) m->DelQT(this);
    Stop();
}

int CIOQueryTransparent::SetQueryDataCB(void* user, FUNQueryTransDataCB fn) {
    CAutoLock lock(&m_lockCB);
    m_pCBUser = user;
    m_fnCB = fn;
    return 0;
}

void CIOQueryTransparent::SetQuery(int type, const char* param) {
    CAutoLock lock(&m_lockQuery);
    m_nQueryType = static_cast<uint32_t>(type);
    memset(m_szParam, 0, sizeof m_szParam);
    if (param) memcpy(m_szParam, param, strnlen(param, kParamChars));
}

void CIOQueryTransparent::WriteRequest(uint8_t* out, const char* devIDNO, uint32_t type, const char* param) {
    memset(out, 0, kRequestSize);
    WriteLE32(out, kMediaType);
    if (devIDNO) memcpy(out + 4, devIDNO, strnlen(devIDNO, kIDNOSize - 1));
    WriteLE32(out + 36, type);
    if (param) memcpy(out + 40, param, strnlen(param, kParamChars));
}

void CIOQueryTransparent::WriteOwnRequest(uint8_t* out) {
    const std::string id = GetDevIDNO();
    CAutoLock lock(&m_lockQuery);
    WriteRequest(out, id.c_str(), m_nQueryType, m_szParam);
}

void CIOQueryTransparent::FillAddrRequest(uint8_t* body) { WriteOwnRequest(body + kAddrReqBlockOffset); }

int CIOQueryTransparent::FillStreamRequest(uint8_t* body, int capacity) {
    if (capacity < kRequestSize) return 0;
    WriteOwnRequest(body);
    return kRequestSize;
}

void CIOQueryTransparent::CBData(const char* data, int length) {
    VessickLog(2, "CIOQueryTransparent::CBData start");
    {
        CAutoLock lock(&m_lockCB);
        VessickLog(2, "CIOQueryTransparent::CBData start 1");
        if (m_fnCB) {
            VessickLog(2, kCBDataLengthFormat, length);
            m_fnCB(data, length, m_pCBUser);
        }
    }
    VessickLog(2, "CIOQueryTransparent::CBData end");
}

void CIOQueryTransparent::End(int code) {
    if (m_nEnd.exchange(1)) return;
    // Reconnect is off: this marks the task stopping and closes the session.
    OnLinkFailed();
    OnMessage(code);
}

void CIOQueryTransparent::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    switch (header[5] & 0x3F) {
        case kFrameAnswer: {
            if (!body || bodyLength < kBlockHeaderSize) {
                VessickLog(2, "CIOQueryTransparent::OnRecvPack block of %d bytes dropped", bodyLength);
                return;
            }
            if (ReadLE32(reinterpret_cast<const uint8_t*>(body) + 4) != kAnswerKind) return;
            CBData(body + kBlockHeaderSize, bodyLength - kBlockHeaderSize);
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
            return;
    }
}

void CIOQueryTransparent::DoWork() { SendKeepAlive(); }
