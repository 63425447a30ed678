/*
 * Runs the login session with the directory server over UDP, plus a few one-off queries that leave
 * the session alone. LoginDirSvr stores the request and starts the worker; LoginProcess then
 * alternates between DoLogin, which sends requests and follows redirects, and a receive loop that
 * feeds AnalyRecvData. Host messages leave through Deliver on the worker itself, so login and
 * logout are refused there. Texts and records are shared under m_lock, the socket under m_sockLock
 * and the callback pair under m_cbLock, while the state flags are atomics. The socket is closed
 * for good only after the worker has ended, because its last act may be to send the logout.
 */
#include "login/DirLogin.h"

#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/QuorlinGlobal.h"
#include "base/LogWriter.h"
#include "base/TextHelpers.h"
#include "base/TimeHelpers.h"
#include "dirsvr/DirDev.h"
#include "dirsvr/TcpRequest.h"
#include "md5/MD5Digest.h"
#include "net/ByteOrder.h"
#include "net/CmdHeader.h"
#include "net/SockHelper.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "talvane/talvane.h"
#include "vessick_api.h"

namespace {
// Longest single socket wait in RecvFrom, so a stop request is looked at again after at most about
// this time.
constexpr uint32_t kWaitSliceMs = 50;
constexpr size_t kDatagramSize = 1460;

// At most size - 1 characters of text and a zero; a null text is empty.
void CopyText(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

// A server may answer from another socket of its host: its address counts,
// not the port.
bool SameHost(const sockaddr_in& a, const sockaddr_in& b) { return a.sin_addr.s_addr == b.sin_addr.s_addr; }

// Resolves the name on each call, so every login attempt works with a current address.
sockaddr_in ResolvePeer(const char* name, uint16_t port) {
    uint32_t addr = 0;
    GetHostAddr(name, &addr);
    return SockAddrV4(addr, port);
}

CSharedInstance<CIDirLogin> g_instance;

// Set only in ThreadProc and separate for each thread, so it needs no lock and reads false
// everywhere but on a login worker.
thread_local bool t_loginThread = false;
}  // namespace

std::shared_ptr<CIDirLogin> GetDirLogin() { return g_instance.Get(); }

void DeleteDirLogin() { g_instance.Reset(); }

bool IsLoginThread() { return t_loginThread; }

CIDirLogin::CIDirLogin() = default;

// The worker uses the members, so it has to be stopped before they are destroyed.
CIDirLogin::~CIDirLogin() { LogoutDirSvr(); }

// Function and user pointer change together under the lock, so Deliver can't pair one with the
// other's predecessor. A null function turns the messages off.
int CIDirLogin::RegLoginMsg(void* pUsr, FUNMsgCB fn) {
    std::lock_guard<std::mutex> g(m_cbLock);
    m_pfnMsg = fn;
    m_pUsr = pUsr;
    return 0;
}

// Copies the pair under the lock but calls outside it, so the callback may call RegLoginMsg
// without a deadlock. In return, a callback that was just replaced can still receive a message
// already on its way.
void CIDirLogin::Deliver(int msg) {
    FUNMsgCB fn;
    void* usr;
    {
        std::lock_guard<std::mutex> g(m_cbLock);
        fn = m_pfnMsg;
        usr = m_pUsr;
    }
    if (fn) fn(msg, usr);
}

// Splits the LoginPort entry at semicolons, so "7001;7002" gives the ports 7001 and 7002. Reading
// and parsing happen before the lock is taken; only the finished list is swapped in.
void CIDirLogin::LoadLoginPorts() {
    char value[128] = {};
    const std::string ini = GetQuorlinIniPath();
    GetPrivateProfileStringA("CONFIG", "LoginPort", "", value, sizeof value, ini.c_str());
    std::vector<std::string> fields;
    SplitToStringVector(value, ';', fields);
    std::vector<int> ports;
    for (const std::string& f : fields) ports.push_back(Atoi(f.c_str()));
    CAutoLock lock(&m_lock);
    m_ports = ports;
}

std::vector<int> CIDirLogin::GetLoginPorts() {
    CAutoLock lock(&m_lock);
    return m_ports;
}

int CIDirLogin::LoginDirSvr(const char* address, uint16_t port, const char* company, const char* user,
                            const char* password, int option, bool passwordIsMD5) {
    if (IsLoginThread()) {
        WriteLog(GetLogWriter(), 4, "CIDirLogin::LoginDirSvr refused on the login thread");
        return 1;
    }
    // Any earlier worker has to be gone first, since the request, the socket and the flags below
    // are replaced under its feet otherwise.
    LogoutDirSvr();
    std::string userText, addrText;
    {
        CAutoLock lock(&m_lock);
        CopyText(m_reqAddr, sizeof m_reqAddr, address);
        m_reqPort = port;
        CopyText(m_company, sizeof m_company, company);
        CopyText(m_user, sizeof m_user, user);
        // Only a non-empty plain password is hashed. An empty one stays an empty text, unlike in
        // CheckLogin, which sends the digest of the empty text.
        if (passwordIsMD5 || !password || !password[0]) {
            CopyText(m_password, sizeof m_password, passwordIsMD5 ? password : "");
        } else {
            char digest[33] = {};
            Md5Encrypt(password, digest, sizeof digest);
            CopyText(m_password, sizeof m_password, digest);
        }
        // Copies for the log lines, which are written after the lock is released.
        userText = m_user;
        addrText = m_reqAddr;
    }
    // Option 0 is sent as 1; other values go out unchanged.
    m_option = option == 0 ? 1u : static_cast<uint32_t>(option);
    {
        std::lock_guard<std::mutex> g(m_sockLock);
        SOCKET s = INVALID_SOCKET;
        if (CreateUdpSock(&s) != 0) {
            WriteLog(GetLogWriter(), 4, "CIDirLogin::LoginDirSvr no socket for user %s at %s:%u", userText.c_str(),
                     addrText.c_str(), static_cast<unsigned>(port));
            return 1;
        }
        m_sock = s;
        // DoLogin compares its target port with this one and keeps the socket as long as they
        // match.
        m_sockPort = port;
    }
    // A server packet or reply status of an earlier session may have cleared this flag, and
    // without it LoginProcess would idle and never send a request. m_bLoginNow makes the first
    // attempt skip the kReloginMs pause.
    m_bRelogin = true;
    m_bLoginNow = true;
    LoadLoginPorts();
    WriteLog(GetLogWriter(), 2, "CIDirLogin::LoginDirSvr user %s at %s:%u", userText.c_str(), addrText.c_str(),
             static_cast<unsigned>(port));
    if (m_thread.StartThread(&CIDirLogin::ThreadProc, this) != 1) {
        WriteLog(GetLogWriter(), 4, "CIDirLogin::LoginDirSvr no login thread for user %s", userText.c_str());
        // With no worker to use it, the new socket is closed here at once.
        std::lock_guard<std::mutex> g(m_sockLock);
        CloseSock(m_sock);
        m_sock = INVALID_SOCKET;
        return 1;
    }
    return 0;
}

int CIDirLogin::LogoutDirSvr() {
    if (IsLoginThread()) {
        WriteLog(GetLogWriter(), 4, "CIDirLogin::LogoutDirSvr refused on the login thread");
        return 1;
    }
    // Once there is a session text the socket must stay usable, because the worker sends its
    // logout packets on it while ending.
    bool noSession;
    {
        CAutoLock lock(&m_lock);
        noSession = m_session[0] == 0;
    }
    if (noSession) {
        // A login in progress fails at once; the thread closes nothing, the
        // socket is closed below once it has ended.
        std::lock_guard<std::mutex> g(m_sockLock);
        if (m_sock != INVALID_SOCKET) SockShutdown(m_sock);
    }
    // Waits without limit, so a host callback still running on the worker has to return before
    // this does.
    m_thread.StopThread(INFINITE);
    std::lock_guard<std::mutex> g(m_sockLock);
    CloseSock(m_sock);
    m_sock = INVALID_SOCKET;
    return 0;
}

// The worker can end by itself after a failed first login, so its exit code is checked as well.
bool CIDirLogin::IsThreadAlive() const { return m_thread.IsRunning() && m_thread.GetExitCode() == STILL_ACTIVE; }

// Returns a snapshot; the lock is not held during the wait or send that follows, which lets
// LogoutDirSvr shut the socket down meanwhile.
SOCKET CIDirLogin::Sock() {
    std::lock_guard<std::mutex> g(m_sockLock);
    return m_sock;
}

// The old socket is closed before the new one is made. If that fails, m_sock stays INVALID_SOCKET.
void CIDirLogin::ReplaceSock() {
    std::lock_guard<std::mutex> g(m_sockLock);
    CloseSock(m_sock);
    m_sock = INVALID_SOCKET;
    SOCKET s = INVALID_SOCKET;
    if (CreateUdpSock(&s) == 0) m_sock = s;
}

uint32_t CIDirLogin::ThreadProc(void* self) {
    // The host's callback runs here: calls it makes back into the library
    // must not wait for the control lock or for this thread.
    t_loginThread = true;
    MarkQuorlinWorkerThread();
    prctl(PR_SET_NAME, "quorlin-login", 0, 0, 0);
    return static_cast<CIDirLogin*>(self)->LoginProcess();
}

// Waits in slices until the total time is used up. With ms = 5000 and 4980 elapsed, the last slice
// is 20 ms. The start is never moved, so dropped datagrams do not prolong the wait.
int CIDirLogin::RecvFrom(uint8_t* buffer, size_t size, const sockaddr_in& peer, uint32_t ms, sockaddr_in* from) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (m_thread.IsStopRequested()) return -1;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return 0;
        const uint32_t slice = ms - elapsed < kWaitSliceMs ? ms - elapsed : kWaitSliceMs;
        const SOCKET s = Sock();
        const int ready = WaitSock(s, 0, slice);
        if (ready < 0) {
            if (m_thread.IsStopRequested()) return -1;
            // A failing socket would return at once each time; pausing for the slice keeps the
            // loop from spinning and still wakes on a stop.
            m_thread.WaitStop(slice);
            continue;
        }
        if (ready == 0) continue;
        sockaddr_in src{};
        const int n = RecvFromRaw(s, buffer, static_cast<int>(size), &src);
        if (n <= 0) {
            m_thread.WaitStop(slice);
            continue;
        }
        if (!SameHost(src, peer)) {
            WriteLog(GetLogWriter(), 3, "CIDirLogin datagram of %d bytes from a foreign sender dropped", n);
            continue;
        }
        if (from) *from = src;
        return n;
    }
}

// Sends a packet that is only a header, used for keep-alive and logout. Address and session are
// copied first, so the lock is not held while the name is resolved and the packet is sent.
void CIDirLogin::SendHeader(uint16_t sub, uint32_t ms) {
    uint8_t packet[kCmdHeaderSize];
    std::string addr, session;
    uint16_t port;
    {
        CAutoLock lock(&m_lock);
        addr = m_svrAddr;
        port = m_svrPort;
        session = m_session;
    }
    BuildHeaderPacket(packet, sub, session.c_str(), NextSequence());
    SendToByName(Sock(), packet, sizeof packet, addr.c_str(), port, ms);
}

// Replies to the address and port the packet really came from, which may differ from the port of
// the login.
void CIDirLogin::Answer(const uint8_t* packet, uint16_t sub, const sockaddr_in& to) {
    uint8_t out[kCmdHeaderSize];
    BuildServerAnswer(packet, sub, out);
    SendToTimeout(Sock(), out, sizeof out, &to, kPacketSendMs);
}

// Body of the worker, with two states told apart by m_bLogin: trying to log in, or serving the
// session. It ends on a stop request or when the first login fails; once a login has succeeded,
// later failures are reported and tried again.
uint32_t CIDirLogin::LoginProcess() {
    // SetUserSvrInfo or an earlier run may have left these set, which would skip the login or send
    // a logout for a session that never was.
    m_bLogin = false;
    m_bEndWithLogout = false;
    bool firstLogin = true;
    DWORD keepTick = GetTickCount();
    DWORD recvTick = keepTick;
    uint8_t buffer[kDatagramSize];
    {
        CSockStopScope stopScope(m_thread.GetStopEvent());
        while (!m_thread.IsStopRequested()) {
            if (!m_bLogin) {
                // The pause counts from the end of the last attempt, since m_lastAttempt is set
                // after DoLogin returns. With m_bRelogin cleared the worker only idles here until
                // it is stopped.
                if (m_bRelogin && (m_bLoginNow || IsTickElapsed(m_lastAttempt, kReloginMs))) {
                    const int m = DoLogin();
                    // The flag goes up before the message, so a host that
                    // reacts to message 0 finds the session in place, and a
                    // stop right now still logs out.
                    if (m == 0) m_bLogin = true;
                    m_lastAttempt = GetTickCount();
                    m_bLoginNow = false;
                    // A stop during the attempt delivers no message, but if the login succeeded
                    // m_bLogin is already set and the logout below is sent.
                    if (m_thread.IsStopRequested()) break;
                    if (m != 0) {
                        Deliver(m);
                        if (firstLogin) break;
                    } else {
                        firstLogin = false;
                        // Both clocks restart, so the time spent logging in counts neither as
                        // silence nor towards the next keep-alive.
                        keepTick = recvTick = GetTickCount();
                        Deliver(GPS_LOGIN_SUCCESS);
                    }
                }
                m_thread.WaitStop(10);
                continue;
            }
            // Checked once per round, and a round may wait kRecvWaitMs for data, so keep-alives
            // are roughly 10 to 11 seconds apart.
            if (IsTickElapsed(keepTick, kKeepAliveMs)) {
                SendHeader(kLoginSubKeepAlive, kPacketSendMs);
                keepTick = GetTickCount();
            }
            sockaddr_in peer;
            {
                // Copied each round, because SetUserSvrInfo can change the peer from another
                // thread.
                CAutoLock lock(&m_lock);
                peer = m_svrPeer;
            }
            sockaddr_in from{};
            const int n = RecvFrom(buffer, sizeof buffer, peer, kRecvWaitMs, &from);
            if (n < 0) break;
            if (n > 0) {
                // Any datagram from the server's host proves the link alive, even one that
                // AnalyRecvData then drops as malformed.
                recvTick = GetTickCount();
                AnalyRecvData(buffer, static_cast<size_t>(n), from);
            }
            // The flag is tested again because AnalyRecvData may just have ended the session and
            // told the host; a disconnect message must not follow that.
            if (m_bLogin && IsTickElapsed(recvTick, kLinkLostMs)) {
                WriteLog(GetLogWriter(), 2, "CIDirLogin::LoginProcess GPS_LOGIN_DISCNT");
                m_bLogin = false;
                // A lost link is retried at once instead of after the kReloginMs pause.
                m_bLoginNow = true;
                Deliver(GPS_LOGIN_DISCNT);
            }
        }
    }
    // Outside the stop scope: the sends must not see the stop event.
    if (m_bLogin || m_bEndWithLogout) {
        SendHeader(kLoginSubLogout, kPacketSendMs);
        // No answer to a logout is awaited, so a second copy makes up for a lost first datagram.
        SendHeader(kLoginSubLogout, kPacketSendMs);
    }
    m_bLogin = false;
    return 0;
}

// Sends the login request up to kAttempts times and returns the message for the host. A redirect
// changes the target but does not restart the count, so one on the first attempt leaves two
// requests for the new server. This also bounds a chain of redirects.
int CIDirLogin::DoLogin() {
    int m = GPS_LOGIN_FAILED;
    std::string addr;
    uint16_t port;
    std::vector<int> ports;
    std::string user;
    {
        CAutoLock lock(&m_lock);
        addr = m_reqAddr;
        port = m_reqPort;
        ports = m_ports;
        user = m_user;
    }
    uint8_t request[kLoginRequestSize];
    uint8_t buffer[kDatagramSize];
    int attempt = 0;
    while (attempt < kAttempts && !m_thread.IsStopRequested()) {
        ++attempt;
        {
            // After a redirect this is the session the redirecting server
            // issued for its target.
            CAutoLock lock(&m_lock);
            // Built anew for each attempt, as the sequence number moves on and a redirect may have
            // changed the session and the server version.
            BuildLoginRequest(request, m_session, NextSequence(), m_company, m_user, m_password, m_option,
                              m_svrVersion == 2);
        }
        // RecvFrom accepts any port of the host, so a late reply to the old port could pass for
        // one from the new port; a new socket no longer receives it. After a redirect to another
        // host on the same port, the sender check does this job.
        if (port != m_sockPort) {
            ReplaceSock();
            m_sockPort = port;
        }
        const sockaddr_in peer = ResolvePeer(addr.c_str(), port);
        if (SendToTimeout(Sock(), request, sizeof request, &peer, kLoginSendMs) < static_cast<int>(sizeof request)) {
            WriteLog(GetLogWriter(), 3, "CIDirLogin::DoLogin send failed, user %s at %s:%u", user.c_str(), addr.c_str(),
                     static_cast<unsigned>(port));
            m = GPS_LOGIN_FAILED;
            // A failed or short send uses up an attempt without waiting for a reply.
            continue;
        }
        // Each attempt bears up to three datagrams that are no login reply. Every wait starts a
        // new kReplyWaitMs, so one attempt waits at most about 15 seconds.
        int others = 0;
        while (others < 3) {
            sockaddr_in from{};
            const int n = RecvFrom(buffer, sizeof buffer, peer, kReplyWaitMs, &from);
            // Only a stop request gives a negative result, and LoginProcess checks for it before
            // it would deliver this message.
            if (n < 0) return m;
            if (n == 0) {
                // The first silent attempt is repeated on the same port; from the second on, a
                // configured port can take over with the attempt count restarted. m_candIndex is a
                // member, so its place in the list outlasts this call.
                if (attempt >= 2) {
                    const int index = m_candIndex;
                    if (!ports.empty() && static_cast<size_t>(index) + 1 < ports.size()) {
                        port = static_cast<uint16_t>(ports[static_cast<size_t>(index)]);
                        m_candIndex = index + 1;
                        attempt = 0;
                    }
                }
                break;
            }
            LoginReplyInfo info;
            if (!IsLoginReplyHeader(buffer, static_cast<size_t>(n)) ||
                !ParseLoginReply(buffer, static_cast<size_t>(n), &info)) {
                WriteLog(GetLogWriter(), 3, "CIDirLogin::DoLogin datagram of %d bytes is no login reply", n);
                ++others;
                continue;
            }
            std::string nextAddr;
            uint16_t nextPort = 0;
            const int r = AnalyLoginReply(info, addr, port, peer, &nextAddr, &nextPort);
            // Every answer but a redirect is final, a refusal included: no further attempt is made
            // in this call.
            if (r != kRedirect) {
                WriteLog(GetLogWriter(), 2, "CIDirLogin::DoLogin user %s at %s:%u status %u", user.c_str(),
                         addr.c_str(), static_cast<unsigned>(port), static_cast<unsigned>(info.status));
                return r;
            }
            WriteLog(GetLogWriter(), 2, "CIDirLogin::DoLogin user %s redirected from %s:%u to %s:%u", user.c_str(),
                     addr.c_str(), static_cast<unsigned>(port), nextAddr.c_str(), static_cast<unsigned>(nextPort));
            addr = nextAddr;
            port = nextPort;
            break;
        }
    }
    return m;
}

// Turns a reply status into a host message and stores what came with it. Success keeps the address
// that was really used, not one from the reply. m_bLogin is left to LoginProcess, which sets it
// once this has returned, so readers that see the flag find the session stored.
int CIDirLogin::AnalyLoginReply(const LoginReplyInfo& info, const std::string& usedAddr, uint16_t usedPort,
                                const sockaddr_in& usedPeer, std::string* nextAddr, uint16_t* nextPort) {
    switch (info.status) {
    case 0: {
        std::string session;
        {
            // One lock for all of it, so a reader never gets the new session with the old server's
            // address.
            CAutoLock lock(&m_lock);
            CopyText(m_svrAddr, sizeof m_svrAddr, usedAddr.c_str());
            m_svrPort = usedPort;
            m_svrPeer = usedPeer;
            CopyText(m_session, sizeof m_session, info.session);
            session = m_session;
            if (info.extended) m_gateway = info.gateway;
        }
        // Only version 2 is written here; otherwise the value from an earlier redirect or login
        // stays.
        if (GetRecordServerVersion(info.server) == 2) m_svrVersion = 2;
        // A reply without the extended part leaves the earlier values in place.
        if (info.extended) {
            m_workMode = static_cast<int>(info.workMode);
            m_dispatch = static_cast<int>(info.dispatch);
            // Inverted: state 1 gives 0, and every other state gives 1.
            m_modifyPwd = info.passwordState == 1 ? 0 : 1;
        }
        VESSICK_SetDirSvr(usedAddr.c_str(), usedPort);
        VESSICK_SetSession(session.c_str());
        TALVANE_SetSession(session.c_str());
        return 0;
    }
    case 8: {
        std::string requested;
        {
            CAutoLock lock(&m_lock);
            requested = m_reqAddr;
        }
        std::vector<std::string> list;
        // The record is turned into a list of addresses with the requested one as a guide, and the
        // first becomes the next target.
        BuildSvrAddrCandidates(list, info.server, requested.c_str());
        char first[kAddrSize] = {};
        if (!list.empty()) CopyText(first, sizeof first, list.front().c_str());
        {
            CAutoLock lock(&m_lock);
            m_candidates = list;
            CopyText(m_session, sizeof m_session, info.session);
        }
        m_candIndex = 1;
        *nextAddr = first;
        *nextPort = GetRecordPort(info.server);
        // Decides the version argument of BuildLoginRequest for the next request.
        m_svrVersion = GetRecordServerVersion(info.server);
        return kRedirect;
    }
    // The one reply status that also ends the automatic login; after the others a worker that has
    // logged in before keeps trying.
    case 4:
        m_bRelogin = false;
        return 6;
    // Statuses are not message numbers: 1 and 2 become 3 and 4, because messages 1 and 2 already
    // stand for a failed login and a lost link.
    case 1: return 3;
    case 2: return 4;
    case 6: return 9;
    case 9: return 10;
    case 13: return 13;
    case 14: return 14;
    case 15: return 16;
    default: return GPS_LOGIN_FAILED;
    }
}

void CIDirLogin::AnalyRecvData(const uint8_t* data, size_t length, const sockaddr_in& from) {
    // The length test comes first, so the header fields are read only from a packet long enough to
    // hold them.
    if (length < kCmdHeaderSize || !CheckCmdHeaderLength(data, static_cast<uint32_t>(length)) ||
        GetCmdMain(data) != kLoginMain) {
        WriteLog(GetLogWriter(), 3, "CIDirLogin::AnalyRecvData malformed packet of %zu bytes dropped", length);
        return;
    }
    const uint16_t sub = GetCmdSub(data);
    // The flags change before the host hears of the packet, so a host that
    // reacts to the message already finds the session ended.
    switch (sub) {
    // Nothing to do: LoginProcess has already noted the arrival as a sign of life.
    case 5:
    case 25:
        break;
    // m_bRelogin stays set, so the worker logs in again by itself, at once if the last attempt is
    // more than kReloginMs ago and otherwise after the rest of that time.
    case 6:
        m_bLogin = false;
        Deliver(1);
        break;
    // Ends the session for good. The worker idles until it is stopped and then sends no logout, as
    // neither flag for it is set.
    case 7:
        m_bRelogin = false;
        m_bLogin = false;
        Answer(data, 8, from);
        Deliver(7);
        break;
    case 11:
        m_bRelogin = false;
        m_bLogin = false;
        // The callback runs before the answer goes out, so the answer waits until the host
        // returns.
        Deliver(8);
        Answer(data, 12, from);
        break;
    case 13:
        // The session goes on; only the device side is told of a change.
        GetDirDev()->OnDeviceChange(0);
        Answer(data, 14, from);
        break;
    case 15:
    case 17:
        m_bRelogin = false;
        m_bLogin = false;
        // m_bLogin is already false here, so this flag alone makes the worker send the logout when
        // it ends.
        m_bEndWithLogout = true;
        Deliver(sub == 15 ? 11 : 12);
        // The answer's number is one above the request's: 15 gets 16 and 17 gets 18.
        Answer(data, static_cast<uint16_t>(sub + 1), from);
        break;
    case 23:
        m_bRelogin = false;
        m_bLogin = false;
        Answer(data, 24, from);
        Deliver(15);
        break;
    default:
        DebugTrace("CIDirLogin::AnalyRecvData unkown Packet:%d", static_cast<int>(sub));
        break;
    }
}

std::string CIDirLogin::GetSvrAddr() {
    // The result is built before the lock is released, so the worker can't rewrite the text
    // halfway through the copy.
    CAutoLock lock(&m_lock);
    return m_svrAddr;
}

uint16_t CIDirLogin::GetSvrPort() {
    CAutoLock lock(&m_lock);
    return m_svrPort;
}

std::string CIDirLogin::GetSession() {
    CAutoLock lock(&m_lock);
    return m_session;
}

// Gives address, port and session from under one lock, so they belong together. Without a login it
// returns 1 and leaves the outputs untouched; texts too long for the caller's buffers are cut.
int CIDirLogin::GetDirSvr(char* address, int addressSize, uint16_t* port, char* session, int sessionSize) {
    if (!address || !port || !session || addressSize <= 0 || sessionSize <= 0 || !m_bLogin) return 1;
    CAutoLock lock(&m_lock);
    CopyText(address, static_cast<size_t>(addressSize), m_svrAddr);
    *port = m_svrPort;
    CopyText(session, static_cast<size_t>(sessionSize), m_session);
    return 0;
}

// Sets the server by hand and marks the library as logged in without sending a request or starting
// the worker. The session text stays as it was.
int CIDirLogin::SetUserSvrInfo(const char* address, uint16_t port) {
    char text[kAddrSize] = {};
    CopyText(text, sizeof text, address);
    // Resolved before the lock is taken, so a slow name lookup doesn't hold up the readers.
    const sockaddr_in peer = ResolvePeer(text, port);
    {
        CAutoLock lock(&m_lock);
        std::memcpy(m_svrAddr, text, sizeof m_svrAddr);
        m_svrPort = port;
        m_svrPeer = peer;
    }
    m_bLogin = true;
    return 0;
}

// Needs no login: logging out does not clear the text, so it may be that of an earlier session.
int CIDirLogin::CopySession(char* session, int size) {
    if (!session || size <= 0) return 1;
    CAutoLock lock(&m_lock);
    CopyText(session, static_cast<size_t>(size), m_session);
    return 0;
}

// Uses the gateway record of the last extended login reply. The record is copied so that the list
// is built without the lock. An empty list gives an empty address and still returns 0.
int CIDirLogin::GetGWaySvrAddr(char* address, int size, uint16_t* port) {
    if (!address || !port || size <= 0) return 1;
    MediaServerRecord gateway;
    std::string requested;
    {
        CAutoLock lock(&m_lock);
        gateway = m_gateway;
        requested = m_reqAddr;
    }
    std::vector<std::string> list;
    BuildSvrAddrCandidates(list, gateway, requested.c_str());
    address[0] = 0;
    if (!list.empty()) CopyText(address, static_cast<size_t>(size), list.front().c_str());
    *port = GetRecordSecondPort(gateway);
    return 0;
}

// Asks a server about an account over TCP without touching the session or the stored request. A
// failed request returns 1, the same value as a server status of 1.
int CIDirLogin::CheckLogin(const char* user, const char* password, const char* address, uint16_t port) {
    uint8_t body[420] = {};
    std::memcpy(body, kLoginVersionText, sizeof kLoginVersionText);
    if (user) {
        // At most 31 characters, filling bytes 96 to 126, so byte 127 stays zero before the digest
        // at 128.
        for (size_t i = 0; i < 31 && user[i]; ++i) body[96 + i] = static_cast<uint8_t>(user[i]);
    }
    // The digest of the text as given: an empty password has one too.
    char digest[33] = {};
    Md5Encrypt(password ? password : "", digest, sizeof digest);
    std::memcpy(body + 128, digest, 32);
    WriteLE32(body + 384, 1);
    // Follows the server version learned by the last login or redirect, whichever server is asked
    // now.
    WriteLE32(body + 388, m_svrVersion == 2 ? 1u : 0u);
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    if (TcpRequestByName("", 1, 19, body, sizeof body, 20, &status, &reply, &replyLength, address, port) != 0)
        return 1;
    // The request hands over the reply buffer; only the status is wanted, so it is freed unread.
    std::free(reply);
    return status;
}

int CIDirLogin::CheckOnline(const char* text, const char* address, uint16_t port) {
    uint8_t body[40] = {};
    if (text) {
        // The 40th byte stays zero, so the text always ends inside the field.
        for (size_t i = 0; i < 39 && text[i]; ++i) body[i] = static_cast<uint8_t>(text[i]);
    }
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    if (TcpRequestByName("", 1, 21, body, sizeof body, 22, &status, &reply, &replyLength, address, port) != 0)
        return 1;
    std::free(reply);
    return status;
}

// Sends one UDP request with the device id in the first 32 bytes and the value after it. On a
// failure, an error status or a short answer, *result keeps what the caller put there, so the
// return value has to be checked first.
int CIDirLogin::FreePresetGet(const char* deviceIdno, int value, const char* address, uint16_t port, int* result) {
    uint8_t body[36] = {};
    if (deviceIdno) {
        for (size_t i = 0; i < 31 && deviceIdno[i]; ++i) body[i] = static_cast<uint8_t>(deviceIdno[i]);
    }
    WriteLE32(body + 32, static_cast<uint32_t>(value));
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    if (UdpRequestByName("", 2, 48, NextSequence(), body, sizeof body, 49, &status, &reply, &replyLength, address,
                         port) != 0)
        return 1;
    // The value is read only when the answer carries it.
    if (status == 0 && result && reply && replyLength >= 4) *result = static_cast<int>(ReadLE32(reply));
    std::free(reply);
    return status;
}
