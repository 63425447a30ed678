// Socket helpers of both network libraries over the platform socket layer.
// Sockets are IPv4 and non-blocking; -1 means none. Every wait also watches
// the calling thread's stop event (SetSockStopEvent), which ends it at once
// as a failure.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/socket.h"

// Resolves name to its first IPv4 address (network order); 1 when it
// cannot (no entry, no address, address 0), else 0.
int GetHostAddr(const char* name, uint32_t* out);

int SetSockReuseAddr(SOCKET s);
int SetSockNonBlocking(SOCKET s);
int SetSockLinger(SOCKET s);  // on, 2 seconds
int SetSockSendBuf(SOCKET s, int size);
int SetSockRecvBuf(SOCKET s, int size);
// 1 for -1; else shuts both directions down, closes, 0.
int CloseSock(SOCKET s);

// >0 ready, 0 time-out, <0 error or stop.
int WaitSock(SOCKET s, int forWriting, uint32_t ms);
// The system's result when the socket became writable within ms, else 0.
int SendToTimeout(SOCKET s, const void* data, int length, const sockaddr_in* to, uint32_t ms);
// 0 for length <= 0 or a failed send; else the bytes sent (fewer when a
// wait timed out).
int SendTimeout(SOCKET s, const void* data, int length, uint32_t ms);
// 0 unless readable within ms; then one receive and its result.
int RecvFromTimeout(SOCKET s, void* buffer, int size, sockaddr_in* from, uint32_t ms);
int RecvTimeout(SOCKET s, void* buffer, int size, uint32_t ms);
int RecvRaw(SOCKET s, void* buffer, int size);

// A UDP socket with address reuse, non-blocking; 1 when it cannot be created.
int CreateUdpSock(SOCKET* out);
// A non-blocking TCP socket (reuse, linger 2 s) connected within ms: 0. On
// any failure the socket is closed, *out is -1 and the result 1.
int ConnectTcpTimeout(SOCKET* out, const sockaddr_in* address, uint32_t ms);
// An unresolvable name gives address 0, which the connect refuses.
int ConnectTcpByName(SOCKET* out, const char* name, uint16_t port, uint32_t ms);
