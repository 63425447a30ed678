// Base of every media task: its life on the thread pool, the address
// request, the session, reconnects, messages and frame callbacks.
//
// How a session talks to its task (all calls made by the session under its
// owner lock, m_lockOwner of CIOCRSock, with m_pOwner non-null):
//  - FillStreamRequest / GetSession / GetStreamSub: building the first request;
//  - ProcReply: the "#" reply (platform framing) decides accept or refuse;
//  - OnMessage(code) then OnLinkFailed(): every failure, exactly once per
//    attempt (OnDisConn of the task before them for a broken established
//    session, unless the task is stopping);
//  - Reset(): once when the session becomes established;
//  - OnRecvPack(header, body, n): every "@@@" packet but status packets;
//  - OnFrame(...): a media frame, for sessions that cut frames themselves
//    (RTSP, JT/T 1078), with the same frame types as the platform framing;
//  - all of these arrive on network-pool threads, except failures found by
//    time-outs in DoConnect (thread pool).
// Lock order: task lock, link lock of the task, a link's owner lock is never
// taken inside the link lock; OnLinkFailed may run under a link's owner lock
// and takes only the task's link lock.
//
// Subclasses call Stop() in their own destructor, so that Run and the
// network callbacks are done before their members go.
//
// Host callbacks run on the library's threads (a link's network callback,
// the task's Run step), each inside a CallbackScope. A host that stops or
// closes a task from such a callback (StopFromHost, DeleteTask) cannot have
// it done there: the link's owner lock is held and Run may wait for it. So
// the task is only marked stopping (nothing more reaches the host) and the
// call returns at once; the stop, and the delete of a closed task, complete
// when the outermost scope of that thread ends.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "MediaTypes.h"
#include "core/SkennowThreadBase.h"
#include "base/HandleTable.h"
#include "base/MutexLock.h"
#include "net/SvrAddr.h"

class CReqSvrAddr;
class CSessConn;

// The listen, snapshot, talkback, broadcast, playback and transparent-data
// families hand their task out as its handle (the live view hands out a
// CLiveView instead); the task calls accept any of them. The handle base is
// virtual: the broadcast is a task and a shared-close family at once.
class CIOBase : public CSkennowThreadBase, public virtual CHandleObject {
public:
    static constexpr const char* kHandleFamily = "media task";

    static constexpr size_t kServerTextSize = 32;   // 31 characters
    static constexpr size_t kSessionTextSize = 40;  // 39 characters
    static constexpr size_t kIDNOSize = 32;         // 31 characters
    static constexpr size_t kFirstPathSize = 64;    // 63 characters
    static constexpr size_t kLastPathSize = 128;    // 127 characters

    // Transport modes (live view and listen).
    enum { kTransRtsp = 0, kTransPlatform = 1, kTransHttp1078 = 2 };

    CIOBase();
    // Stops the task (subclasses stop it in their own destructor first).
    ~CIOBase() override;

    // Thread-pool step (below); returns 1.
    int Run() override;

    // Stores the code for GetPlayMsg, then the host's callback under the
    // message lock.
    virtual void OnMessage(int code);
    // The session of the task: a CSessConn by default.
    virtual CSessConn* CreateSession();
    // The task's 48-byte block of the address request, at body + 4 (body[0..3]
    // holds the server kind): a stream descriptor by default.
    virtual void FillAddrRequest(uint8_t* body);
    // Body of the stream request; returns its length (at most capacity).
    virtual int FillStreamRequest(uint8_t* body, int capacity);
    // "#" reply of the stream request (data holds at least 48 bytes): 1
    // accepts, 0 refuses; *code is the message, *used the bytes consumed.
    virtual int ProcReply(const char* data, int length, int* code, int* used);
    // Once each time the session becomes established.
    virtual void Reset();
    // One "@@@" packet other than a status packet; header is its 8 bytes.
    virtual void OnRecvPack(const uint8_t* header, const char* body, int bodyLength);
    // One media frame.
    virtual void OnFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh);
    // Periodic work while established (or in direct-work mode).
    virtual void DoWork();
    // The established session broke (not while stopping).
    virtual void OnDisConn();

    // Host set-up.
    void SetDevice(const char* devIDNO, int channel, int streamType, int fourth);
    void SetRealServer(const char* address, int port, const char* session);
    int SetMsgCallBack(void* user, FUNMsgCB fn);
    int SetDataCallBack(void* user, FUNFrameCB fn);
    // Frame to the host's callback under the data lock; channel not passed on.
    void DoFrameCallBack(int channel, const char* data, int length, int frameType, unsigned stampLow,
                         unsigned stampHigh);
    // 1 when no message came since the last call or Start; else 0 and *out.
    int GetPlayMsg(int* out);

    // The own session text when set, else the global one.
    std::string GetSession();
    // 1 with the own server's address when one is set, else 0.
    int GetRealServerAddr(sockaddr_in* out);
    // From the address answer.
    void SetMediaServer(const MediaServerRecord& record, uint32_t audioCodec);
    void SetGateway(const char* firstPath, int pathNumber, const char* lastPath, int flag);

    // Marks the library's threads' host callbacks (see the header comment).
    class CallbackScope {
    public:
        CallbackScope();
        ~CallbackScope();
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;
    };
    // Stop as the host asks for it: at once outside a callback scope, else
    // deferred to the scope's end (returns 0 when a stop is under way).
    int StopFromHost();
    // Deletes the task now, or (inside a callback scope) once the scope ends.
    static void DeleteTask(CIOBase* task);
    // A handle close inside a callback scope is refused: the task's stop
    // would wait for the callback that closes it.
    bool OnOwnThread() const override;
    // True on a thread inside a callback scope.
    static bool InCallbackScope();

    // 0 when started, 1 when already running.
    int Start(int parserBufferSize);
    // 0 when stopped, 1 when not running. Returns after Run has ended for good.
    int Stop();
    // A failure of the address request or the session (after OnMessage):
    // reconnect resets both links, else the task halts until Stop.
    void OnLinkFailed();
    // Asks for the address again and reconnects the session.
    void RestartLink();

    void SendKeepAlive();
    int GetFlowRate(int* out);
    int GetFolwTotal(int* seconds, int* kilobytes);
    int GetIOTime(int* out);
    int SetIOTime(int value);
    uint32_t LastSendTick();
    // The time from one pass to the next that the pool has for this task.
    uint32_t GetPaceMs() const { return m_nPaceMs.load(); }

    // Read by the links and sessions.
    int IsRunning() const { return m_nRunning.load(); }
    int IsStopping() const { return m_nStopping.load(); }
    uint32_t GetServerKind() const { return m_nServerKind; }
    uint32_t GetMediaType() const { return m_nMediaType; }
    uint16_t GetStreamSub() const { return m_nStreamSub; }
    std::string GetDevIDNO() const;
    int GetChannel() const { return m_nChannel.load(); }
    int GetStreamType() const { return m_nStreamType.load(); }
    uint32_t GetAudioCodec() const { return m_nAudioCodec.load(); }
    MediaServerRecord GetMediaServerRecord();
    int GetTransMode() const { return m_nTransMode.load(); }
    void SetTransMode(int mode) { m_nTransMode = mode; }
    std::string GetFirstPath();
    std::string GetLastPath();
    int GetPathNumber() const { return m_nPathNumber.load(); }
    int GetRequestFlag1() const { return m_nRequestFlag1.load(); }
    void SetReconnect(int on) { m_nReconnect = on ? 1 : 0; }
    int GetReconnect() const { return m_nReconnect.load(); }
    void SetDirectWork(int on) { m_nDirectWork = on ? 1 : 0; }

    // The links of the current start (null when none). Valid only while the
    // task runs; a caller outside Run and the links' callbacks holds the
    // task's link lock (LinkLock) around their use.
    CReqSvrAddr* GetAddrRequest() const { return m_pReq.load(); }
    CSessConn* GetSessionLink() const { return m_pSess.load(); }
    CMutexLock* LinkLock() { return &m_lockLink; }

    // Pace of a task that is paced by its work while its session is
    // established: a pass when work is queued (WakeTask), else at the next
    // flow-figure update, at most this far apart.
    static constexpr uint32_t kIdlePaceMs = 1000;

protected:
    // The task falls quiet until Stop: stopping flag set, session closed.
    void HaltSession();
    // For a task whose DoWork only sends what the host queued for it: while
    // the session is established (or the task stops) its passes come only
    // when WakeTask is called or the flow figures are due; while it
    // connects, every SKENNOW_PASS_MS as for any task. Set in the constructor.
    void SetPacedByWork() { m_bPacedByWork = true; }
    // Work was queued for DoWork (or the link must reconnect): the next pass
    // comes at once.
    void WakeTask();
    // True while DoWork has more queued than one pass sends (the passes then
    // come every SKENNOW_PASS_MS).
    virtual bool WorkPending() { return false; }

    // Per-family constants, set by the subclass constructors.
    uint32_t m_nServerKind;   // 1 media server, 2 storage server
    uint32_t m_nMediaType;
    uint16_t m_nStreamSub;    // sub command of the stream request
    // Written on the host thread, read on the pool threads.
    std::atomic<uint32_t> m_nDescValue;  // low 16 bits go into the descriptor
    std::atomic<int> m_nRequestFlag1;
    std::atomic<int> m_nRequestFlag2;

    char m_szDevIDNO[kIDNOSize];
    std::atomic<int> m_nChannel;
    std::atomic<int> m_nStreamType;
    std::atomic<int> m_nFourth;

private:
    void ConnectStep();
    // Run's step itself (Run puts it in a callback scope).
    void RunStep();
    // Deferred stops and deletes of this thread's scopes.
    static void DrainDeferred();
    // Takes the task out of every deferred list and waits for a drain that
    // is inside it (the destructor's first step).
    void ForgetDeferred();
    // The task's 48-byte descriptor at out.
    void WriteDescriptor(uint8_t* out) const;
    // After a pass of a task paced by its work: the time to its next pass.
    void PaceNextPass();

    // Own server and session text (host).
    CMutexLock m_lockSetup;
    char m_szServer[kServerTextSize];
    uint16_t m_nServerPort;
    char m_szSession[kSessionTextSize];
    char m_szFirstPath[kFirstPathSize];
    std::atomic<int> m_nPathNumber;
    char m_szLastPath[kLastPathSize];

    CMutexLock m_lockTask;
    std::atomic<int> m_nRunning;
    std::atomic<int> m_nStopping;
    std::atomic<bool> m_bDeferred{false};  // a stop or delete of it was ever deferred
    std::atomic<int> m_nReconnect;

    CMutexLock m_lockMsg;
    void* m_pMsgUser;
    FUNMsgCB m_fnMsg;
    std::atomic<int> m_nLastMsg;
    std::atomic<int> m_nHasMsg;

    CMutexLock m_lockData;
    void* m_pDataUser;
    FUNFrameCB m_fnData;
    void* m_pDataUserEx;
    FUNFrameCB m_fnDataEx;

    // Guards the two link pointers against Stop while a link's callback
    // reaches OnLinkFailed.
    CMutexLock m_lockLink;
    std::atomic<CReqSvrAddr*> m_pReq;
    std::atomic<CSessConn*> m_pSess;
    int m_nParserSize;

    CMutexLock m_lockRecord;
    MediaServerRecord m_record;
    std::atomic<uint32_t> m_nAudioCodec;

    std::atomic<int> m_nDirectWork;
    std::atomic<uint32_t> m_dwIOTime;
    std::atomic<int> m_nTransMode;

    bool m_bPacedByWork = false;
    std::atomic<uint32_t> m_nPaceMs{SKENNOW_PASS_MS};  // the pace the pool has for it
};
