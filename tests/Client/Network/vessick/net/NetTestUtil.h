// Shared bits of the transport tests: a resolver that knows only the test
// names, and a UDP client socket.
#pragma once
#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/socket.h"

// Maps made-up names to loopback addresses; anything else is unknown.
class TestResolver {
public:
    TestResolver() { SetResolverHook(&TestResolver::Hook, this); }
    ~TestResolver() { SetResolverHook(nullptr, nullptr); }
    void Add(const std::string& name, const char* dotted) { m_names[name] = inet_addr(dotted); }

private:
    static int Hook(const char* name, uint32_t* out, void* user) {
        auto* self = static_cast<TestResolver*>(user);
        auto it = self->m_names.find(name);
        if (it == self->m_names.end()) return 1;
        *out = it->second;
        return 0;
    }
    std::map<std::string, uint32_t> m_names;
};

inline sockaddr_in Loopback(uint16_t port) { return SockAddrV4(htonl(INADDR_LOOPBACK), port); }
