/*
 * Answers framed requests over UDP and TCP, plus HTTP on the TCP port, with whatever the installed
 * scripts return. One thread handles datagrams in turn; another accepts TCP connections and gives
 * each its own thread, which peeks at the first byte to choose between HTTP and a framed request.
 * Requests are recorded before their script runs, so a caller that sees an answer can already read
 * the request back. Scripts, clock and recordings are shared under m_lock, while m_stop ends the
 * waits.
 */
#include "tools/sim/SimDirServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "tools/sim/SimNet.h"

namespace sim {

// 16 MiB, or 16777216 bytes. A TCP request announcing a larger total is still recorded and
// answered, but only its header is read.
static constexpr uint32_t kMaxRequest = 16u * 1024 * 1024;

// The port fields have no initializers of their own, so what the bind helpers store through the
// pointers while m_udp and m_tcp are set up stays in place.
DirServer::DirServer(uint16_t tcpPort)
    : m_udp(BindLoopback(SOCK_DGRAM, &m_udpPort)),
      m_tcp(tcpPort ? ListenLoopbackAt(tcpPort) : ListenLoopback(&m_tcpPort)),
      m_stop(false),
      m_tcpConns(0) {
    if (tcpPort) m_tcpPort = tcpPort;
    m_udpScript = [](const Request&) { return UdpAction{}; };
    m_tcpScript = [](const Request&) { return TcpAction{}; };
    m_httpScript = [](const HttpRequest&) {
        TcpAction a;
        a.bytes = HttpAnswer("HTTP/1.1 200 OK", "");
        return a;
    };
    m_clock = &SteadyMs;
    // The threads start last because they read the scripts and the clock set above. A socket that
    // failed to open gets no thread.
    if (m_udp >= 0) m_udpThread = std::thread(&DirServer::UdpLoop, this);
    if (m_tcp >= 0) m_tcpThread = std::thread(&DirServer::TcpLoop, this);
}

DirServer::~DirServer() { Stop(); }

// Joins before closing, so no loop polls a closed descriptor. The accept thread must end before
// m_conns is walked, since it appends to that vector; after that no lock is needed. A second call
// finds nothing joinable and both descriptors at -1, so the destructor may follow an explicit
// Stop.
void DirServer::Stop() {
    m_stop = true;
    if (m_udpThread.joinable()) m_udpThread.join();
    if (m_tcpThread.joinable()) m_tcpThread.join();
    for (auto& t : m_conns)
        if (t.joinable()) t.join();
    m_conns.clear();
    if (m_udp >= 0) close(m_udp);
    if (m_tcp >= 0) close(m_tcp);
    m_udp = m_tcp = -1;
}

void DirServer::SetUdpScript(UdpScript s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_udpScript = std::move(s);
}
// Each connection copies the script once, before reading its request, so a new one affects only
// connections that have not got that far.
void DirServer::SetTcpScript(TcpScript s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_tcpScript = std::move(s);
}
void DirServer::SetHttpScript(HttpScript s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_httpScript = std::move(s);
}
std::vector<HttpRequest> DirServer::HttpRequests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_httpReqs;
}
std::vector<Request> DirServer::UdpRequests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_udpReqs;
}
std::vector<Request> DirServer::TcpRequests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_tcpReqs;
}
std::vector<ClientFrame> DirServer::TcpClientFrames() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_tcpFrames;
}
// Connections copy the clock together with the TCP script; one already being served keeps stamping
// frames with the old clock.
void DirServer::SetClock(SimClock clock) {
    std::lock_guard<std::mutex> g(m_lock);
    m_clock = std::move(clock);
}

void DirServer::UdpLoop() {
    uint8_t buf[65536];
    while (!m_stop) {
        pollfd pf{m_udp, POLLIN, 0};
        // The 20 ms limit lets the loop notice m_stop when no datagram comes.
        if (poll(&pf, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        ssize_t n = recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n <= 0) continue;
        Request req;
        req.raw.assign(buf, buf + n);
        // A datagram without a decodable header keeps an empty body, yet it is still recorded and
        // passed to the script with its raw bytes.
        if (DecodeCmd(buf, static_cast<size_t>(n), &req.head)) req.body.assign(buf + kCmdBytes, buf + n);
        UdpScript script;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_udpReqs.push_back(req);
            script = m_udpScript;
        }
        // The script runs on a copy outside the lock, so it may call the server's own getters and
        // setters without deadlock.
        UdpAction a = script(req);
        // The delay holds up the whole UDP side: later datagrams wait in the socket until this
        // answer is done. It applies before a drop too.
        if (a.delayMs > 0) SleepMs(a.delayMs);
        if (a.drop) continue;
        Bytes out;
        if (a.useRaw) {
            out = a.raw;
        } else {
            Cmd c;
            c.seq = req.head.seq;
            c.status = a.status;
            c.main = a.mainOverride >= 0 ? static_cast<uint8_t>(a.mainOverride) : req.head.main;
            // With subDelta 1 a request with sub 5 is answered with sub 6; the cast wraps 65535 to
            // 0.
            c.sub = static_cast<uint16_t>(req.head.sub + a.subDelta);
            out = EncodeCmdPacket(c, a.body);
            if (a.totalOverride >= 0) {
                const uint32_t t = static_cast<uint32_t>(a.totalOverride);
                // Overwrites header bytes 8 to 11, low byte first: 468 (0x1D4) becomes D4 01 00
                // 00. The real packet size does not change.
                for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(t >> (8 * i));
            }
        }
        // Applied last, so it also cuts raw answers and leaves an overridden total in place. A
        // value at or above the size changes nothing.
        if (a.truncateTo >= 0 && static_cast<size_t>(a.truncateTo) < out.size()) out.resize(static_cast<size_t>(a.truncateTo));
        if (!a.firstFromOtherAddress.empty())
            SendFromOtherAddress(m_udp, a.firstFromOtherAddress.data(), a.firstFromOtherAddress.size(), from);
        SendDatagram(a.from, m_udp, -1, out.data(), out.size(), from);
    }
}

void DirServer::TcpLoop() {
    while (!m_stop) {
        int fd = AcceptWithin(m_tcp, 20);
        if (fd < 0) continue;
        // Numbers start at 1, and the counter doubles as the result of TcpConnections.
        const int connection = ++m_tcpConns;
        std::lock_guard<std::mutex> g(m_lock);
        m_conns.emplace_back(&DirServer::Serve, this, fd, connection);
    }
}

bool ReadRequest(int fd, uint32_t maxTotal, const std::atomic<bool>* stop, Request* req) {
    uint8_t head[kCmdBytes];
    if (ReadSome(fd, head, kCmdBytes, 5000, stop) != kCmdBytes) return false;
    req->raw.assign(head, head + kCmdBytes);
    DecodeCmd(head, kCmdBytes, &req->head);
    // A total outside this range leaves the body empty and any following bytes unread in the
    // socket; the result is still true.
    if (req->head.total > kCmdBytes && req->head.total <= maxTotal) {
        req->body.resize(req->head.total - kCmdBytes);
        // The second resize trims the body to what arrived, so a client that stops early yields a
        // short body, not a failure.
        req->body.resize(ReadSome(fd, req->body.data(), req->body.size(), 5000, stop));
        req->raw.insert(req->raw.end(), req->body.begin(), req->body.end());
    }
    return true;
}

// Plays the action on the connection: the reply (in pieces, cut short when
// it says so), then silence until the client closes or the server stops.
// What the client sends meanwhile goes to onBytes.
static void PlayAction(int fd, const TcpAction& a, const std::atomic<bool>& stop,
                       const std::function<void(const uint8_t*, size_t)>& onBytes) {
    if (a.kind == TcpAction::Reply) {
        // For a 100-byte reply with closeAfter 30, limit is 30. If the pieces end at 15, WriteAll
        // sends the other 15.
        size_t limit = std::min(a.closeAfter, a.bytes.size());
        size_t pos = WritePieces(fd, a.bytes.data(), limit, a.pieces, a.pieceDelayMs, &stop);
        if (pos < limit && !stop) WriteAll(fd, a.bytes.data() + pos, limit - pos);
        // Any closeAfter other than SIZE_MAX ends the connection here, even one larger than the
        // reply. The caller closes the descriptor.
        if (a.closeAfter != SIZE_MAX) return;
    }
    if (a.kind == TcpAction::Close) return;
    uint8_t sink[4096];
    while (!stop) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 20) <= 0) continue;
        ssize_t k = recv(fd, sink, sizeof sink, 0);
        if (k <= 0) break;
        if (onBytes) onBytes(sink, static_cast<size_t>(k));
    }
}

void DirServer::ServeHttp(int fd) {
    HttpScript script;
    {
        std::lock_guard<std::mutex> g(m_lock);
        script = m_httpScript;
    }
    HttpRequest req;
    if (ReadHttpRequest(fd, 5000, &m_stop, &req)) {
        std::lock_guard<std::mutex> g(m_lock);
        m_httpReqs.push_back(req);
    }
    // The script is called even when no request could be read, and then sees whatever req holds.
    // Later bytes from the client are discarded.
    PlayAction(fd, script(req), m_stop, nullptr);
    close(fd);
}

void DirServer::Serve(int fd, int connection) {
    // 'G' or 'P' first: an HTTP request ("#" requests start with '#').
    for (int waited = 0; waited < 5000 && !m_stop; waited += 20) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 20) <= 0) continue;
        uint8_t first = 0;
        // MSG_PEEK leaves the byte in the socket, so the chosen reader still gets the request from
        // its start.
        if (recv(fd, &first, 1, MSG_PEEK) == 1 && (first == 'G' || first == 'P')) {
            ServeHttp(fd);
            return;
        }
        break;
    }
    TcpScript script;
    SimClock clock;
    {
        std::lock_guard<std::mutex> g(m_lock);
        script = m_tcpScript;
        clock = m_clock;
    }
    Request req;
    if (ReadRequest(fd, kMaxRequest, &m_stop, &req)) {
        std::lock_guard<std::mutex> g(m_lock);
        m_tcpReqs.push_back(req);
    }
    // Keep the connection open after the reply until the client closes it
    // or the server stops, collecting the frames it sends (keep-alives of a
    // query link).
    Bytes in;
    size_t stray = 0;
    PlayAction(fd, script(req), m_stop, [&](const uint8_t* p, size_t n) {
        in.insert(in.end(), p, p + n);
        std::vector<ClientFrame> got;
        CutClientFrames(in, connection, clock(), 1024 * 1024, &got, &stray);
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& f : got) m_tcpFrames.push_back(std::move(f));
    });
    close(fd);
}

}  // namespace sim
