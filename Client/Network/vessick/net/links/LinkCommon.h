// Pieces both receive links share (the data link CIDataRecv and the
// directory-query link CIDirRecv): their message state, the socket that the
// worker owns and a stopping thread may wake, the worker thread, the address
// lookup over UDP and the small waits and sends of the receive loops.
//
// Threads: the worker thread of a link does all socket work; host threads
// call Start/Stop, the setters and getters. The worker installs its stop
// event for every socket wait (CSockStopScope), so a stop ends any wait at
// once; the stopping thread also shuts the socket down, and only the worker
// ever closes it (a close would wake no waiter, and the descriptor number
// would be reused at once).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/MutexLock.h"
#include "base/ThreadBase.h"
#include "fleetcore/types.h"
#include "net/SvrAddr.h"
#include "platform/socket.h"

// Message of a link (FUNLinkMsgCB of fleetcore/types.h): nMsg the kind
// (1 failure, 3 done; subclasses add theirs), nParam its code.

enum {
    LINK_MSG_FAILED = 1,
    LINK_MSG_DONE = 3,
};

// Failure codes of the links (kind 1); any other code is a server's result
// byte or the error code of a type-15 packet.
constexpr int kLinkErrNoServer = 101;   // no valid address answer, no connect, bad "#" reply
constexpr int kLinkErrTryAgain = 107;   // the storage server asked to try again
constexpr int kLinkErrClosed = 110;     // closed by the server, or silent too long
constexpr int kLinkErrReconnect = 26;   // the server asked to reconnect; attempts used up

// Server kinds of the address lookup.
constexpr uint32_t kLinkServerStorage = 2;
constexpr uint32_t kLinkServerQuery = 4;

constexpr size_t kLinkRequestBlockSize = 624;
constexpr size_t kLinkLookupBodySize = 4 + kLinkRequestBlockSize;  // 628
constexpr uint32_t kLinkIdleMs = 60000;
constexpr uint32_t kLinkRecvWaitMs = 200;
constexpr uint32_t kLinkStopStepMs = 100;

// The last message of a link and its callback. Post runs the callback on the
// calling (worker) thread under the message lock, so a host that clears the
// callback with SetCallBack knows no call is under way once it returns.
class CLinkMsg {
public:
    CLinkMsg() = default;
    CLinkMsg(const CLinkMsg&) = delete;
    CLinkMsg& operator=(const CLinkMsg&) = delete;

    int SetCallBack(void* user, FUNLinkMsgCB fn);  // returns 0
    void Post(int kind, int code);
    // 1 when no message arrived since the last call or ClearFlag; otherwise
    // fills both, clears the flag and returns 0.
    int Get(int* kind, int* code);
    void ClearFlag();

private:
    CMutexLock m_lock;
    FUNLinkMsgCB m_pfnMsg = nullptr;
    void* m_pMsgUsr = nullptr;
    int m_bHasMsg = 0;
    int m_nMsg = 0;
    int m_nParam = 0;
};

// The link's TCP socket. The worker sets and closes it; any thread may shut
// it down to end the worker's wait. One lock keeps a shutdown from reaching a
// descriptor number that was closed and reused meanwhile.
class CLinkSocket {
public:
    CLinkSocket() = default;
    ~CLinkSocket() { Close(); }
    CLinkSocket(const CLinkSocket&) = delete;
    CLinkSocket& operator=(const CLinkSocket&) = delete;

    SOCKET Get() const { return m_sock.load(); }
    void Set(SOCKET s);  // closes one held before
    void Close();
    void Shutdown();

private:
    CMutexLock m_lock;
    std::atomic<SOCKET> m_sock{INVALID_SOCKET};
};

// The worker thread of a link.
class CLinkThread : public CThreadBase {
public:
    // True when the thread held has ended (or none is held) within ms.
    bool WaitEnded(uint32_t ms) const;
    bool IsCurrent() const;
    // Releases a thread that has ended on its own, so the link can start again.
    void ReleaseIfEnded();
    // The link's Stop: 0 when no thread is held. Sets the stop event, then in
    // steps of 100 ms shuts the socket down and waits for the thread to end;
    // releases it and returns 1. From the worker itself (a callback stopping
    // its own link) it only asks the thread to stop and returns 1.
    int StopLink(CLinkSocket& sock);
};

// Waits ms on the millisecond tick (so tests can jump it), in short slices on
// the thread's stop event; true when a stop was asked for.
bool LinkWaitStop(const CThreadBase& thread, uint32_t ms);

// Reads an address answer (status byte and body of the reply): 0 with the
// record when the result is 0 and the body holds a whole record; the status
// when it is non-zero (*retry 0); 101 when the record is missing (*retry 1).
int ReadLinkAddrAnswer(uint8_t status, const uint8_t* body, size_t length, MediaServerRecord* out, int* retry);

// The address lookup both links make: up to tries UDP requests (main 3, sub,
// answer sub replySub) of body to addr:port with the session, 500 ms apart
// while the answer is missing or malformed. 0 with *out filled, or the code.
// *stopped is set when the thread's stop event ended it.
int LinkRequireServer(const char* traceName, const CThreadBase& thread, const std::string& addr, uint16_t port,
                      const std::string& session, uint16_t sub, uint16_t replySub, const uint8_t* body,
                      int bodyLength, int tries, MediaServerRecord* out, bool* stopped);

// Exactly n bytes within ms (tick-based), or false.
bool LinkRecvExact(SOCKET s, uint8_t* buffer, size_t n, uint32_t ms);
// The 8-byte "@@@" packet of the given type, sent within ms; true when sent.
bool LinkSendShortPacket(SOCKET s, uint32_t type, uint32_t ms);

constexpr uint32_t kLinkKeepAliveType = 6;
constexpr uint32_t kLinkStopType = 8;
constexpr int kLinkTypeEnd = 14;
constexpr int kLinkTypeError = 15;
constexpr int kLinkTypeData = 16;
