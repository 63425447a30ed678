/*
 * Runs a single query against the storage server. The host stores the query under one lock, and
 * WriteRequestFields copies it into the request block. Received frames enter OnRecvPack, which
 * passes data on through CBData and sends both kinds of ending through End. The callback has its
 * own lock, so storing a query does not wait for a host callback in progress.
 */
#include "IOQueryTransparent.h"

#include <cstring>

#include "QTMgr.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"

namespace {
// "CBData::nBufLen[回调数据长度%d]" in the Chinese code page.
constexpr char kCBDataLengthFormat[] = "CBData::nBufLen[\xBB\xD8\xB5\xF7\xCA\xFD\xBE\xDD\xB3\xA4\xB6\xC8%d]";
}  // namespace

CIOQueryTransparent::CIOQueryTransparent()
    : CIOStorageTask(kMediaType, false),
      m_nQueryType(0),
      m_szParam{},
      m_nEnd(0),
      m_pManager(nullptr),
      m_pCBUser(nullptr),
      m_fnCB(nullptr) {}

CIOQueryTransparent::~CIOQueryTransparent() {
    // Leaving the queue before Stop keeps the manager's thread from picking this task for a start
    // while it is being destroyed.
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
    // At most 255 of the 256 zeroed bytes are filled, so a terminator remains even after a
    // 300-character parameter.
    if (param) memcpy(m_szParam, param, strnlen(param, kParamChars));
}

void CIOQueryTransparent::WriteRequestFields(uint8_t* block) {
    CAutoLock lock(&m_lockQuery);
    WriteLE32(block + 36, m_nQueryType);
    memcpy(block + 40, m_szParam, strnlen(m_szParam, kParamChars));
}

void CIOQueryTransparent::CBData(const char* data, int length) {
    VessickLog(2, "CIOQueryTransparent::CBData start");
    {
        // Held during the host's callback, so the function and its user pointer change together,
        // between two blocks.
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
    // The exchange returns the old value: the first end sees 0 and goes on, a later one sees 1 and
    // returns.
    if (m_nEnd.exchange(1)) return;
    EndWith(code);
}

void CIOQueryTransparent::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    switch (header[5] & 0x3F) {
        case kFrameData: {
            uint32_t word = 0, kind = 0;
            if (!ReadDataHeader("CIOQueryTransparent", body, bodyLength, &word, &kind) || kind != kAnswerKind) return;
            CBData(body + kDataHeaderSize, bodyLength - kDataHeaderSize);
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
