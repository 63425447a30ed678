// Simulated directory server: "#" requests over UDP and TCP on 127.0.0.1,
// and HTTP requests on the TCP port, answered as the test's script says.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimHttp.h"
#include "tools/sim/SimNet.h"

namespace sim {

struct Request {
    Cmd head;
    Bytes body;
    Bytes raw;  // the bytes as received
};

// Reads a "#" request from a stream socket: the header, then the body when
// the header's total is at most maxTotal. False when no whole header came
// within 5 s (or stop was set).
bool ReadRequest(int fd, uint32_t maxTotal, const std::atomic<bool>* stop, Request* req);

struct UdpAction {
    bool drop = false;          // no answer
    int delayMs = 0;
    uint8_t status = 0;
    Bytes body;
    int subDelta = 1;           // answer sub = request sub + subDelta
    int mainOverride = -1;
    int64_t totalOverride = -1; // header total length field
    int truncateTo = -1;        // send only this many bytes of the answer
    bool useRaw = false;        // send raw as it is
    Bytes raw;
    Bytes firstFromOtherAddress;    // when not empty: sent first, from 127.0.0.2
    Sender from = Sender::Self;     // where the answer leaves from
};
using UdpScript = std::function<UdpAction(const Request&)>;

struct TcpAction {
    enum Kind { Reply, Silent, Close } kind = Reply;
    Bytes bytes;                // the reply as written
    std::vector<size_t> pieces; // sizes of successive writes; the rest goes in one
    int pieceDelayMs = 0;
    size_t closeAfter = SIZE_MAX;  // close after writing this many bytes
};
using TcpScript = std::function<TcpAction(const Request&)>;
// A TCP connection whose first byte is 'G' or 'P' is read as HTTP.
using HttpScript = std::function<TcpAction(const HttpRequest&)>;

class DirServer {
public:
    // tcpPort 0: an ephemeral port; else the TCP side listens there (the
    // port a client logged in at over UDP).
    explicit DirServer(uint16_t tcpPort = 0);
    ~DirServer();
    DirServer(const DirServer&) = delete;
    DirServer& operator=(const DirServer&) = delete;

    bool ok() const { return m_udp >= 0 && m_tcp >= 0; }
    uint16_t udpPort() const { return m_udpPort; }
    uint16_t tcpPort() const { return m_tcpPort; }
    void SetUdpScript(UdpScript s);
    void SetTcpScript(TcpScript s);
    void SetHttpScript(HttpScript s);
    std::vector<HttpRequest> HttpRequests();
    std::vector<Request> UdpRequests();
    std::vector<Request> TcpRequests();
    // "@@@" frames the TCP clients sent after their request, stamped with
    // the clock (default: SteadyMs).
    std::vector<ClientFrame> TcpClientFrames();
    void SetClock(SimClock clock);
    int TcpConnections() const { return m_tcpConns; }
    void Stop();

private:
    void UdpLoop();
    void TcpLoop();
    void Serve(int fd, int connection);
    void ServeHttp(int fd);

    int m_udp, m_tcp;
    uint16_t m_udpPort, m_tcpPort;
    std::atomic<bool> m_stop;
    std::mutex m_lock;
    UdpScript m_udpScript;
    TcpScript m_tcpScript;
    HttpScript m_httpScript;
    std::vector<HttpRequest> m_httpReqs;
    std::vector<Request> m_udpReqs, m_tcpReqs;
    std::vector<ClientFrame> m_tcpFrames;
    SimClock m_clock;
    std::atomic<int> m_tcpConns;
    std::thread m_udpThread, m_tcpThread;
    std::vector<std::thread> m_conns;
};

}  // namespace sim
