/*
 * Plays a command server on loopback, over UDP and TCP on one port number, answering by rules that
 * a test sets. Two threads receive the traffic, record it and look up a rule by main and sub code;
 * the answer is built and sent after the lock is released. One mutex guards the rules, the records
 * and the last client address, while a condition variable wakes callers waiting for a given number
 * of arrivals. Rules should be in place before the client sends, because a request is matched
 * once, on arrival.
 */
#include "tools/sim/SimCmdServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tools/sim/SimNet.h"

namespace sim {

// The values wrap after 255, so byte 256 is 0 again. A receiver can check a body's content from
// the position alone.
Bytes CmdServer::CountingBody(size_t length) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

CmdServer::CmdServer(std::function<uint32_t()> clock) : m_clock(std::move(clock)) {
    // UDP and TCP on one port number: take a free UDP port and listen on the
    // same number, trying again when TCP has it in use.
    for (int attempt = 0; attempt < 50 && m_tcp < 0; ++attempt) {
        uint16_t port = 0;
        const int udp = BindLoopback(SOCK_DGRAM, &port);
        if (udp < 0) continue;
        uint16_t tcpPort = 0;
        const int tcp = BindIPv4(SOCK_STREAM, "127.0.0.1", port, &tcpPort);
        if (tcp >= 0 && listen(tcp, 16) == 0) {
            m_udp = udp;
            m_tcp = tcp;
            m_port = port;
            break;
        }
        if (tcp >= 0) close(tcp);
        close(udp);
    }
    m_second = BindLoopback(SOCK_DGRAM, nullptr);
    // The threads start last because their loops read the socket members without the lock.
    if (ok()) {
        m_udpThread = std::thread(&CmdServer::UdpLoop, this);
        m_tcpThread = std::thread(&CmdServer::TcpLoop, this);
    }
}

CmdServer::~CmdServer() { Stop(); }

// The threads are joined before the sockets close, so neither loop can poll a closed or reused
// descriptor. The joinable checks and the -1 marks make a second call harmless, as when the
// destructor follows an explicit Stop.
void CmdServer::Stop() {
    m_stop = true;
    if (m_udpThread.joinable()) m_udpThread.join();
    if (m_tcpThread.joinable()) m_tcpThread.join();
    for (int* fd : {&m_udp, &m_tcp, &m_second}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void CmdServer::SetRule(uint8_t main, uint16_t sub, const CmdRule& rule) {
    std::lock_guard<std::mutex> g(m_lock);
    m_rules[{main, sub}] = rule;
    // Setting a rule again restarts its status list from the first entry.
    m_seen[{main, sub}] = 0;
}

void CmdServer::SetTcpRule(uint8_t main, uint16_t sub, int status, size_t bodyLength, int answerSub) {
    std::lock_guard<std::mutex> g(m_lock);
    // A status of 0 or more is sent as the reply, -2 holds the connection open in silence, and
    // other negative values close it without a reply.
    m_tcpRules[{main, sub}] = TcpRule{status, bodyLength, answerSub};
}

std::vector<CmdDatagram> CmdServer::Datagrams() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_dgrams;
}

std::vector<CmdDatagram> CmdServer::Datagrams(uint8_t main, uint16_t sub) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<CmdDatagram> out;
    for (const auto& d : m_dgrams)
        if (d.head.main == main && d.head.sub == sub) out.push_back(d);
    return out;
}

std::vector<Request> CmdServer::TcpRequests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_tcpReqs;
}

// Counts the whole record, so datagrams that came before the call count too. On time-out the
// result is that of one last check.
bool CmdServer::WaitDatagrams(uint8_t main, uint16_t sub, size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        size_t k = 0;
        for (const auto& d : m_dgrams)
            if (d.head.main == main && d.head.sub == sub) ++k;
        return k >= n;
    });
}

bool CmdServer::WaitTcpRequests(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_tcpReqs.size() >= n; });
}

bool CmdServer::Send(Sender from, const Bytes& b, const sockaddr_in& to) {
    return SendDatagram(from, m_udp, m_second, b.data(), b.size(), to);
}

bool CmdServer::SendToClient(const Bytes& raw, Sender from) {
    sockaddr_in to{};
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The client is whoever sent the latest UDP datagram, so there is no one to send to until
        // one has arrived.
        if (!m_haveClient) return false;
        to = m_client;
    }
    return Send(from, raw, to);
}

void CmdServer::UdpLoop() {
    uint8_t buf[65536];
    while (!m_stop) {
        pollfd pf{m_udp, POLLIN, 0};
        // The short time-out lets the loop notice m_stop about every 20 ms while no traffic comes.
        if (poll(&pf, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        const ssize_t n = recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n <= 0) continue;
        CmdDatagram d;
        d.raw.assign(buf, buf + n);
        d.tick = m_clock ? m_clock() : 0;
        const bool isCmd = DecodeCmd(buf, static_cast<size_t>(n), &d.head);
        // A datagram that does not decode as a command is still recorded, with its raw bytes and
        // an empty body, but gets no answer.
        if (isCmd) d.body.assign(buf + kCmdBytes, buf + n);
        bool answer = false;
        CmdRule rule;
        int status = 0;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_dgrams.push_back(d);
            m_haveClient = true;
            m_client = from;
            auto it = m_rules.find({d.head.main, d.head.sub});
            if (isCmd && it != m_rules.end()) {
                rule = it->second;
                size_t& seen = m_seen[{d.head.main, d.head.sub}];
                // Each match takes the next status and the last one repeats: with {5, 0} the first
                // request gets 5 and later ones 0. An empty list means 0, and a negative entry
                // leaves that request unanswered.
                status = rule.statuses.empty() ? 0 : rule.statuses[std::min(seen, rule.statuses.size() - 1)];
                ++seen;
                answer = status >= 0;
            }
        }
        // Waiters are woken before the answer is decided, so unanswered datagrams count for them
        // as well.
        m_cv.notify_all();
        if (!answer) continue;
        Cmd c;
        // The cast keeps the sequence number in 16 bits, so 65535 with a delta of 1 becomes 0. A
        // non-zero delta gives a reply that does not match its request.
        c.seq = static_cast<uint16_t>(d.head.seq + rule.seqDelta);
        c.status = static_cast<uint8_t>(status);
        c.main = rule.answerMain >= 0 ? static_cast<uint8_t>(rule.answerMain) : d.head.main;
        // Unless the rule names another, the reply's sub code is the request's plus one.
        c.sub = rule.answerSub >= 0 ? static_cast<uint16_t>(rule.answerSub) : static_cast<uint16_t>(d.head.sub + 1);
        const Bytes out = EncodeCmdPacket(c, CountingBody(rule.bodyLength));
        Send(rule.from, out, from);
        if (rule.twice) Send(rule.from, out, from);
    }
}

void CmdServer::TcpLoop() {
    while (!m_stop) {
        // Connections are served one at a time; while one is held, later clients wait in the
        // listen queue.
        const int fd = AcceptWithin(m_tcp, 20);
        if (fd < 0) continue;
        Request req;
        const bool got = ReadRequest(fd, 1u << 20, &m_stop, &req);
        // With no matching rule, or a request that could not be read, status stays -1 and the
        // connection is just closed.
        TcpRule rule{-1, 0, -1};
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (got) m_tcpReqs.push_back(req);
            auto it = m_tcpRules.find({req.head.main, req.head.sub});
            if (got && it != m_tcpRules.end()) rule = it->second;
        }
        m_cv.notify_all();
        if (rule.status >= 0) {
            const uint16_t sub =
                rule.answerSub >= 0 ? static_cast<uint16_t>(rule.answerSub) : static_cast<uint16_t>(req.head.sub + 1);
            const Bytes out =
                BlockReply(req.head.main, sub, static_cast<uint8_t>(rule.status), 0, CountingBody(rule.bodyLength));
            WriteAll(fd, out.data(), out.size());
            // Let the client read before the close.
            pollfd pf{fd, POLLIN, 0};
            // Returns early once the client sends something or closes. It does not watch m_stop,
            // so Stop can be held up here for as long as 2 s.
            poll(&pf, 1, 2000);
        } else if (rule.status == -2) {
            // Silent: hold the connection until the client closes it.
            uint8_t sink[256];
            while (!m_stop) {
                pollfd pf{fd, POLLIN, 0};
                // Whatever the client sends is read and dropped; a recv result of 0 or less means
                // it closed or the connection failed.
                if (poll(&pf, 1, 20) > 0 && recv(fd, sink, sizeof sink, 0) <= 0) break;
            }
        }
        close(fd);
    }
}

}  // namespace sim
