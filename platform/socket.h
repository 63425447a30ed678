// POSIX sockets in place of Winsock: poll-based waits (descriptors may pass
// 1024), sends that never raise SIGPIPE, a replaceable IPv4 resolver, and a
// per-thread stop event that every wait also watches.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

typedef int SOCKET;
#ifndef INVALID_SOCKET
#define INVALID_SOCKET (-1)
#endif

// Resolver: stores the first IPv4 address of name (network order) and returns
// 0, or returns non-zero. Tests install a hook so they never resolve made-up
// names; a null hook restores getaddrinfo.
typedef int (*ResolverHookFn)(const char* name, uint32_t* addrNetOrder, void* user);
WINPORT_API void SetResolverHook(ResolverHookFn fn, void* user);
// 0 with the address, 1 when the name is empty, unknown, or resolves to 0.0.0.0.
WINPORT_API int ResolveIPv4(const char* name, uint32_t* addrNetOrder);

// The stop event the calling thread's socket waits watch besides the socket
// (null: none). A wait that sees it set ends at once as a failure with errno
// ECANCELED, as every socket wait of a force-stopped thread does.
WINPORT_API void SetSockStopEvent(HANDLE ev);
WINPORT_API HANDLE GetSockStopEvent();
WINPORT_API bool IsSockStopRequested();

// Sets the thread's stop event for a scope and restores the former one.
class CSockStopScope {
public:
    explicit CSockStopScope(HANDLE ev) : m_prev(GetSockStopEvent()) { SetSockStopEvent(ev); }
    ~CSockStopScope() { SetSockStopEvent(m_prev); }
    CSockStopScope(const CSockStopScope&) = delete;
    CSockStopScope& operator=(const CSockStopScope&) = delete;

private:
    HANDLE m_prev;
};

// Waits until the socket is readable (forWriting 0) or writable (1), or has an
// error or hang-up. >0 ready, 0 time-out, <0 failure (bad socket, or the
// thread's stop event was set). INFINITE waits for ever.
WINPORT_API int SockWait(SOCKET s, int forWriting, DWORD ms);

WINPORT_API SOCKET SockCreate(int type);  // SOCK_STREAM or SOCK_DGRAM, IPv4, close-on-exec
WINPORT_API int SockSetNonBlocking(SOCKET s);
WINPORT_API int SockSetReuseAddr(SOCKET s);
WINPORT_API int SockSetLinger(SOCKET s, int seconds);
WINPORT_API int SockSetSendBuf(SOCKET s, int size);
WINPORT_API int SockSetRecvBuf(SOCKET s, int size);
WINPORT_API int SockSetNoDelay(SOCKET s);
// The pending error (SO_ERROR), or errno when it cannot be read.
WINPORT_API int SockGetError(SOCKET s);

// connect(); refuses 0.0.0.0 (Linux would reach the local host) with
// ECONNREFUSED. Returns 0 when connected, -1 with errno (EINPROGRESS for a
// non-blocking connect under way).
WINPORT_API int SockConnect(SOCKET s, const sockaddr_in* addr);
// send()/sendto() with MSG_NOSIGNAL; sendto() refuses 0.0.0.0 like connect.
WINPORT_API ssize_t SockSend(SOCKET s, const void* data, size_t length);
WINPORT_API ssize_t SockSendTo(SOCKET s, const void* data, size_t length, const sockaddr_in* to);
// recv()/recvfrom() retried on EINTR; from may be null.
WINPORT_API ssize_t SockRecv(SOCKET s, void* buffer, size_t size);
WINPORT_API ssize_t SockRecvFrom(SOCKET s, void* buffer, size_t size, sockaddr_in* from);
// Wakes a thread blocked on the socket in another thread; the owner closes it.
WINPORT_API int SockShutdown(SOCKET s);
WINPORT_API int SockClose(SOCKET s);

// A loopback-or-other IPv4 address with a port in host order.
WINPORT_API sockaddr_in SockAddrV4(uint32_t addrNetOrder, uint16_t port);
