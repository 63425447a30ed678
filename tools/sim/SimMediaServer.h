// Simulated media server of the platform framing on 127.0.0.1: reads the
// "#" stream request, answers it as the test's script says, streams "@@@"
// frames, records every frame the client sends, and drops its connections
// on command. Also the media pieces the tests stream (H.264 access units of
// a fixture, video and status frames) and the address-answer bodies of the
// directory side.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirServer.h"

namespace sim {

struct MediaAction {
    enum Kind { Reply, Close, Silent } kind = Reply;
    uint8_t status = 0;        // result byte of the reply
    int subDelta = 1;          // reply sub = request sub + subDelta
    bool useRaw = false;       // send raw in place of the reply
    Bytes raw;
    std::vector<size_t> pieces;  // reply written in writes of these sizes
    int pieceDelayMs = 0;
    Bytes behind;              // sent in the same write as the reply's end
    std::vector<Bytes> frames; // one write each, after the reply; then the
    int frameDelayMs = 0;      // server falls silent (reads on) unless
    bool closeAfterFrames = false;  // it closes the connection
};
using MediaScript = std::function<MediaAction(const Request&)>;

class MediaServer {
public:
    MediaServer();
    // Listening on another IPv4 address than 127.0.0.1.
    explicit MediaServer(const std::string& address);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    bool ok() const { return m_listen >= 0; }
    uint16_t port() const { return m_port; }
    void SetScript(MediaScript s);
    // Stamps client frames (default: SteadyMs).
    void SetClock(SimClock clock);
    std::vector<Request> Requests();
    // Frames the client sent after its request, in order.
    std::vector<ClientFrame> ClientFrames();
    // Bytes after the request that were not a whole frame (should stay 0).
    size_t StrayBytes();
    int Connections() const { return m_accepted; }
    int OpenConnections() const { return m_open; }
    // Writes to every open connection that has been answered; false when none.
    bool Send(const Bytes& bytes);
    // Send, with the send time (CLOCK_MONOTONIC microseconds, low 32 bits)
    // written little-endian at stampOffset just before each connection's
    // write, so that a receiver can tell its own delay from the server's.
    bool SendStamped(Bytes& bytes, size_t stampOffset);
    // Closes every open connection now.
    void DropConnections();
    // Called on the connection's thread with each client frame once it is
    // recorded (no lock of the server held: it may Send).
    void SetClientFrameHook(std::function<void(const ClientFrame&)> hook);
    void Stop();

private:
    struct Conn {
        int fd = -1;
        int index = 0;
        std::mutex write;
        std::atomic<bool> answered{false};
        std::atomic<bool> drop{false};
    };
    void AcceptLoop();
    void Serve(std::shared_ptr<Conn> c);

    int m_listen;
    uint16_t m_port;
    std::atomic<bool> m_stop;
    std::mutex m_lock;
    MediaScript m_script;
    std::function<void(const ClientFrame&)> m_hook;
    SimClock m_clock;
    std::vector<Request> m_reqs;
    std::vector<ClientFrame> m_frames;
    size_t m_stray;
    std::atomic<int> m_accepted;
    std::atomic<int> m_open;
    std::vector<std::shared_ptr<Conn>> m_conns;
    std::thread m_acceptThread;
    std::vector<std::thread> m_threads;
};

// Whole file, empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);

// One coded picture of an H.264 Annex B stream with the parameter sets and
// other non-picture units in front of it, start codes kept.
struct H264Picture {
    Bytes data;
    bool key = false;  // holds an IDR slice
};
std::vector<H264Picture> SplitH264Pictures(const Bytes& stream);

// A media frame: 16-byte sub-header (channel word, 0, stamp low, stamp high)
// and the payload, in a "@@@" frame of the given type (1 key, 2 other video).
Bytes MediaFrame(uint8_t type, uint32_t channelWord, uint64_t stamp, const Bytes& payload);
// Status frame (type 5) with its 32-bit status word.
Bytes StatusFrame(uint32_t status);

// Address answer bodies: the record and the audio codec (208 bytes), or the
// 432-byte form with the HTTP-stream fields (last path at 240, first path
// at 368 up to the path number at 400, flag at 401).
Bytes AddrAnswerBody(const AddrRecord& rec, uint32_t codec);
// Directory script: every media-server address request answered with
// 127.0.0.1:port (LAN and both client addresses), anything else dropped.
UdpScript AnswerAddressAt(uint16_t port);
Bytes AddrAnswerLongBody(const AddrRecord& rec, uint32_t codec, const std::string& lastPath,
                         const std::string& firstPath, int8_t pathNumber, int8_t flag);

}  // namespace sim
