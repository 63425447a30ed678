// Simulated directory server, command side: management commands over UDP
// and TCP on one port of 127.0.0.1 (as the real server takes both on its
// port), answered per (main, sub) as the test's rules say. Every datagram is
// recorded with the tick of its arrival, read from the test's clock.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimNet.h"

namespace sim {

// The answer to a command.
struct CmdRule {
    int answerSub = -1;            // -1: the request's sub + 1
    int answerMain = -1;           // -1: the request's main
    std::vector<int> statuses{0};  // one per request in turn, the last repeats; -1 stays silent
    size_t bodyLength = 0;         // answer body: bytes 0, 1, 2 ... of this length
    bool twice = false;            // the answer goes out twice
    int seqDelta = 0;              // answer sequence = request's + seqDelta
    Sender from = Sender::Self;
};

struct CmdDatagram {
    Cmd head;
    Bytes body;
    Bytes raw;
    uint32_t tick = 0;
};

class CmdServer {
public:
    // clock gives the tick a datagram is recorded with (0 without one).
    explicit CmdServer(std::function<uint32_t()> clock = nullptr);
    ~CmdServer();
    CmdServer(const CmdServer&) = delete;
    CmdServer& operator=(const CmdServer&) = delete;

    bool ok() const { return m_udp >= 0 && m_tcp >= 0; }
    uint16_t port() const { return m_port; }

    // A rule for requests with main and sub; requests without one are
    // recorded and not answered.
    void SetRule(uint8_t main, uint16_t sub, const CmdRule& rule);
    // The TCP answer to main, sub: a one-block reply with this status and a
    // body of bodyLength counting bytes (status -1: close without a word, -2:
    // hold the connection silently until the client closes it).
    void SetTcpRule(uint8_t main, uint16_t sub, int status, size_t bodyLength, int answerSub = -1);
    // Sends raw bytes to the client that sent last, from the server's port.
    bool SendToClient(const Bytes& raw, Sender from = Sender::Self);

    std::vector<CmdDatagram> Datagrams();
    std::vector<CmdDatagram> Datagrams(uint8_t main, uint16_t sub);
    std::vector<Request> TcpRequests();
    // Waits (real time, bounded) until n datagrams of main, sub came.
    bool WaitDatagrams(uint8_t main, uint16_t sub, size_t n, int timeoutMs);
    bool WaitTcpRequests(size_t n, int timeoutMs);
    void Stop();

    // The answer body of a rule: bytes counting 0, 1, 2 ...
    static Bytes CountingBody(size_t length);

private:
    void UdpLoop();
    void TcpLoop();
    bool Send(Sender from, const Bytes& b, const sockaddr_in& to);

    int m_udp = -1, m_tcp = -1, m_second = -1;
    uint16_t m_port = 0;
    std::function<uint32_t()> m_clock;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::map<std::pair<uint8_t, uint16_t>, CmdRule> m_rules;
    std::map<std::pair<uint8_t, uint16_t>, size_t> m_seen;
    struct TcpRule {
        int status;
        size_t bodyLength;
        int answerSub;
    };
    std::map<std::pair<uint8_t, uint16_t>, TcpRule> m_tcpRules;
    std::vector<CmdDatagram> m_dgrams;
    std::vector<Request> m_tcpReqs;
    bool m_haveClient = false;
    sockaddr_in m_client{};
    std::thread m_udpThread, m_tcpThread;
};

}  // namespace sim
