/*
 * Runs a media task in steps on the thread pool: each Run either works on an established session
 * or takes ConnectStep one stage further, from address request to session to connection. Links
 * report back from network threads, so the link lock guards their pointers while the task lock
 * keeps Start and Stop apart. A stop waits for callbacks to leave the task, so one asked for
 * inside a callback is put on a list and carried out when the thread's outermost CallbackScope
 * ends.
 */
#include "IOBase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ReqSvrAddr.h"
#include "StreamDescriptor.h"
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "core/VessickLog.h"
#include "net/CmdHeader.h"
#include "net/SockHelper.h"
#include "platform/time.h"
#include "sess/SessConn.h"

namespace {
// Longer text is cut to size - 1 bytes and the rest stays zero, so the result is always
// terminated. A null source gives an empty string.
void CopyText(char* dst, size_t size, const char* src) {
    memset(dst, 0, size);
    if (src) memcpy(dst, src, strnlen(src, size - 1));
}

// Stops and deletes asked for inside callback scopes. Kept in one list under
// one lock (not per thread): a task's destructor on another thread takes
// itself out and waits for a drain inside it.
struct Deferred {
    CIOBase* task;
    bool remove;  // delete after the stop
    std::thread::id thread;
};
struct DeferState {
    std::mutex lock;
    std::condition_variable done;
    std::vector<Deferred> list;
    std::vector<CIOBase*> draining;  // the tasks drains are inside, one entry each
};
DeferState& Defers() {
    static DeferState state;
    return state;
}
// Scopes nest when one callback leads to another on the same thread; only the outermost one
// drains.
thread_local int t_scopeDepth = 0;
// Entries this thread deferred since its last drain: most scopes end with
// none, and then the shared state is not touched.
thread_local int t_deferred = 0;

void Defer(CIOBase* task, bool remove) {
    DeferState& st = Defers();
    std::lock_guard<std::mutex> g(st.lock);
    const std::thread::id self = std::this_thread::get_id();
    // One entry per task and thread. A host that stops and then closes a task in the same callback
    // leaves a single entry with remove set, so the drain deletes the task once and does not touch
    // it again.
    for (Deferred& d : st.list) {
        if (d.task == task && d.thread == self) {
            d.remove = d.remove || remove;
            return;
        }
    }
    st.list.push_back({task, remove, self});
    ++t_deferred;
}
}  // namespace

bool CIOBase::InCallbackScope() { return t_scopeDepth > 0; }

CIOBase::CallbackScope::CallbackScope() { ++t_scopeDepth; }

CIOBase::CallbackScope::~CallbackScope() {
    if (--t_scopeDepth == 0) DrainDeferred();
}

void CIOBase::DrainDeferred() {
    if (t_deferred == 0) return;
    // Cleared before the loop: a stop below may open scopes of its own, and what they defer is
    // counted afresh.
    t_deferred = 0;
    const std::thread::id self = std::this_thread::get_id();
    DeferState& st = Defers();
    std::unique_lock<std::mutex> lk(st.lock);
    for (;;) {
        // Searched from the start each round, because the list may have changed while the lock was
        // released.
        auto it = std::find_if(st.list.begin(), st.list.end(),
                               [&](const Deferred& d) { return d.thread == self; });
        if (it == st.list.end()) return;
        const Deferred d = *it;
        st.list.erase(it);
        if (d.remove) {
            // The host closed it: no one else holds it any more.
            lk.unlock();
            delete d.task;
            lk.lock();
            continue;
        }
        // Entered under the same lock hold that took the entry off the list, so ForgetDeferred on
        // another thread finds the task in one place or the other and cannot miss a stop about to
        // begin.
        st.draining.push_back(d.task);
        // Stop can wait for callbacks on other threads, and those may need this lock to defer
        // something themselves.
        lk.unlock();
        d.task->Stop();
        lk.lock();
        st.draining.erase(std::find(st.draining.begin(), st.draining.end(), d.task));
        st.done.notify_all();
    }
}

void CIOBase::ForgetDeferred() {
    // Tasks that were never deferred skip the shared lock.
    if (!m_bDeferred.load()) return;
    DeferState& st = Defers();
    std::unique_lock<std::mutex> lk(st.lock);
    st.list.erase(std::remove_if(st.list.begin(), st.list.end(), [this](const Deferred& d) { return d.task == this; }),
                  st.list.end());
    // A delete made by the drain itself does not wait here for its own thread, since DrainDeferred
    // lists a task as draining only for a stop.
    st.done.wait(lk, [&] { return std::find(st.draining.begin(), st.draining.end(), this) == st.draining.end(); });
}

// Inside a callback, Stop would wait for the very callback it was called from. There the task is
// only marked as stopping, which makes RunStep idle, and 0 is returned before the real stop has
// happened.
int CIOBase::StopFromHost() {
    if (t_scopeDepth == 0) return Stop();
    if (!m_nRunning) return 1;
    m_nStopping = 1;
    m_bDeferred = true;
    Defer(this, false);
    return 0;
}

bool CIOBase::OnOwnThread() const { return InCallbackScope(); }

void CIOBase::DeleteTask(CIOBase* task) {
    if (!task) return;
    if (t_scopeDepth == 0) {
        delete task;
        return;
    }
    // Marked at once so that further passes do nothing while the object waits for its delete at
    // the end of the scope.
    task->m_nStopping = 1;
    task->m_bDeferred = true;
    Defer(task, true);
}

CIOBase::CIOBase()
    : m_nServerKind(1),
      m_nMediaType(1),
      m_nStreamSub(3),
      m_nDescValue(0),
      m_nRequestFlag1(0),
      m_nRequestFlag2(0),
      m_szDevIDNO{},
      m_nChannel(0),
      m_nStreamType(0),
      m_nFourth(0),
      m_szServer{},
      m_nServerPort(0),
      m_szSession{},
      m_szFirstPath{},
      m_nPathNumber(2),
      m_szLastPath{},
      m_nRunning(0),
      m_nStopping(0),
      m_nReconnect(1),
      m_pMsgUser(nullptr),
      m_fnMsg(nullptr),
      m_nLastMsg(0),
      m_nHasMsg(0),
      m_pDataUser(nullptr),
      m_fnData(nullptr),
      m_pDataUserEx(nullptr),
      m_fnDataEx(nullptr),
      m_pReq(nullptr),
      m_pSess(nullptr),
      m_nParserSize(0),
      m_record{},
      m_nAudioCodec(0),
      m_nDirectWork(0),
      m_dwIOTime(GetTickCount()),
      m_nTransMode(kTransRtsp) {}

CIOBase::~CIOBase() {
    // Must come before Stop: a drain on another thread could otherwise call into the object after
    // it is destroyed.
    ForgetDeferred();
    Stop();
}

// ---- virtual defaults ----

void CIOBase::OnMessage(int code) {
    // The code is stored before the flag, so GetPlayMsg never sees the flag without its message.
    // Both are set even when no callback is registered, which lets a host poll instead.
    m_nLastMsg = code;
    m_nHasMsg = 1;
    CAutoLock lock(&m_lockMsg);
    if (m_fnMsg) m_fnMsg(code, m_pMsgUser);
}

CSessConn* CIOBase::CreateSession() { return new CSessConn(); }

void CIOBase::WriteDescriptor(uint8_t* out) const {
    StreamDescriptorFields f;
    f.mediaType = m_nMediaType;
    f.devIDNO = m_szDevIDNO;
    f.channel = m_nChannel;
    f.streamType = m_nStreamType;
    f.value = m_nDescValue;
    f.requestFlag1 = m_nRequestFlag1;
    f.requestFlag2 = m_nRequestFlag2;
    WriteStreamDescriptor(out, f);
}

void CIOBase::FillAddrRequest(uint8_t* body) { WriteDescriptor(body + kAddrReqBlockOffset); }

int CIOBase::FillStreamRequest(uint8_t* body, int capacity) {
    // Nothing is written when the block does not fit; the 0 tells the caller that there is no
    // request to send.
    if (capacity < static_cast<int>(kStreamDescriptorSize)) return 0;
    memset(body, 0, kStreamDescriptorSize);
    WriteDescriptor(body);
    return static_cast<int>(kStreamDescriptorSize);
}

// Returns 1 only for status 0 or 2. The used length is always one command header, even when the
// data is null or shorter than that, a case reported as a failed link.
int CIOBase::ProcReply(const char* data, int length, int* code, int* used) {
    *used = static_cast<int>(kCmdHeaderSize);
    if (!data || length < static_cast<int>(kCmdHeaderSize)) {
        *code = kMsgLinkFailed;
        return 0;
    }
    switch (GetCmdStatus(reinterpret_cast<const uint8_t*>(data))) {
        case 0:
        case 2:
            *code = kMsgStreamAccepted;
            return 1;
        case 3:
            *code = kMsgReply3;
            return 0;
        case 5:
            *code = kMsgReply5;
            return 0;
        default:
            *code = kMsgReplyOther;
            return 0;
    }
}

void CIOBase::Reset() {}
void CIOBase::OnRecvPack(const uint8_t*, const char*, int) {}
void CIOBase::OnFrame(const char*, int, int, unsigned, unsigned) {}
void CIOBase::DoWork() {}
void CIOBase::OnDisConn() {}

// ---- set-up ----

void CIOBase::SetDevice(const char* devIDNO, int channel, int streamType, int fourth) {
    CAutoLock lock(&m_lockSetup);
    CopyText(m_szDevIDNO, sizeof m_szDevIDNO, devIDNO);
    m_nChannel = channel;
    m_nStreamType = streamType;
    m_nFourth = fourth;
}

std::string CIOBase::GetDevIDNO() const { return std::string(m_szDevIDNO, strnlen(m_szDevIDNO, kIDNOSize)); }

void CIOBase::SetRealServer(const char* address, int port, const char* session) {
    CAutoLock lock(&m_lockSetup);
    CopyText(m_szServer, sizeof m_szServer, address);
    m_nServerPort = static_cast<uint16_t>(port);
    CopyText(m_szSession, sizeof m_szSession, session);
}

int CIOBase::SetMsgCallBack(void* user, FUNMsgCB fn) {
    // OnMessage calls the host under this lock, so once a change from another thread returns, the
    // former callback is no longer running and will not be called again.
    CAutoLock lock(&m_lockMsg);
    m_pMsgUser = user;
    m_fnMsg = fn;
    return 0;
}

int CIOBase::SetDataCallBack(void* user, FUNFrameCB fn) {
    CAutoLock lock(&m_lockData);
    m_pDataUser = user;
    m_fnData = fn;
    return 0;
}

void CIOBase::DoFrameCallBack(int, const char* data, int length, int frameType, unsigned stampLow,
                              unsigned stampHigh) {
    CAutoLock lock(&m_lockData);
    if (m_fnData) m_fnData(data, length, frameType, stampLow, stampHigh, m_pDataUser);
}

int CIOBase::GetPlayMsg(int* out) {
    // The exchange hands a message out once. Only the latest is kept: if -4 and then -12 arrive
    // between two polls, the host reads -12 and the next poll returns 1.
    if (!m_nHasMsg.exchange(0)) return 1;
    if (out) *out = m_nLastMsg.load();
    return 0;
}

// A session set through SetRealServer wins over the library-wide one. The setup lock is released
// before the global object is asked.
std::string CIOBase::GetSession() {
    {
        CAutoLock lock(&m_lockSetup);
        if (m_szSession[0]) return std::string(m_szSession, strnlen(m_szSession, sizeof m_szSession));
    }
    return CGlobal::GetInstance()->GetSession();
}

int CIOBase::GetRealServerAddr(sockaddr_in* out) {
    char text[kServerTextSize];
    uint16_t port;
    {
        CAutoLock lock(&m_lockSetup);
        // Copied out so that the name lookup, which can be slow, runs without the setup lock.
        memcpy(text, m_szServer, sizeof text);
        port = m_nServerPort;
    }
    if (!text[0]) return 0;
    uint32_t addr = 0;
    GetHostAddr(text, &addr);  // unresolvable: address 0, the send then fails
    memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    out->sin_addr.s_addr = addr;
    return 1;
}

void CIOBase::SetMediaServer(const MediaServerRecord& record, uint32_t audioCodec) {
    CAutoLock lock(&m_lockRecord);
    m_record = record;
    m_nAudioCodec = audioCodec;
}

MediaServerRecord CIOBase::GetMediaServerRecord() {
    CAutoLock lock(&m_lockRecord);
    return m_record;
}

void CIOBase::SetGateway(const char* firstPath, int pathNumber, const char* lastPath, int flag) {
    {
        CAutoLock lock(&m_lockSetup);
        CopyText(m_szFirstPath, sizeof m_szFirstPath, firstPath);
        CopyText(m_szLastPath, sizeof m_szLastPath, lastPath);
    }
    m_nPathNumber = pathNumber;
    // A zero flag leaves the transport mode as it was; it does not switch back.
    if (flag) m_nTransMode = kTransHttp1078;
}

std::string CIOBase::GetFirstPath() {
    CAutoLock lock(&m_lockSetup);
    return std::string(m_szFirstPath, strnlen(m_szFirstPath, sizeof m_szFirstPath));
}

std::string CIOBase::GetLastPath() {
    CAutoLock lock(&m_lockSetup);
    return std::string(m_szLastPath, strnlen(m_szLastPath, sizeof m_szLastPath));
}

// ---- start and stop ----

int CIOBase::Start(int parserBufferSize) {
    CAutoLock lock(&m_lockTask);
    // A task that ended by itself still counts as running, so it needs a Stop before it can be
    // started again.
    if (m_nRunning) return 1;
    HSKENNOW pool = GetSkennowPool();
    if (!pool) {
        VessickLog(2, "CIOBase[%08X]::Start library not initialised", LogId(this));
        return 1;
    }
    m_dwIOTime = GetTickCount();
    m_nHasMsg = 0;
    auto* req = new CReqSvrAddr();
    req->SetOwner(this);
    CGlobal::GetInstance()->AddSock(req);
    {
        CAutoLock link(&m_lockLink);
        m_pReq = req;
        m_pSess = nullptr;
    }
    m_nParserSize = parserBufferSize;
    m_nStopping = 0;
    m_nPaceMs = SKENNOW_PASS_MS;  // a new pool entry's
    // The pool may call Run before this returns, so the request, the parser size and the cleared
    // stop flag are all in place first.
    if (SKENNOW_AddTPThread(pool, this) != 0) {
        VessickLog(2, "CIOBase[%08X]::Start not added to the thread pool", LogId(this));
        {
            CAutoLock link(&m_lockLink);
            m_pReq = nullptr;
        }
        // The request already went to CGlobal through AddSock, so it is detached here and not
        // deleted.
        req->SetOwner(nullptr);
        return 1;
    }
    m_nRunning = 1;
    return 0;
}

int CIOBase::Stop() {
    CAutoLock lock(&m_lockTask);
    if (!m_nRunning) return 1;
    // Set before the pool entry is removed, so that a pass beginning meanwhile returns at once.
    m_nStopping = 1;
    SKENNOW_DelTPThread(this);
    CReqSvrAddr* req;
    CSessConn* sess;
    {
        CAutoLock link(&m_lockLink);
        // The pointers are taken under the link lock but used after it is released. SetOwner waits
        // for callbacks, and those may be in OnLinkFailed or HaltSession waiting for this lock;
        // holding it would block both sides.
        req = m_pReq.exchange(nullptr);
        sess = m_pSess.exchange(nullptr);
    }
    // Each SetOwner(nullptr) waits for a callback of that link still inside
    // the task; afterwards the link never calls in again.
    if (sess) {
        sess->CloseSession();
        sess->SetOwner(nullptr);
    }
    if (req) req->SetOwner(nullptr);
    m_nRunning = 0;
    return 0;
}

void CIOBase::OnLinkFailed() {
    CAutoLock link(&m_lockLink);
    CReqSvrAddr* req = m_pReq.load();
    CSessConn* sess = m_pSess.load();
    // With reconnect on, request and session are reset in place and the same objects are used
    // again. Without it the failure is final: the task idles until the host stops it.
    if (m_nReconnect) {
        if (req) req->ResetRequest();
        if (sess) sess->ResetSession();
        WakeTask();  // the reconnect is stepped from Run
        return;
    }
    m_nStopping = 1;
    if (sess) sess->CloseSession();
}

// Ends the work without waiting, so it can be called from the session's own callback. The task
// stays in the pool with its pointers set, and a later Stop still has to take it down.
void CIOBase::HaltSession() {
    CAutoLock link(&m_lockLink);
    m_nStopping = 1;
    CSessConn* sess = m_pSess.load();
    if (sess) sess->CloseSession();
}

void CIOBase::RestartLink() {
    CAutoLock link(&m_lockLink);
    CReqSvrAddr* req = m_pReq.load();
    CSessConn* sess = m_pSess.load();
    if (req) req->ResetRequest();
    if (sess) {
        // Closed before the reset, because a restart can be asked for while the connection is
        // still up.
        sess->CloseSession();
        sess->ResetSession();
    }
    WakeTask();
}

void CIOBase::WakeTask() {
    // Other tasks are passed at the normal rate anyway; only a paced one may be in a long idle
    // wait.
    if (m_bPacedByWork) SKENNOW_WakeTPThread(this);
}

// ---- thread-pool step ----

int CIOBase::Run() {
    CallbackScope scope;
    RunStep();
    // Inside the scope: a delete the step deferred comes at its end.
    if (m_bPacedByWork) PaceNextPass();
    return 1;
}

// Lengthens the wait between passes when there is nothing to do. If the next flow update is 300 ms
// away and no work is pending, the wait is 300 ms plus one pass, or kIdlePaceMs if that is
// shorter. A task still connecting, or doing direct work, keeps the normal rate.
void CIOBase::PaceNextPass() {
    uint32_t pace = SKENNOW_PASS_MS;
    if (m_nStopping) {
        pace = kIdlePaceMs;  // nothing more until Stop
    } else if (!m_nDirectWork) {
        CSessConn* sess = m_pSess.load();
        // One tick past the update, so that the update finds its second over.
        if (sess && sess->IsEstablished() && !WorkPending())
            pace = std::min(kIdlePaceMs, sess->MsToFlowUpdate() + SKENNOW_PASS_MS);
    }
    // The pool is told only of a change, not on every pass.
    if (pace == m_nPaceMs.load()) return;
    m_nPaceMs = pace;
    SKENNOW_PaceTPThread(this, pace);
}

void CIOBase::RunStep() {
    if (m_nStopping) return;
    // Direct work needs no session, so it is checked before the link.
    if (m_nDirectWork) {
        DoWork();
        return;
    }
    CSessConn* sess = m_pSess.load();
    if (sess && sess->IsEstablished()) {
        sess->UpdateFlowRate();
        DoWork();
        return;
    }
    ConnectStep();
}

void CIOBase::ConnectStep() {
    // Run and Stop never overlap, so the pointers stay valid for this step.
    CReqSvrAddr* req = m_pReq.load();
    if (!req) return;
    if (!req->IsGotAddr()) {
        req->CheckRequest();
        // One stage per pass: the step does not wait for the address, and a later Run looks again.
        return;
    }
    CSessConn* sess = m_pSess.load();
    if (!sess) {
        sess = CreateSession();
        if (!sess) return;
        sess->SetOwner(this);
        CGlobal::GetInstance()->AddSock(sess);
        sess->SetBufferSize(m_nParserSize);
        sess->SetServer(GetMediaServerRecord());
        CAutoLock link(&m_lockLink);
        // Published last, so that callers on other threads find no session until it has its owner,
        // buffer size and server.
        m_pSess = sess;
    }
    sess->DoConnect();
}

// ---- figures ----

void CIOBase::SendKeepAlive() {
    // Stop takes the pointer away under this lock, so a session found here stays attached to the
    // task for the length of the call.
    CAutoLock link(&m_lockLink);
    CSessConn* sess = m_pSess.load();
    if (sess) sess->SendKeepAlive();
}

int CIOBase::GetFlowRate(int* out) {
    CAutoLock link(&m_lockLink);
    CSessConn* sess = m_pSess.load();
    // Without a session the result is still 0 and the output keeps its old value, so callers
    // should set it beforehand. GetFolwTotal returns 1 in that case.
    if (sess && out) *out = sess->GetFlowRate();
    return 0;
}

int CIOBase::GetFolwTotal(int* seconds, int* kilobytes) {
    CAutoLock link(&m_lockLink);
    CSessConn* sess = m_pSess.load();
    if (!sess) return 1;
    int s = 0, k = 0;
    sess->GetFolwTotal(&s, &k);
    if (seconds) *seconds = s;
    if (kilobytes) *kilobytes = k;
    return 0;
}

int CIOBase::GetIOTime(int* out) {
    // The tick is unsigned, so a large one reads as negative: 3000000000 comes out as -1294967296.
    // SetIOTime's cast turns it back into the same tick.
    if (out) *out = static_cast<int>(m_dwIOTime.load());
    return 0;
}

int CIOBase::SetIOTime(int value) {
    m_dwIOTime = static_cast<uint32_t>(value);
    return 0;
}

uint32_t CIOBase::LastSendTick() {
    CAutoLock link(&m_lockLink);
    CSessConn* sess = m_pSess.load();
    // With no session the current tick is given, so the time since the last send comes out near
    // zero and not as a huge gap.
    return sess ? sess->GetLastSendTick() : GetTickCount();
}
