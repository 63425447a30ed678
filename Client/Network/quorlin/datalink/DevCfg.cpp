#include "datalink/DevCfg.h"

#include <cstring>

#include "net/ByteOrder.h"

namespace {
constexpr size_t kIdnoAt = 4;
constexpr size_t kIdnoSize = 32;
constexpr size_t kValueAt = 36;
}  // namespace

CIGetDevCfg::CIGetDevCfg(const char* devIDNO) {
    SetDevice(devIDNO, kDevCfgKind);
    SetDataCallBack(this, &CIGetDevCfg::CallCfgData);
}

void CIGetDevCfg::SetCfgDataCallBack(void* user, FUNCfgDataCB fn) {
    CAutoLock lock(&DataLock());
    m_pCfgUsr = user;
    m_pfnCfg = fn;
}

void CIGetDevCfg::CallCfgData(const char* data, int length, int tag, void* self) {
    auto* link = static_cast<CIGetDevCfg*>(self);
    if (link->m_pfnCfg) link->m_pfnCfg(data, length, tag, link->m_pCfgUsr);
}

CIGetDevCfg::~CIGetDevCfg() { Stop(); }

void CIGetDevCfg::OnRecvData(const char* subHeader, const char* payload, int payloadLength) {
    const uint8_t* sub = reinterpret_cast<const uint8_t*>(subHeader);
    if (ReadLE32(sub + 4) != kCfgFrameKind) return;
    DoDataCallBack(payload, payloadLength, static_cast<int>(ReadLE32(sub)));
}

CISetDevCfg::CISetDevCfg(const char* devIDNO, int value, const char* text) {
    uint8_t* b = RequestBlock();
    WriteLE32(b, kDevCfgKind);
    if (devIDNO) std::memcpy(b + kIdnoAt, devIDNO, strnlen(devIDNO, kIdnoSize - 1));
    WriteLE32(b + kValueAt, static_cast<uint32_t>(value));
    if (text) std::memcpy(b + kTextAt, text, strnlen(text, kTextSize - 1));
}

CISetDevCfg::~CISetDevCfg() { Stop(); }
