// Stand-in for the outside library wirrock: the WIRROCK_ calls the libraries make.
//
// An asynchronous network pool: TCP connections adopted from sockets that
// the caller connected, and UDP sockets on ephemeral ports. Each connection
// has four callbacks (receive, send complete, disconnect, free), called on
// the pool's own threads; the callbacks of one connection never run at the
// same time. No call of this library waits for a callback to finish, except
// WIRROCK_StopWirrock, so calls may be made from inside callbacks.
#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "platform/export.h"
#include "platform/wintypes.h"

#define WIRROCK_API extern "C" FLEET_EXPORT

// Connection id: pointer-sized, 0 is never a connection. Ids are not reused
// while the pool runs, so a stale id is refused rather than misdirected.
typedef intptr_t WIRROCK_CONNID;

// I/O buffer descriptor, 16 bytes. The pointer at offset 0 grows to 8 bytes
// here, so capacity and length sit at offsets 8 and 10 (not 4 and 6); the
// size stays 16. Send buffers come from WIRROCK_GetNetIOBuffer with at least
// WIRROCK_NETIOBUF_SIZE bytes; received descriptors carry the received length
// in `length` and, for UDP, the sender's port in `peerPort`.
struct WIRROCK_NETIOBUF {
    char* data;         // the data area
    uint16_t capacity;  // bytes in the data area
    uint16_t length;    // bytes to send / bytes received
    uint16_t peerPort;  // UDP receive: sender's port, network order; else 0
    uint16_t reserved;  // 0
};
static_assert(sizeof(WIRROCK_NETIOBUF) == 16, "descriptor is 16 bytes");
static_assert(offsetof(WIRROCK_NETIOBUF, capacity) == 8, "capacity after the pointer");
static_assert(offsetof(WIRROCK_NETIOBUF, length) == 10, "length after the capacity");

// Data area of a send buffer.
#define WIRROCK_NETIOBUF_SIZE 8192
// Most bytes one receive callback delivers.
#define WIRROCK_MAX_RECV 65535

// Received bytes: `buffer` (owned by the pool, valid only during the call)
// holds `buffer->length` bytes (1 to WIRROCK_MAX_RECV). `extra`: 0 for TCP;
// for UDP the sender's IPv4 address as stored in sin_addr.s_addr (network
// order), its port in buffer->peerPort, so the owner can check the sender.
// Return 0.
typedef int (*WIRROCK_RecvDataCB)(const WIRROCK_NETIOBUF* buffer, int extra, void* user);
// An accepted send went out: `sent` is the sent descriptor (its address is
// that of its first field), `extra` the number of bytes sent. The pool frees
// the buffer after the call. Return 0.
typedef int (*WIRROCK_SendCompleteCB)(const WIRROCK_NETIOBUF* sent, int extra, void* user);
// The connection broke: the peer closed it or an error ended it. Never called
// for a close the owner asked for. The pool closes the connection itself
// afterwards (closing it again is harmless); the free callback follows.
typedef void (*WIRROCK_DisConnectCB)(void* user);
// The pool holds nothing of the connection any more: called exactly once per
// connection whose free callback was set, after its last other callback
// (also when the bind failed, once the caller closed the connection, and at
// WIRROCK_StopWirrock for connections still open). The id is invalid now.
typedef void (*WIRROCK_FreeConnectCB)(void* user);

// Prepares the library; 0. Calling it again is harmless.
WIRROCK_API int WIRROCK_Initialize();
// Starts the pool's threads. `bufferCount`: I/O buffers made at once (at
// most `bufferIdleMax`); `bufferIdleMax`: most unused I/O buffers kept for
// reuse (beyond it freed buffers go back to the heap). 0 when started (also when already running),
// 1 when the threads could not be started.
WIRROCK_API int WIRROCK_StartWirrock(unsigned bufferCount, unsigned bufferIdleMax);
// Closes every connection (free callbacks, no disconnect callbacks), waits
// for the callbacks under way and ends the pool's threads. When it returns no
// callback arrives any more. 0.
WIRROCK_API int WIRROCK_StopWirrock();
// Stops the pool when it still runs and frees the buffers kept for reuse; 0.
WIRROCK_API int WIRROCK_UnInitialize();

// Opens a TCP connection entry without a socket, for the callbacks to be set
// and then WIRROCK_BindTcpConn. 0 with *id set; 1 when the pool is not
// started or id is null.
WIRROCK_API int WIRROCK_OpenConnect(WIRROCK_CONNID* id);
// Adopts an already connected TCP socket (a SOCKET descriptor) and starts reading. 0: the pool owns
// the socket from now on (it closes it). Non-zero (unknown id, already bound,
// not a connected TCP socket): the socket stays the caller's, the connection
// entry stays open until the caller closes it with WIRROCK_CloseConnect.
WIRROCK_API int WIRROCK_BindTcpConn(WIRROCK_CONNID id, int socket);
// Closes a connection of any kind: one that was opened but not (or not
// successfully) bound, a TCP or a UDP one. Asynchronous: the free callback
// follows on a pool thread. 0, or 1 for an unknown id.
WIRROCK_API int WIRROCK_CloseConnect(WIRROCK_CONNID id);
// Closes a TCP connection at the owner's request: no receive callback after
// this returns (except one already under way), no disconnect callback; sends
// already accepted still go out (for at most 2000 ms), then the socket is
// shut down and closed and the free callback follows. 0, or 1 for an
// unknown id.
WIRROCK_API int WIRROCK_CloseTcpConn(WIRROCK_CONNID id);

// Opens a UDP socket on an ephemeral port and starts receiving. 0 with *id
// set; 1 when the pool is not started, id is null or no socket could be made.
WIRROCK_API int WIRROCK_OpenUdpListen(WIRROCK_CONNID* id);
// Closes a UDP connection like WIRROCK_CloseTcpConn. 0, or 1 for an unknown id.
WIRROCK_API int WIRROCK_CloseUdpListen(WIRROCK_CONNID id);

// Queues buffer->length bytes of `buffer` for sending. 0: accepted; the
// buffer belongs to the pool, goes out after every send accepted before it,
// and its send-complete callback follows. Non-zero: refused (unknown or
// closing connection, not bound, length above capacity, not a pool buffer);
// the buffer stays the caller's, who frees it.
WIRROCK_API int WIRROCK_SendTcpData(WIRROCK_CONNID id, WIRROCK_NETIOBUF* buffer);
// Like WIRROCK_SendTcpData, one datagram to `peer` (IPv4, copied). A peer
// of 0.0.0.0 or port 0 is refused (Linux would send 0.0.0.0 to this host).
WIRROCK_API int WIRROCK_SendUdpData(WIRROCK_CONNID id, WIRROCK_NETIOBUF* buffer, const sockaddr_in* peer);

// Takes a send buffer: 0 with *buffer set (capacity WIRROCK_NETIOBUF_SIZE,
// length 0); 1 when buffer is null or out of memory. Works whether or not
// the pool is started.
WIRROCK_API int WIRROCK_GetNetIOBuffer(WIRROCK_NETIOBUF** buffer);
// Returns a buffer that the pool did not accept (or never saw). A null, a
// foreign or an already freed buffer is refused with a debug-output line. 0,
// or 1 when refused.
WIRROCK_API int WIRROCK_FreeNetIOBuffer(WIRROCK_NETIOBUF* buffer);

// Callback setters, each (connection id, user value, callback); the user
// value is passed to every call of that callback. May be called at any time;
// a null callback removes it. 0, or 1 for an unknown id.
WIRROCK_API int WIRROCK_SetConnRecvDataCB(WIRROCK_CONNID id, void* user, WIRROCK_RecvDataCB cb);
WIRROCK_API int WIRROCK_SetConnSendCompleteCB(WIRROCK_CONNID id, void* user, WIRROCK_SendCompleteCB cb);
WIRROCK_API int WIRROCK_SetConnDisConnectCB(WIRROCK_CONNID id, void* user, WIRROCK_DisConnectCB cb);
WIRROCK_API int WIRROCK_SetConnFreeConnectCB(WIRROCK_CONNID id, void* user, WIRROCK_FreeConnectCB cb);

// Receive gathering of a TCP connection that streams bursts of small
// segments (RTP over RTSP): the first bytes of a burst are read at once
// (their acknowledgement lets a sender that holds small writes for it send
// the rest), then the pool pauses `ms` and reads the rest of the burst in
// one receive, and what that receive's acknowledgement released in one
// more, so that the thread wakes twice a burst, not once per segment. Bytes
// wait at most `ms` longer; after a full receive (WIRROCK_MAX_RECV) it reads
// on at once. 0 (the default) reads as soon as bytes arrive. 0, or 1 for an
// unknown or UDP id or `ms` outside 0 to 20.
WIRROCK_API int WIRROCK_SetConnRecvGather(WIRROCK_CONNID id, int ms);
