/*
 * Holds a task's own server address and port, and falls back to the values in CGlobal while the
 * address is empty.
 */
#include "core/RealServer.h"

#include <cstring>

#include "core/Global.h"

void CRealServer::Set(const char* address, int port) {
    CAutoLock g(&m_lock);
    size_t n = 0;
    // Stops at 31 characters to leave room for the zero. Null copies nothing, which brings the
    // fallback back.
    if (address)
        while (n < kAddrSize - 1 && address[n]) ++n;
    std::memcpy(m_szAddr, address ? address : "", n);
    m_szAddr[n] = 0;
    m_nPort = static_cast<uint16_t>(port);
}

bool CRealServer::IsSet() {
    CAutoLock g(&m_lock);
    return m_szAddr[0] != 0;
}

std::string CRealServer::Addr() {
    {
        CAutoLock g(&m_lock);
        if (m_szAddr[0]) return m_szAddr;
    }
    // Asked after m_lock is released, so the two locks are never nested.
    return CGlobal::GetInstance()->GetDirText();
}

uint16_t CRealServer::Port() {
    {
        CAutoLock g(&m_lock);
        if (m_szAddr[0]) return m_nPort;
    }
    return CGlobal::GetInstance()->GetDirPort();
}

std::string CRealServer::Session() {
    {
        CAutoLock g(&m_lock);
        if (m_szAddr[0]) return std::string();
    }
    return CGlobal::GetInstance()->GetSession();
}
