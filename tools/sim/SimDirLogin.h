// Simulated directory server, login side: the UDP login channel on
// 127.0.0.1 with accounts, scripted reply statuses, redirects, silence,
// server pushes and a sink that records everything the client sent.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimNet.h"

namespace sim {

// The login request as the client sent it, read from its wire table.
struct LoginRequest {
    bool wellFormed = false;  // 468 bytes, total 468, main 1 sub 1
    std::string version;      // 64-byte field at 48
    std::string company;      // 32 at 112
    std::string user;         // 32 at 144
    std::string password;     // 256 at 176
    uint32_t option = 0;      // 432
    uint32_t version2 = 0;    // 436
    uint32_t constant = 0;    // 440
    bool tailZero = false;    // 444..467 all zero
};
bool DecodeLoginRequest(const uint8_t* p, size_t n, LoginRequest* out);

// The extended part of a login reply (540 bytes in all).
struct LoginExtension {
    AddrRecord gateway;
    uint32_t workMode = 0;
    uint32_t dispatch = 0;
    uint8_t passwordState = 0;
};

// One login reply: header status, session (40-byte field), the server's own
// address record, and the extension when present.
struct LoginReply {
    uint8_t status = 0;
    std::string session;
    AddrRecord server;
    bool extended = false;
    LoginExtension ext;
};
Bytes EncodeLoginReply(const Cmd& request, const LoginReply& r);

// What the server got: every datagram in order.
struct Received {
    Cmd head;
    Bytes raw;
    uint16_t fromPort = 0;
    uint32_t fromAddr = 0;      // network order
    bool atOtherPort = false;   // came to the server's second socket
};


class DirLoginServer {
public:
    DirLoginServer();
    ~DirLoginServer();
    DirLoginServer(const DirLoginServer&) = delete;
    DirLoginServer& operator=(const DirLoginServer&) = delete;

    bool ok() const { return m_fd >= 0; }
    uint16_t port() const { return m_port; }

    // An account the server knows; the password as it comes on the wire.
    void AddAccount(const std::string& company, const std::string& user, const std::string& password);
    // Status for a request whose account is unknown or wrong (default 1).
    void SetRejectStatus(uint8_t status);
    // Statuses for the next login replies, in order, whatever the account.
    void PushStatus(uint8_t status);
    // The next login reply is a redirect (status 8) to port at address,
    // carrying the given session.
    void PushRedirect(const std::string& address, uint16_t port, const std::string& session);
    // Raw datagrams sent before the next login reply.
    void PushRawBeforeReply(const Bytes& raw, Sender from = Sender::Self);
    // Where the login replies leave from (Self by default).
    void SetReplyFrom(Sender from);
    // Session text of the next success (else a new one is made up).
    void SetNextSession(const std::string& session);
    // Server version in the record of each reply.
    void SetServerVersion(uint16_t version);
    // Replies of 540 bytes with this extension (off by default).
    void SetExtension(bool on, const LoginExtension& ext = LoginExtension());
    // No reply to logins / to keep-alives while on.
    void SetSilentLogins(bool on);
    void SetSilentKeepAlive(bool on);

    // Closes the socket and binds the same port again, forgetting every
    // session it gave out: keep-alives of old sessions go unanswered.
    bool Restart();
    // Binds a new free port (a server that must share its port number with
    // a TCP listener tries again when the number is taken for TCP).
    bool MoveToNewPort();

    // A header-only packet main 1 with sub to the client that logged in
    // last, with the session it got.
    bool Push(uint16_t sub, Sender from = Sender::Self, uint16_t seq = 77, uint8_t status = 0);
    // Raw bytes to the last client.
    bool PushRaw(const Bytes& raw);

    std::vector<Received> All();
    std::vector<Received> WithSub(uint16_t sub);
    std::vector<LoginRequest> Logins();
    size_t Count(uint16_t sub);
    // Waits (real time, bounded) until Count(sub) >= n.
    bool WaitCount(uint16_t sub, size_t n, int timeoutMs);
    std::string LastSession();
    // Every session given out since the last start.
    std::vector<std::string> Sessions();
    void Stop();

private:
    void Loop();
    void Handle(const uint8_t* p, size_t n, const sockaddr_in& from, bool atOtherPort);
    bool SendTo(Sender from, const Bytes& b, const sockaddr_in& to);

    int m_fd = -1;
    int m_foreign = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable m_cv;
    struct Account {
        std::string company, user, password;
    };
    std::vector<Account> m_accounts;
    uint8_t m_reject = 1;
    std::deque<LoginReply> m_scripted;
    std::deque<std::pair<Bytes, Sender>> m_rawBefore;
    Sender m_replyFrom = Sender::Self;
    std::string m_nextSession;
    uint16_t m_version = 0;
    bool m_extended = false;
    LoginExtension m_ext;
    bool m_silentLogins = false, m_silentKeepAlive = false;
    std::vector<std::string> m_sessions;  // given out since the last start
    std::string m_lastSession;
    int m_generation = 1, m_made = 0;
    bool m_haveClient = false;
    sockaddr_in m_client{};
    std::vector<Received> m_recv;
};

}  // namespace sim
