/*
 * Plays the login side of the directory server over UDP on loopback. One thread runs Loop, which
 * polls the server's own socket and a second one, and passes each datagram to Handle; that records
 * it, chooses the answers under m_lock and sends them after the lock is released. Tests steer the
 * answers through the setters and queues from their own threads and follow the traffic through the
 * records and WaitCount. Restart and MoveToNewPort join the thread before they replace the socket,
 * since Loop reads the descriptor without a lock.
 */
#include "tools/sim/SimDirLogin.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "tools/sim/SimNet.h"

namespace sim {

namespace {
std::string Field(const uint8_t* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A text shorter than the field ends with a zero; a longer one fills the
// field without one, as a server copying into a fixed field does.
void PutField(Bytes& b, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

int BindPort(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // No SO_REUSEADDR: UDP has no TIME_WAIT to wait out, and with it the
    // port could be shared with a client socket that carries it too.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

// Below 48 bytes out stays untouched; from 48 to 467 it gets the defaults with wellFormed false;
// from 468 on the fields are read and the result is true, even when wellFormed is false.
bool DecodeLoginRequest(const uint8_t* p, size_t n, LoginRequest* out) {
    LoginRequest r;
    Cmd c;
    if (!DecodeCmd(p, n, &c)) return false;
    r.wellFormed = n == 468 && c.total == 468 && c.main == 1 && c.sub == 1 && c.magic == '#' && c.mark == 8;
    if (n < 468) {
        *out = r;
        return false;
    }
    r.version = Field(p + 48, 64);
    r.company = Field(p + 112, 32);
    r.user = Field(p + 144, 32);
    r.password = Field(p + 176, 256);
    r.option = GetU32(p + 432);
    r.version2 = GetU32(p + 436);
    r.constant = GetU32(p + 440);
    r.tailZero = true;
    for (size_t i = 444; i < 468; ++i) r.tailZero = r.tailZero && p[i] == 0;
    *out = r;
    return true;
}

Bytes EncodeLoginReply(const Cmd& request, const LoginReply& r) {
    Bytes body;
    PutU32(body, 0);                           // 48: not read
    // The body holds up to 40 characters of the session, the header below only the first 32.
    PutField(body, r.session, 40);             // 52
    // 48 + 4 + 40 = 92, and 204 bytes more end the plain reply at 296.
    Bytes rec = EncodeAddrRecord(r.server);    // 92
    body.insert(body.end(), rec.begin(), rec.end());
    if (r.extended) {
        Bytes gw = EncodeAddrRecord(r.ext.gateway);  // 296
        body.insert(body.end(), gw.begin(), gw.end());
        PutU32(body, r.ext.workMode);          // 500
        PutU32(body, r.ext.dispatch);          // 504
        body.push_back(r.ext.passwordState);   // 508
        body.resize(540 - 48, 0);              // 509..539
    }
    Cmd c;
    c.seq = request.seq;
    c.status = r.status;
    c.main = 1;
    c.sub = 2;
    c.session = r.session.substr(0, 32);
    return EncodeCmdPacket(c, body);
}

DirLoginServer::DirLoginServer() {
    m_fd = BindLoopback(SOCK_DGRAM, &m_port);
    uint16_t other = 0;
    m_foreign = BindLoopback(SOCK_DGRAM, &other);
    if (m_fd >= 0) m_thread = std::thread(&DirLoginServer::Loop, this);
}

DirLoginServer::~DirLoginServer() {
    Stop();
    // Closed only here, after Stop has joined the thread that polls it, so it keeps its port over
    // a restart.
    if (m_foreign >= 0) close(m_foreign);
}

void DirLoginServer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool DirLoginServer::Restart() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    // Binds the old port again, so that clients find the server where it was; the call fails when
    // someone else has taken the port meanwhile.
    m_fd = BindPort(m_port);
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Keep-alives of the old sessions now get no answer. Accounts, queued replies and the
        // records stay.
        m_sessions.clear();
        ++m_generation;
    }
    // Has to be cleared before the thread starts, or Loop would end at once.
    m_stop = false;
    if (m_fd < 0) return false;
    m_thread = std::thread(&DirLoginServer::Loop, this);
    return true;
}

// Unlike Restart this keeps the sessions, so a client that finds the new port can go on with its
// old one.
bool DirLoginServer::MoveToNewPort() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = BindLoopback(SOCK_DGRAM, &m_port);
    m_stop = false;
    if (m_fd < 0) return false;
    m_thread = std::thread(&DirLoginServer::Loop, this);
    return true;
}

void DirLoginServer::AddAccount(const std::string& company, const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> g(m_lock);
    m_accounts.push_back({company, user, password});
}

void DirLoginServer::SetRejectStatus(uint8_t status) {
    std::lock_guard<std::mutex> g(m_lock);
    // Used for logins that match no account; 0 here accepts everyone.
    m_reject = status;
}

// Queued replies are used up one per login, in order, and go before the account check. Status 0
// accepts the login whatever its password and gives it a session.
void DirLoginServer::PushStatus(uint8_t status) {
    std::lock_guard<std::mutex> g(m_lock);
    LoginReply r;
    r.status = status;
    m_scripted.push_back(r);
}

void DirLoginServer::PushRedirect(const std::string& address, uint16_t port, const std::string& session) {
    std::lock_guard<std::mutex> g(m_lock);
    LoginReply r;
    // Handle treats 8 apart: the session goes out as given and is not added to m_sessions, and the
    // record's version is left alone.
    r.status = 8;
    r.session = session;
    r.server.client1 = address;
    r.server.port = port;
    m_scripted.push_back(r);
}

// All queued packets go out together in front of the next login reply, whatever that reply's
// status.
void DirLoginServer::PushRawBeforeReply(const Bytes& raw, Sender from) {
    std::lock_guard<std::mutex> g(m_lock);
    m_rawBefore.push_back({raw, from});
}

void DirLoginServer::SetReplyFrom(Sender from) {
    std::lock_guard<std::mutex> g(m_lock);
    m_replyFrom = from;
}

// Serves one accepted login; after that names are generated again.
void DirLoginServer::SetNextSession(const std::string& session) {
    std::lock_guard<std::mutex> g(m_lock);
    m_nextSession = session;
}

void DirLoginServer::SetServerVersion(uint16_t version) {
    std::lock_guard<std::mutex> g(m_lock);
    m_version = version;
}

void DirLoginServer::SetExtension(bool on, const LoginExtension& ext) {
    std::lock_guard<std::mutex> g(m_lock);
    m_extended = on;
    m_ext = ext;
}

void DirLoginServer::SetSilentLogins(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_silentLogins = on;
}

void DirLoginServer::SetSilentKeepAlive(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_silentKeepAlive = on;
}

bool DirLoginServer::SendTo(Sender from, const Bytes& b, const sockaddr_in& to) {
    return SendDatagram(from, m_fd, m_foreign, b.data(), b.size(), to);
}

bool DirLoginServer::Push(uint16_t sub, Sender from, uint16_t seq, uint8_t status) {
    sockaddr_in to;
    Cmd c;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // There is a client only after an accepted login; a later one replaces it. Restart leaves
        // it in place, so pushes still carry the last session.
        if (!m_haveClient) return false;
        to = m_client;
        c.session = m_lastSession.substr(0, 32);
    }
    c.seq = seq;
    c.status = status;
    c.main = 1;
    c.sub = sub;
    c.total = 48;
    return SendTo(from, EncodeCmd(c), to);
}

bool DirLoginServer::PushRaw(const Bytes& raw) {
    sockaddr_in to;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_haveClient) return false;
        to = m_client;
    }
    return SendTo(Sender::Self, raw, to);
}

void DirLoginServer::Loop() {
    uint8_t buf[2048];
    while (!m_stop) {
        pollfd pf[2] = {{m_fd, POLLIN, 0}, {m_foreign, POLLIN, 0}};
        // Without the second socket only one entry is polled and the other's revents stays 0,
        // which the loop below skips.
        if (poll(pf, m_foreign >= 0 ? 2 : 1, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(pf[i].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(pf[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) Handle(buf, static_cast<size_t>(n), from, i == 1);
        }
    }
}

void DirLoginServer::Handle(const uint8_t* p, size_t n, const sockaddr_in& from, bool atOtherPort) {
    Received rec;
    rec.atOtherPort = atOtherPort;
    rec.raw.assign(p, p + n);
    rec.fromPort = ntohs(from.sin_port);
    rec.fromAddr = from.sin_addr.s_addr;
    // Fewer than 48 bytes: neither recorded nor answered.
    if (!DecodeCmd(p, n, &rec.head)) return;
    const Cmd head = rec.head;

    std::vector<std::pair<Bytes, Sender>> out;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_recv.push_back(rec);
        if (atOtherPort) {
            // Answers to packets pushed from the second socket: recorded only.
        } else if (head.main == 1 && head.sub == 1) {
            if (!m_silentLogins) {
                LoginRequest req;
                // The result is not needed: a cut request leaves the texts empty and goes through
                // the account check like any other.
                DecodeLoginRequest(p, n, &req);
                LoginReply reply;
                if (!m_scripted.empty()) {
                    reply = m_scripted.front();
                    m_scripted.pop_front();
                } else {
                    reply.status = m_reject;
                    for (const Account& a : m_accounts)
                        if (a.company == req.company && a.user == req.user && a.password == req.password)
                            reply.status = 0;
                }
                if (reply.status == 0) {
                    if (!m_nextSession.empty()) {
                        reply.session = m_nextSession;
                        m_nextSession.clear();
                    } else {
                        // Generation 2 with m_made going from 4 to 5 gives G2S5. Restart raises
                        // the generation, so names from before and after it differ.
                        reply.session = "G" + std::to_string(m_generation) + "S" + std::to_string(++m_made);
                    }
                    m_sessions.push_back(reply.session);
                    m_lastSession = reply.session;
                    m_client = from;
                    m_haveClient = true;
                    reply.extended = m_extended;
                    reply.ext = m_ext;
                    reply.server.client1 = "127.0.0.1";
                    reply.server.port = m_port;
                }
                if (reply.status != 8) reply.server.version = m_version;
                while (!m_rawBefore.empty()) {
                    out.push_back(m_rawBefore.front());
                    m_rawBefore.pop_front();
                }
                out.push_back({EncodeLoginReply(head, reply), m_replyFrom});
            }
        } else if (head.main == 1 && head.sub == 5) {
            bool known = false;
            // The header carries 32 characters at most, so a session of 36 is known by its first
            // 32.
            for (const std::string& s : m_sessions) known = known || s.substr(0, 32) == head.session;
            if (known && !m_silentKeepAlive) {
                Cmd c = head;
                // The answer is the request's header without its body, hence the total of 48.
                c.total = 48;
                out.push_back({EncodeCmd(c), Sender::Self});
            }
        }
        // Waiters wake once the datagram is recorded, which can be before its answer is sent.
        m_cv.notify_all();
    }
    for (const auto& [b, sender] : out) SendTo(sender, b, from);
}

std::vector<Received> DirLoginServer::All() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_recv;
}

std::vector<Received> DirLoginServer::WithSub(uint16_t sub) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<Received> v;
    for (const Received& r : m_recv)
        if (r.head.main == 1 && r.head.sub == sub) v.push_back(r);
    return v;
}

std::vector<LoginRequest> DirLoginServer::Logins() {
    std::vector<LoginRequest> v;
    for (const Received& r : WithSub(1)) {
        LoginRequest q;
        DecodeLoginRequest(r.raw.data(), r.raw.size(), &q);
        v.push_back(q);
    }
    return v;
}

size_t DirLoginServer::Count(uint16_t sub) { return WithSub(sub).size(); }

bool DirLoginServer::WaitCount(uint16_t sub, size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> g(m_lock);
    // Counts in place because Count() takes m_lock, which is held here.
    auto count = [&] {
        size_t k = 0;
        for (const Received& r : m_recv) k += r.head.main == 1 && r.head.sub == sub;
        return k;
    };
    // n counts from the server's creation, not from this call. On timeout the result is the
    // condition's value at that moment, so a datagram that came just in time still counts.
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return count() >= n; });
}

std::string DirLoginServer::LastSession() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lastSession;
}

std::vector<std::string> DirLoginServer::Sessions() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_sessions;
}

}  // namespace sim
