// Scripted RTSP media server for the tests: answers OPTIONS, DESCRIBE,
// SETUP, PLAY, SET_PARAMETER and TEARDOWN on 127.0.0.1 and then streams
// interleaved RTP the way the platform's media server does: the stream head
// on channel 0 (payload type 99), audio (97) and user data (98) there too,
// video (96) on channel 2 with the 64-bit stamp in RTP bytes 4 to 11, sender
// reports on channel 3. Packetising is our own (RFC 6184 / RFC 7798 layouts).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct RtspSimScript {
    // Body of the DESCRIBE answer.
    std::string sdp =
        "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=sim\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
        "a=framerate:25\r\n";
    // Status of the answer to a method (default 200).
    std::map<std::string, int> status;
    // Connections that get those statuses (-1: every one); later ones get 200.
    int statusConnections = -1;
    // Each answer written one byte at a time.
    bool splitAnswers = false;
    std::string session = "5A6B7C";

    // Sent after the PLAY answer, and again after each SET_PARAMETER answer
    // (a refused one too).
    std::vector<uint8_t> head;          // stream head payload; empty: none
    std::vector<uint8_t> annexB;        // elementary stream, cut at its delimiters
    bool h265 = false;
    uint64_t stampStart = 1000000;      // microseconds
    uint64_t stampStep = 40000;
    uint16_t firstSeq = 65500;          // wraps within a few hundred packets
    size_t maxPayload = 1200;           // larger NALs go in fragments
    bool aggregateParams = false;       // parameter sets in STAP-A / AP
    int loseUnit = -1;                  // one packet of this access unit is never sent
    int audioEvery = 5;                 // one audio packet every N units (0: none)
    uint64_t audioLead = 500000;        // audio stamped this much after its video
    std::vector<uint8_t> userData;      // one user-data packet after unit userDataUnit
    int userDataUnit = 1;
    bool senderReport = true;           // one report after the first unit
};

class SimRtspServer {
public:
    explicit SimRtspServer(const RtspSimScript& script);
    ~SimRtspServer();
    SimRtspServer(const SimRtspServer&) = delete;
    SimRtspServer& operator=(const SimRtspServer&) = delete;

    uint16_t port() const { return m_port; }
    // Every request text received, in order.
    std::vector<std::string> Requests();
    // Interleaved packets the client sent (channel, bytes).
    std::vector<std::pair<int, std::vector<uint8_t>>> ClientPackets();
    // Access units sent so far (all passes).
    int UnitsSent() const { return m_unitsSent.load(); }
    int Connections() const { return m_connections.load(); }

private:
    void Run();
    void Serve(int fd);
    bool Answer(int fd, const std::string& text);
    bool HandleRequest(int fd, const std::string& request, bool* play);
    bool SendStream(int fd);

    RtspSimScript m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<std::pair<int, std::vector<uint8_t>>> m_clientPackets;
    std::atomic<int> m_unitsSent{0};
    std::atomic<int> m_connections{0};
    uint16_t m_seq = 0;
    uint64_t m_stamp = 0;
    uint16_t m_audioSeq = 1;
    std::thread m_thread;
};

}  // namespace sim
