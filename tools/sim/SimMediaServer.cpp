/*
 * Plays a media server for tests and builds the frames and address answers it sends. One thread
 * accepts connections, and each connection gets a thread in Serve, which reads a request, lets the
 * script choose the action, writes the reply and then gathers client frames until the link ends.
 * m_lock guards the callbacks, the connection list and what was received; each connection's write
 * lock guards its descriptor and keeps its output in order. Send reaches connections whose
 * scripted reply is complete.
 */
#include "tools/sim/SimMediaServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tools/sim/SimNet.h"

namespace sim {

static constexpr uint32_t kMaxRequest = 1024 * 1024;
static constexpr uint32_t kMaxClientFrame = 1024 * 1024;

MediaServer::MediaServer() : MediaServer("127.0.0.1") {}

MediaServer::MediaServer(const std::string& address)
    : m_listen(ListenIPv4(address, &m_port)), m_stop(false), m_stray(0), m_accepted(0), m_open(0) {
    m_script = [](const Request&) { return MediaAction{}; };
    m_clock = &SteadyMs;
    // Started last, since the threads it leads to read the script and clock set above. Without a
    // listening socket no thread runs, and Stop copes with that.
    if (m_listen >= 0) m_acceptThread = std::thread(&MediaServer::AcceptLoop, this);
}

MediaServer::~MediaServer() { Stop(); }

// The accept thread is joined first so that no thread can be added after the list is taken. The
// serving threads are joined without m_lock, because they need it to finish. A second call finds
// nothing left to do. Do not call this from a script or hook: they run on a serving thread, which
// would then join itself.
void MediaServer::Stop() {
    m_stop = true;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_lock);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

// Serve copies the script and the clock as a connection starts, so a change reaches connections
// served after it.
void MediaServer::SetScript(MediaScript s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_script = std::move(s);
}

// Looked up anew for each batch of received bytes, so a new hook also applies to connections
// already open.
void MediaServer::SetClientFrameHook(std::function<void(const ClientFrame&)> hook) {
    std::lock_guard<std::mutex> g(m_lock);
    m_hook = std::move(hook);
}

void MediaServer::SetClock(SimClock clock) {
    std::lock_guard<std::mutex> g(m_lock);
    m_clock = std::move(clock);
}

std::vector<Request> MediaServer::Requests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reqs;
}

std::vector<ClientFrame> MediaServer::ClientFrames() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_frames;
}

size_t MediaServer::StrayBytes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_stray;
}

bool MediaServer::Send(const Bytes& bytes) {
    Bytes copy = bytes;
    // SIZE_MAX stands for no stamp; the copy is there because SendStamped takes a buffer it may
    // change.
    return SendStamped(copy, SIZE_MAX);
}

// Writes the stamp into the caller's buffer, which afterwards holds the one made for the last
// connection reached. True means at least one connection took the bytes.
bool MediaServer::SendStamped(Bytes& bytes, size_t stampOffset) {
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Works on a copy so that a slow client does not hold m_lock; the shared pointers keep a
        // connection alive even if Serve removes it meanwhile.
        conns = m_conns;
    }
    const bool stamped = stampOffset != SIZE_MAX && stampOffset + 4 <= bytes.size();
    bool any = false;
    for (auto& c : conns) {
        if (c->drop) continue;
        // The answer is written under this lock and marked before it is let
        // go: a client that already read it finds its connection answered.
        std::lock_guard<std::mutex> w(c->write);
        // Serve sets fd to -1 under this same lock when it closes, so a descriptor number the
        // system has since reused is not written to.
        if (c->fd < 0 || !c->answered) continue;
        if (stamped) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            // Taken per connection just before its write, so time spent on earlier connections is
            // not counted in. The 32-bit microseconds wrap after about 71 minutes, and the low
            // byte goes first.
            const uint32_t us = static_cast<uint32_t>(uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u);
            for (int i = 0; i < 4; ++i) bytes[stampOffset + i] = static_cast<uint8_t>(us >> (8 * i));
        }
        if (WriteAll(c->fd, bytes.data(), bytes.size())) any = true;
    }
    return any;
}

void MediaServer::DropConnections() {
    std::lock_guard<std::mutex> g(m_lock);
    // Just a mark: senders skip the connection from now on, and its own thread closes it once its
    // poll of at most 20 ms returns. A reply still being written is finished first.
    for (auto& c : m_conns) c->drop = true;
}

void MediaServer::AcceptLoop() {
    while (!m_stop) {
        int fd = AcceptWithin(m_listen, 20);
        if (fd < 0) continue;
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->index = ++m_accepted;
        ++m_open;
        std::lock_guard<std::mutex> g(m_lock);
        // Listed before its thread starts, so the removal at the end of Serve finds it.
        m_conns.push_back(c);
        m_threads.emplace_back(&MediaServer::Serve, this, c);
    }
}

void MediaServer::Serve(std::shared_ptr<Conn> c) {
    int fd = c->fd;
    MediaScript script;
    SimClock clock;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Copied so that the script runs without m_lock and may itself call methods that take it,
        // such as Requests.
        script = m_script;
        clock = m_clock;
    }
    Request req;
    const bool gotRequest = ReadRequest(fd, kMaxRequest, &m_stop, &req);
    if (gotRequest) {
        std::lock_guard<std::mutex> g(m_lock);
        // Stored before the script runs, so a script that looks at Requests finds its own request
        // there.
        m_reqs.push_back(req);
    }
    MediaAction a;
    if (gotRequest)
        a = script(req);
    else
        a.kind = MediaAction::Close;
    if (a.kind == MediaAction::Reply) {
        Bytes out;
        if (a.useRaw) {
            out = a.raw;
        } else {
            Cmd r;
            r.seq = req.head.seq;
            r.status = a.status;
            r.main = req.head.main;
            // The answer repeats the request's sequence and main number; subDelta shifts the sub
            // number, so sub 1 with a delta of 1 is answered as 2.
            r.sub = static_cast<uint16_t>(req.head.sub + a.subDelta);
            out = EncodeCmd(r);
        }
        out.insert(out.end(), a.behind.begin(), a.behind.end());
        // Held from the first answer byte until answered is set, so Send cannot slip bytes in
        // between the scripted frames. It waits through the piece and frame delays too.
        std::lock_guard<std::mutex> w(c->write);
        size_t pos = WritePieces(fd, out.data(), out.size(), a.pieces, a.pieceDelayMs, &m_stop);
        // Sends in one go whatever the pieces did not cover.
        if (pos < out.size()) WriteAll(fd, out.data() + pos, out.size() - pos);
        for (const Bytes& f : a.frames) {
            if (m_stop) break;
            if (a.frameDelayMs > 0) SleepMs(a.frameDelayMs);
            WriteAll(fd, f.data(), f.size());
        }
        c->answered = true;
    }
    const bool closeNow = a.kind == MediaAction::Reply && a.closeAfterFrames;
    // A silent connection stays open and its frames are gathered, but answered remains false, so
    // Send passes it by.
    if ((a.kind == MediaAction::Reply || a.kind == MediaAction::Silent) && !closeNow) {
        // Frames from the client until it closes, the test drops the link or
        // the server stops.
        Bytes in;
        uint8_t buf[4096];
        while (!m_stop && !c->drop) {
            pollfd pf{fd, POLLIN, 0};
            int r = poll(&pf, 1, 20);
            if (r <= 0) continue;
            ssize_t k = recv(fd, buf, sizeof buf, 0);
            if (k <= 0) break;
            in.insert(in.end(), buf, buf + k);
            std::vector<ClientFrame> got;
            size_t stray = 0;
            // The buffer outlives the loop pass, so a frame split over several reads can be
            // completed. Frames cut in one pass share one clock reading.
            CutClientFrames(in, c->index, clock(), kMaxClientFrame, &got, &stray);
            std::function<void(const ClientFrame&)> hook;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_stray += stray;
                for (auto& f : got) m_frames.push_back(f);
                hook = m_hook;
            }
            // Called without m_lock and after the frames are stored, so a hook may use Send or
            // ClientFrames and will find these frames there.
            if (hook)
                for (auto& f : got) hook(f);
        }
    }
    {
        // Closing under the write lock waits for a Send in progress and makes later ones see -1.
        std::lock_guard<std::mutex> w(c->write);
        shutdown(fd, SHUT_RDWR);
        close(fd);
        c->fd = -1;
    }
    --m_open;
    std::lock_guard<std::mutex> g(m_lock);
    // Drops just the connection; the finished thread stays in m_threads until Stop joins it.
    m_conns.erase(std::remove(m_conns.begin(), m_conns.end(), c), m_conns.end());
}

Bytes ReadFileBytes(const std::string& path) {
    Bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty one.
    if (!f) return b;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

// Collects units until a slice (type 1 or 5) completes the picture, so parameter sets travel with
// the slice behind them: types 7, 8, 5, 1 give a key picture of three units and a second of one.
// It counts on one slice per picture, as each slice ends one. Units after the last slice are left
// out.
std::vector<H264Picture> SplitH264Pictures(const Bytes& s) {
    // Start positions of the units (at their start code).
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            size_t st = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            starts.push_back(st);
            i += 2;
        }
    }
    std::vector<H264Picture> pics;
    H264Picture cur;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t b = starts[k];
        size_t e = k + 1 < starts.size() ? starts[k + 1] : s.size();
        size_t hdr = b;
        while (hdr < e && s[hdr] == 0) ++hdr;
        // A start code with no byte behind it has no type to read.
        if (hdr + 1 >= e) continue;
        uint8_t type = s[hdr + 1] & 0x1F;
        cur.data.insert(cur.data.end(), s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
        if (type == 1 || type == 5) {
            cur.key = type == 5;
            pics.push_back(std::move(cur));
            cur = H264Picture{};
        }
    }
    return pics;
}

Bytes MediaFrame(uint8_t type, uint32_t channelWord, uint64_t stamp, const Bytes& payload) {
    Bytes body;
    PutU32(body, channelWord);
    PutU32(body, 0);
    // The stamp is written as two words, low half first: 0x100000002 gives 2, then 1. With the
    // channel word and a zero word, 16 bytes precede the payload.
    PutU32(body, static_cast<uint32_t>(stamp));
    PutU32(body, static_cast<uint32_t>(stamp >> 32));
    body.insert(body.end(), payload.begin(), payload.end());
    return EncodeFrame(type, body);
}

Bytes StatusFrame(uint32_t status) {
    Bytes body;
    PutU32(body, status);
    return EncodeFrame(5, body);
}

UdpScript AnswerAddressAt(uint16_t port) {
    AddrRecord rec;
    rec.lan = rec.client1 = rec.client2 = "127.0.0.1";
    rec.port = port;
    // Built once and copied into the returned function, which therefore needs nothing from this
    // call later.
    const Bytes answer = AddrAnswerBody(rec, 0);
    return [answer](const Request& r) {
        UdpAction a;
        // Any request but main 3, sub 1 is marked to be dropped.
        if (r.head.main != 3 || r.head.sub != 1) a.drop = true;
        a.body = answer;
        return a;
    };
}

Bytes AddrAnswerBody(const AddrRecord& rec, uint32_t codec) {
    Bytes b = EncodeAddrRecord(rec);
    PutU32(b, codec);
    return b;
}

Bytes AddrAnswerLongBody(const AddrRecord& rec, uint32_t codec, const std::string& lastPath,
                         const std::string& firstPath, int8_t pathNumber, int8_t flag) {
    Bytes b = AddrAnswerBody(rec, codec);
    // Zero fills the space between the fields. The last path may take 128 bytes from 240, right up
    // to the first path at 368, whose 32 bytes end at 400. Longer text is cut, and text that fills
    // its field has no zero behind it.
    b.resize(432, 0);
    for (size_t i = 0; i < lastPath.size() && i < 128; ++i) b[240 + i] = static_cast<uint8_t>(lastPath[i]);
    for (size_t i = 0; i < firstPath.size() && i < 32; ++i) b[368 + i] = static_cast<uint8_t>(firstPath[i]);
    b[400] = static_cast<uint8_t>(pathNumber);
    b[401] = static_cast<uint8_t>(flag);
    return b;
}

}  // namespace sim
