// The data side of the simulated platform, for the send links (configuration
// writes, file uploads, device upgrades): the directory server's kind-3
// lookups and a data server on 127.0.0.1 that answers the "#" 3/7 send
// request with 3/8 (52 bytes: header and the u32 offset to continue at),
// stores the type-16 payload by its offset, records every frame the client
// sends (keep-alives included) with the clock's tick, sends progress (20)
// and result (19) frames on cue, and drops a connection after a given
// number of payload bytes, so that the next connect resumes there.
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

constexpr uint16_t kSendRequestSub = 7;   // answered by 8
constexpr size_t kUploadBlockBytes = 404;
constexpr uint32_t kDataServerKind = 3;

// One outcome of a lookup: the data server's record (127.0.0.1 at port),
// a non-zero status, or silence.
struct LookupOutcome {
    enum Kind { Record, Status, Silence } kind = Record;
    uint16_t port = 0;
    uint8_t status = 0;
};
// Answers the n-th send-link lookup (main 3, sub 1) with outcomes[n], the
// last one repeating; every other datagram is dropped.
UdpScript DataLookupScript(std::vector<LookupOutcome> outcomes);

// The send link's lookup body (server kind, 404-byte block, 220 zeros):
// "" when req is exactly that with the session; else what differs.
std::string CheckDataLookup(const Request& req, const std::string& session, const Bytes& block);
// The 452-byte send request ("#" 3/7 with the session, then the block).
std::string CheckSendRequest(const Request& req, const std::string& session, const Bytes& block);

// Upload request block: kind, IDNO (32 bytes), value, content (zero-padded).
Bytes UploadBlock(uint32_t kind, const std::string& idno, uint32_t value, const Bytes& content);

Bytes ResultFrame(uint32_t result);
Bytes ProgressFrame(uint32_t total, uint32_t done);
// A file upload's result (type 18: result, 4 unread bytes, a 256-byte
// destination name, the destination id) and FTP information (type 30:
// address 32, port, user 32, password 32, path 260). Texts are written
// whole into their fields, unterminated when they fill them; bodyLength
// cuts (or pads) the body to send a frame shorter than its record.
constexpr size_t kUploadResultBytes = 268;
constexpr size_t kFtpInfoBytes = 360;
Bytes UploadResultFrame(uint32_t result, const std::string& destName, uint32_t destId,
                        size_t bodyLength = kUploadResultBytes);
Bytes FtpInfoFrame(const std::string& address, uint32_t port, const std::string& user, const std::string& password,
                   const std::string& path, size_t bodyLength = kFtpInfoBytes);

// The answer to one send request.
struct SendAnswer {
    enum Kind { Answer, Close, Silent } kind = Answer;
    uint8_t status = 0;
    int64_t offset = -1;  // -1: the end of the payload held (from its first byte to the first gap)
};
// Called with the request and the 1-based connection number.
using SendScript = std::function<SendAnswer(const Request&, int connection)>;

// A frame the client sent after its request.
struct SentFrame {
    uint8_t type = 0;
    int connection = 0;
    uint32_t tick = 0;
    uint32_t length = 0;  // body bytes
    uint32_t offset = 0;  // type 16: the frame's offset and tag
    uint32_t tag = 0;
};

class DataServer {
public:
    DataServer();
    ~DataServer();
    DataServer(const DataServer&) = delete;
    DataServer& operator=(const DataServer&) = delete;

    bool ok() const { return m_listen >= 0; }
    uint16_t port() const { return m_port; }
    void SetScript(SendScript s);
    void SetClock(SimClock clock);
    // Frames written to a connection as soon as the client's end frame came.
    void SetOnEnd(std::vector<Bytes> frames);
    // Once the payload held reaches k bytes the connection is closed (frames
    // behind it unread); once.
    void DropAfterPayload(size_t k);
    // Writes to every answered open connection; false when none.
    bool Send(const Bytes& bytes);

    std::vector<Request> Requests();
    std::vector<SentFrame> Frames();
    std::vector<SentFrame> FramesOfType(uint8_t type);
    // The payload by offset: bytes never written are zero.
    Bytes Collected();
    size_t CollectedBytes();  // payload bytes received in all
    int Connections() const { return m_accepted; }
    void Stop();

private:
    struct Conn {
        int fd = -1;
        int index = 0;
        std::mutex write;
        std::atomic<bool> answered{false};
    };
    void AcceptLoop();
    void Serve(std::shared_ptr<Conn> c);

    int m_listen;
    uint16_t m_port;
    std::atomic<bool> m_stop;
    std::mutex m_lock;
    SendScript m_script;
    SimClock m_clock;
    std::vector<Bytes> m_onEnd;
    size_t m_dropAt;
    std::vector<Request> m_reqs;
    std::vector<SentFrame> m_frames;
    Bytes m_data;
    std::vector<bool> m_have;
    size_t m_received;
    std::atomic<int> m_accepted;
    std::vector<std::shared_ptr<Conn>> m_conns;
    std::thread m_acceptThread;
    std::vector<std::thread> m_threads;
};

}  // namespace sim
