/*
 * Plays the data server for tests: builders and checkers for its frames and requests, and a
 * DataServer that takes uploads over loopback connections. An accept thread starts one Serve
 * thread for each connection, which reads a request, asks the script for an answer, then records
 * the frames that follow and files their payload by offset. Payload and records are shared by the
 * connections under m_lock, so a later connection can resume where an earlier one broke off. Each
 * connection's write mutex orders the answer, Send's bytes and the closing of the socket.
 */
#include "tools/sim/SimDataServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "tools/sim/SimNet.h"
#include "tools/sim/SimStorage.h"

namespace sim {

namespace {
constexpr uint32_t kMaxRequest = 64 * 1024;
constexpr size_t kMaxFrame = 1024 * 1024;
constexpr size_t kMaxPayloadEnd = 256u * 1024 * 1024;

}  // namespace

UdpScript DataLookupScript(std::vector<LookupOutcome> outcomes) {
    // Shared, because std::function copies the lambda and each copy would otherwise count by
    // itself.
    auto count = std::make_shared<std::atomic<size_t>>(0);
    return [outcomes, count](const Request& r) {
        UdpAction a;
        if (r.head.main != 3 || r.head.sub != 1 || outcomes.empty()) {
            a.drop = true;
            return a;
        }
        const size_t n = (*count)++;
        // With two outcomes, lookups 0, 1 and 2 get the first, the second and the second again;
        // dropped requests of another kind do not count.
        const LookupOutcome& o = outcomes[n < outcomes.size() ? n : outcomes.size() - 1];
        if (o.kind == LookupOutcome::Silence) {
            a.drop = true;
        } else if (o.kind == LookupOutcome::Status) {
            a.status = o.status;
        } else {
            AddrRecord rec;
            rec.lan = rec.client1 = rec.client2 = "127.0.0.1";
            rec.port = o.port;
            a.body = EncodeAddrRecord(rec);
        }
        return a;
    };
}

std::string CheckDataLookup(const Request& req, const std::string& session, const Bytes& block) {
    Cmd c;
    c.main = 3;
    c.sub = 1;
    c.session = session.substr(0, 32);
    Bytes body;
    PutU32(body, kDataServerKind);
    body.insert(body.end(), block.begin(), block.end());
    body.resize(628, 0);
    return DiffBytes(EncodeCmdPacket(c, body), req.raw);
}

std::string CheckSendRequest(const Request& req, const std::string& session, const Bytes& block) {
    Cmd c;
    c.main = 3;
    c.sub = kSendRequestSub;
    c.session = session.substr(0, 32);
    return DiffBytes(EncodeCmdPacket(c, block), req.raw);
}

Bytes UploadBlock(uint32_t kind, const std::string& idno, uint32_t value, const Bytes& content) {
    Bytes b;
    PutU32(b, kind);
    // At most 31 characters are taken, so the field's last byte stays zero.
    for (size_t i = 0; i < 32; ++i) b.push_back(i < idno.size() && i < 31 ? static_cast<uint8_t>(idno[i]) : 0);
    PutU32(b, value);
    b.insert(b.end(), content.begin(), content.end());
    // The fields before take 40 bytes, which leaves 364 for content; anything longer is cut.
    b.resize(kUploadBlockBytes, 0);
    return b;
}

namespace {
void PutField(Bytes& b, const std::string& text, size_t field) {
    for (size_t i = 0; i < field; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
}  // namespace

Bytes UploadResultFrame(uint32_t result, const std::string& destName, uint32_t destId, size_t bodyLength) {
    Bytes body;
    PutU32(body, result);
    PutU32(body, 0xEEEEEEEEu);  // not read by the client
    PutField(body, destName, 256);
    PutU32(body, destId);
    body.resize(bodyLength, 0);
    return EncodeFrame(18, body);
}

Bytes FtpInfoFrame(const std::string& address, uint32_t port, const std::string& user, const std::string& password,
                   const std::string& path, size_t bodyLength) {
    Bytes body;
    PutField(body, address, 32);
    PutU32(body, port);
    PutField(body, user, 32);
    PutField(body, password, 32);
    PutField(body, path, 260);
    body.resize(bodyLength, 0);
    return EncodeFrame(30, body);
}

Bytes ResultFrame(uint32_t result) {
    Bytes body;
    PutU32(body, result);
    return EncodeFrame(19, body);
}

Bytes ProgressFrame(uint32_t total, uint32_t done) {
    Bytes body;
    PutU32(body, total);
    PutU32(body, done);
    return EncodeFrame(20, body);
}

DataServer::DataServer() : m_listen(-1), m_port(0), m_stop(false), m_dropAt(SIZE_MAX), m_received(0), m_accepted(0) {
    // Script and clock are set before the thread starts, as Serve copies them. If the port cannot
    // be opened no thread runs and ok() is false.
    m_script = [](const Request&, int) { return SendAnswer(); };
    m_clock = &SteadyMs;
    m_listen = ListenLoopback(&m_port);
    if (m_listen >= 0) m_acceptThread = std::thread(&DataServer::AcceptLoop, this);
}

DataServer::~DataServer() { Stop(); }

// The accept thread goes first, since it alone adds to m_threads; the listening socket is closed
// only when nobody polls it. The loops look at m_stop about every 20 ms. A second call finds
// nothing left to do.
void DataServer::Stop() {
    m_stop = true;
    if (m_acceptThread.joinable()) m_acceptThread.join();
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

void DataServer::SetScript(SendScript s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_script = std::move(s);
}
void DataServer::SetClock(SimClock clock) {
    std::lock_guard<std::mutex> g(m_lock);
    m_clock = std::move(clock);
}
void DataServer::SetOnEnd(std::vector<Bytes> frames) {
    std::lock_guard<std::mutex> g(m_lock);
    m_onEnd = std::move(frames);
}
// k is compared with the bytes received over all connections, repeated ones included, and the test
// runs after each recorded frame.
void DataServer::DropAfterPayload(size_t k) {
    std::lock_guard<std::mutex> g(m_lock);
    m_dropAt = k;
}
std::vector<Request> DataServer::Requests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reqs;
}
std::vector<SentFrame> DataServer::Frames() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_frames;
}
std::vector<SentFrame> DataServer::FramesOfType(uint8_t type) {
    std::vector<SentFrame> out;
    // Frames() takes the lock itself and returns a copy; holding m_lock here would deadlock.
    for (const SentFrame& f : Frames())
        if (f.type == type) out.push_back(f);
    return out;
}
Bytes DataServer::Collected() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_data;
}
size_t DataServer::CollectedBytes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
}

bool DataServer::Send(const Bytes& bytes) {
    std::vector<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard<std::mutex> g(m_lock);
        conns = m_conns;
    }
    bool any = false;
    for (auto& c : conns) {
        // Checked under the lock the answer is written and marked under.
        std::lock_guard<std::mutex> w(c->write);
        if (c->answered && c->fd >= 0 && WriteAll(c->fd, bytes.data(), bytes.size())) any = true;
    }
    return any;
}

void DataServer::AcceptLoop() {
    while (!m_stop) {
        const int fd = AcceptWithin(m_listen, 20);
        if (fd < 0) continue;
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->index = ++m_accepted;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_conns.push_back(c);
        }
        m_threads.emplace_back(&DataServer::Serve, this, c);
    }
}

void DataServer::Serve(std::shared_ptr<Conn> c) {
    const int fd = c->fd;
    SendScript script;
    SimClock clock;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Copied so that the script runs without m_lock and may call the server's own getters.
        script = m_script;
        clock = m_clock;
    }
    Request req;
    SendAnswer a;
    if (ReadRequest(fd, kMaxRequest, &m_stop, &req)) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_reqs.push_back(req);
        }
        a = script(req, c->index);
    } else {
        a.kind = SendAnswer::Close;
    }
    bool open = a.kind != SendAnswer::Close;
    if (a.kind == SendAnswer::Answer) {
        uint32_t offset = 0;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (a.offset >= 0) {
                offset = static_cast<uint32_t>(a.offset);
            } else {
                // Skips to the first byte held, then to the first gap. With bytes 0-99 and 200-299
                // held the client is told 100; with nothing held, 0.
                size_t held = 0;
                while (held < m_have.size() && !m_have[held]) ++held;
                while (held < m_have.size() && m_have[held]) ++held;
                offset = static_cast<uint32_t>(held);
            }
        }
        Cmd r;
        r.seq = req.head.seq;
        r.status = a.status;
        r.main = 3;
        r.sub = static_cast<uint16_t>(kSendRequestSub + 1);
        Bytes body;
        PutU32(body, offset);
        const Bytes out = EncodeCmdPacket(r, body);
        // Write and mark are one step under the lock, so that Send cannot put a frame in front of
        // the answer.
        std::lock_guard<std::mutex> w(c->write);
        WriteAll(fd, out.data(), out.size());
        c->answered = true;
    }
    Bytes in;
    std::vector<uint8_t> buf(65536);
    while (open && !m_stop) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 20) <= 0) continue;
        const ssize_t k = recv(fd, buf.data(), buf.size(), 0);
        if (k <= 0) break;
        in.insert(in.end(), buf.data(), buf.data() + k);
        std::vector<ClientFrame> got;
        size_t stray = 0;
        // Frames completed by the same read get the same tick; a partial one waits in the buffer
        // for the next pass.
        CutClientFrames(in, c->index, clock(), kMaxFrame, &got, &stray);
        std::vector<Bytes> reply;
        bool drop = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            for (const ClientFrame& f : got) {
                SentFrame s;
                s.type = f.type;
                s.connection = f.connection;
                s.tick = f.tick;
                s.length = static_cast<uint32_t>(f.body.size());
                if (f.type == 16 && f.body.size() >= 8) {
                    s.offset = GetU32(f.body.data());
                    s.tag = GetU32(f.body.data() + 4);
                    const size_t n = f.body.size() - 8;
                    // Offset 100 with 58 body bytes gives n = 50 and end = 150. Past the limit the
                    // payload is not stored but still counted below.
                    const size_t end = static_cast<size_t>(s.offset) + n;
                    if (end <= kMaxPayloadEnd) {
                        if (m_data.size() < end) {
                            m_data.resize(end, 0);
                            // A gap before the offset reads as zero, and m_have keeps it apart
                            // from zeros that were sent.
                            m_have.resize(end, false);
                        }
                        std::copy(f.body.begin() + 8, f.body.end(), m_data.begin() + s.offset);
                        std::fill(m_have.begin() + s.offset, m_have.begin() + end, true);
                    }
                    m_received += n;
                }
                // Only noted here and written after m_lock is released; a drop in the same pass
                // leaves it unsent.
                if (f.type == 14) reply = m_onEnd;
                m_frames.push_back(s);
                // With k = 100 and frames of 60 payload bytes, the second brings 120 and drops the
                // connection, so an answer with offset -1 then resumes at 120 if they lay end to
                // end from 0. Resetting m_dropAt makes it happen once.
                if (m_received >= m_dropAt) {
                    m_dropAt = SIZE_MAX;
                    drop = true;
                    break;
                }
            }
        }
        if (drop) break;
        std::lock_guard<std::mutex> w(c->write);
        for (const Bytes& f : reply) WriteAll(fd, f.data(), f.size());
    }
    // Closing and clearing fd under the lock keeps Send from writing to a number the system may
    // have given to another socket.
    std::lock_guard<std::mutex> w(c->write);
    close(fd);
    c->fd = -1;
}

}  // namespace sim
