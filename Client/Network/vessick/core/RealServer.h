// The server a host sets on a search, download or other link task in place
// of the library's directory server (the shared set-server body of those
// families). Address at most 31 characters, port the low 16 bits; the
// session argument of the entry points is not used: requests to a set
// server carry an empty session text. Any thread; copies are returned.
#pragma once
#include <cstdint>
#include <string>

#include "base/MutexLock.h"

class CRealServer {
public:
    static constexpr size_t kAddrSize = 32;

    void Set(const char* address, int port);
    bool IsSet();
    // The set server's values when its address is not empty, else the
    // library's directory address, port and login session.
    std::string Addr();
    uint16_t Port();
    std::string Session();

private:
    CMutexLock m_lock;
    char m_szAddr[kAddrSize] = {};
    uint16_t m_nPort = 0;
};
