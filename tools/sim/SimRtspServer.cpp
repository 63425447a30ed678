/*
 * Runs one thread that accepts a connection, serves it to its end and then accepts the next. Serve
 * cuts the input into interleaved packets and RTSP requests, HandleRequest answers a request and
 * tells whether the stream follows, and SendStream turns the elementary stream into interleaved
 * RTP. Sequence numbers and stamps are members, so they run on across passes and connections. The
 * request and packet logs are shared with the calling thread under m_lock.
 */
#include "tools/sim/SimRtspServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "tools/sim/SimNet.h"

namespace sim {

namespace {

using Bytes = std::vector<uint8_t>;

// The cast to unsigned char is needed because tolower is undefined for negative char values other
// than EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Value of a header line of the request, "" when absent.
std::string Header(const std::string& request, const std::string& name) {
    size_t pos = 0;
    // The colon is part of the comparison, so a longer header name that starts the same does not
    // match. Only the name is compared without case; the value is returned as it was sent.
    std::string want = Lower(name) + ":";
    while (pos < request.size()) {
        size_t end = request.find("\r\n", pos);
        if (end == std::string::npos) end = request.size();
        std::string line = request.substr(pos, end - pos);
        if (Lower(line.substr(0, want.size())) == want) {
            size_t v = want.size();
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            return line.substr(v);
        }
        pos = end + 2;
    }
    return "";
}

// Offsets of NAL units (behind their start codes) and their lengths.
std::vector<std::pair<size_t, size_t>> Nals(const Bytes& d) {
    std::vector<size_t> starts;
    // Written as i + 3 <= size because size - 3 would wrap around for input shorter than three
    // bytes.
    for (size_t i = 0; i + 3 <= d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t n = 0; n < starts.size(); ++n) {
        // For 00 00 00 01 67 AA 00 00 00 01 68 the starts are 4 and 10. The first NAL would end at
        // 7, but byte 6 belongs to the four-byte start code, so it ends at 6 and has length 2.
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : d.size();
        // A four-byte start code leaves one zero at the end of the NAL before.
        if (n + 1 < starts.size() && end > starts[n] && d[end - 1] == 0) --end;
        if (end > starts[n]) out.emplace_back(starts[n], end - starts[n]);
    }
    return out;
}

int TypeOf(const uint8_t* nal, bool h265) { return h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F; }

// The stamp takes the place of RTP's timestamp and SSRC, so the header stays 12 bytes long. The
// sequence number is big-endian, while the stamp goes out lowest byte first. Type 96 with the
// marker makes the second byte 0xE0.
Bytes RtpPacket(uint8_t pt, bool marker, uint16_t seq, uint64_t stamp, const uint8_t* payload, size_t n) {
    Bytes p = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | pt), static_cast<uint8_t>(seq >> 8),
               static_cast<uint8_t>(seq)};
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(stamp >> (8 * i)));  // low half, then high
    p.insert(p.end(), payload, payload + n);
    return p;
}

// The length is 16 bits, high byte first: a packet of 300 bytes gets 01 2C. A packet must
// therefore stay below 65536 bytes.
Bytes Interleave(int channel, const Bytes& packet) {
    Bytes out = {'$', static_cast<uint8_t>(channel), static_cast<uint8_t>(packet.size() >> 8),
                 static_cast<uint8_t>(packet.size())};
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

}  // namespace

SimRtspServer::SimRtspServer(const RtspSimScript& script) : m_script(script) {
    m_seq = script.firstSeq;
    m_stamp = script.stampStart;
    m_listen = BindLoopback(SOCK_STREAM, &m_port);
    // When binding or listening fails no thread starts, which is why the destructor asks joinable
    // first.
    if (m_listen >= 0 && listen(m_listen, 4) == 0) m_thread = std::thread(&SimRtspServer::Run, this);
}

SimRtspServer::~SimRtspServer() {
    m_stop = true;
    // Join before closing, as Run still polls the listening socket until it sees the flag.
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
}

std::vector<std::string> SimRtspServer::Requests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

std::vector<std::pair<int, std::vector<uint8_t>>> SimRtspServer::ClientPackets() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_clientPackets;
}

void SimRtspServer::Run() {
    while (!m_stop) {
        pollfd pf{m_listen, POLLIN, 0};
        if (poll(&pf, 1, 20) <= 0) continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        // Counted before Serve, so HandleRequest sees the current connection's own number,
        // starting at 1.
        ++m_connections;
        int one = 1;
        // Without this the kernel could hold back small writes and join the single bytes of a
        // split answer.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Serve(fd);
        close(fd);
    }
}

bool SimRtspServer::Answer(int fd, const std::string& text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    if (!m_script.splitAnswers) return WriteAll(fd, p, text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!WriteAll(fd, p + i, 1)) return false;
        usleep(300);  // lets each byte leave in its own segment
    }
    return true;
}

bool SimRtspServer::HandleRequest(int fd, const std::string& request, bool* play) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_requests.push_back(request);
    }
    std::string method = request.substr(0, request.find(' '));
    std::string cseq = Header(request, "CSeq");
    auto it = m_script.status.find(method);
    int status = it == m_script.status.end() ? 200 : it->second;
    // With statusConnections 1 the first connection gets the scripted status and the second gets
    // 200; a negative value leaves the status as scripted.
    if (m_script.statusConnections >= 0 && m_connections.load() > m_script.statusConnections) status = 200;
    std::string head = "RTSP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Refused") +
                       "\r\nCSeq: " + cseq + "\r\nServer: sim\r\n";
    if (status != 200) {
        // A refused command on a playing session: the stream goes on.
        if (method == "SET_PARAMETER") *play = true;
        return Answer(fd, head + "\r\n");
    }
    if (method == "OPTIONS") {
        return Answer(fd, head + "Public: OPTIONS, DESCRIBE, SETUP, PLAY, SET_PARAMETER, TEARDOWN\r\n\r\n");
    }
    if (method == "DESCRIBE") {
        return Answer(fd, head + "Content-Type: application/sdp\r\nContent-Length: " +
                              std::to_string(m_script.sdp.size()) + "\r\n\r\n" + m_script.sdp);
    }
    if (method == "SETUP") {
        // The client's own Transport value is sent back unchanged.
        return Answer(fd, head + "Session: " + m_script.session + ";timeout=60\r\nTransport: " +
                              Header(request, "Transport") + "\r\n\r\n");
    }
    if (method == "PLAY") {
        *play = true;
        return Answer(fd, head + "Session: " + m_script.session + "\r\n\r\n");
    }
    if (method == "SET_PARAMETER") {
        *play = true;  // the stream goes on behind the answer
        return Answer(fd, head + "Session: " + m_script.session + "\r\n\r\n");
    }
    return Answer(fd, head + "\r\n");
}

// TCP may split or join messages, so input gathers in one buffer and a message is taken out only
// when it is complete; the rest waits for the next read. The short poll timeout lets the loop
// notice m_stop on a quiet connection.
void SimRtspServer::Serve(int fd) {
    std::string in;
    char buf[4096];
    while (!m_stop) {
        pollfd pf{fd, POLLIN, 0};
        int r = poll(&pf, 1, 20);
        if (r < 0) return;
        if (r > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
        bool play = false;
        for (;;) {
            // The buffer starts at a message boundary here, so its first byte tells a packet from
            // a request. Four bytes are needed before the length can be read.
            if (!in.empty() && in[0] == '$') {  // the client's RTCP
                if (in.size() < 4) break;
                size_t len = (static_cast<uint8_t>(in[2]) << 8) | static_cast<uint8_t>(in[3]);
                if (in.size() < 4 + len) break;
                std::lock_guard<std::mutex> g(m_lock);
                m_clientPackets.emplace_back(static_cast<uint8_t>(in[1]),
                                             std::vector<uint8_t>(in.begin() + 4, in.begin() + 4 + long(len)));
                in.erase(0, 4 + len);
                continue;
            }
            size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) break;
            std::string request = in.substr(0, end + 4);
            size_t body = static_cast<size_t>(std::atoi(Header(request, "Content-Length").c_str()));
            // A request waits until its whole body has arrived. The body is then dropped with the
            // head, or its bytes would be read as the next request; without a Content-Length it
            // counts as empty.
            if (in.size() < end + 4 + body) break;
            in.erase(0, end + 4 + body);
            if (!HandleRequest(fd, request, &play)) return;
        }
        // The flag is looked at after the complete messages are handled, so several requests in
        // one read start a single pass. Input that arrives during the pass is read after it.
        if (play && !SendStream(fd)) return;
    }
}

// Each pass sends the whole stream again under new sequence numbers and stamps: three units from
// stamp 1000000 with step 40000 leave 1120000 for the next pass. A failed write returns false,
// which makes Serve drop the connection.
bool SimRtspServer::SendStream(int fd) {
    const bool h265 = m_script.h265;
    Bytes out;
    auto flush = [&]() {
        bool ok = WriteAll(fd, out.data(), out.size());
        out.clear();
        return ok;
    };
    if (!m_script.head.empty()) {
        Bytes p = RtpPacket(99, true, m_audioSeq++, 0, m_script.head.data(), m_script.head.size());
        Bytes i = Interleave(0, p);
        out.insert(out.end(), i.begin(), i.end());
    }
    // Access units begin at their delimiters.
    const Bytes& d = m_script.annexB;
    std::vector<std::pair<size_t, size_t>> nals = Nals(d);
    std::vector<std::vector<std::pair<size_t, size_t>>> units;
    for (const auto& n : nals) {
        int t = TypeOf(&d[n.first], h265);
        // Types 9 (H.264) and 35 (H.265) are the access unit delimiters. The first NAL opens a
        // unit whatever its type, so units.back() below is valid.
        if (units.empty() || t == (h265 ? 35 : 9)) units.emplace_back();
        units.back().push_back(n);
    }
    for (size_t u = 0; u < units.size(); ++u) {
        uint64_t stamp = m_stamp;
        m_stamp += m_script.stampStep;
        std::vector<Bytes> packets;
        std::vector<Bytes> params;
        // A single held parameter set goes out as it is. Several share one packet, each behind a
        // 16-bit size; the packet's header is type 24 (0x78) for H.264 or type 48 (0x60 0x01) for
        // H.265.
        auto flushParams = [&]() {
            if (params.empty()) return;
            if (params.size() == 1) {
                packets.push_back(params[0]);
            } else {
                Bytes agg = h265 ? Bytes{0x60, 0x01} : Bytes{0x78};
                for (const Bytes& p : params) {
                    agg.push_back(static_cast<uint8_t>(p.size() >> 8));
                    agg.push_back(static_cast<uint8_t>(p.size()));
                    agg.insert(agg.end(), p.begin(), p.end());
                }
                packets.push_back(agg);
            }
            params.clear();
        };
        for (const auto& n : units[u]) {
            const uint8_t* nal = &d[n.first];
            size_t len = n.second;
            int t = TypeOf(nal, h265);
            bool param = h265 ? (t >= 32 && t <= 34) : (t == 7 || t == 8);
            if (m_script.aggregateParams && param && len < 1000) {
                params.emplace_back(nal, nal + len);
                continue;
            }
            // Held parameter sets must leave before this NAL, or the decoder would get them after
            // the picture that needs them.
            flushParams();
            if (len <= m_script.maxPayload) {
                packets.emplace_back(nal, nal + len);
                continue;
            }
            // The NAL header is not copied into the fragments; the receiver rebuilds it from the
            // fragment headers.
            size_t hdr = h265 ? 2 : 1;
            size_t off = hdr;
            while (off < len) {
                // The 3 leaves room for the longer H.265 fragment headers, and maxPayload must be
                // above 3 for the loop to advance. An H.264 NAL of 2500 bytes at 1200 gives 1197,
                // 1197 and 105 bytes, with the start bit on the first and the end bit on the last.
                size_t k = std::min(m_script.maxPayload - 3, len - off);
                Bytes fu;
                uint8_t se = static_cast<uint8_t>((off == hdr ? 0x80 : 0) | (off + k == len ? 0x40 : 0));
                if (h265) {
                    // Type 49 replaces the NAL's type while the other header bits stay; the real
                    // type travels in the third byte. H.264 does the same below with type 28.
                    fu = {static_cast<uint8_t>((nal[0] & 0x81) | (49 << 1)), nal[1], static_cast<uint8_t>(se | t)};
                } else {
                    fu = {static_cast<uint8_t>((nal[0] & 0xE0) | 28), static_cast<uint8_t>(se | t)};
                }
                fu.insert(fu.end(), nal + off, nal + off + k);
                packets.push_back(fu);
                off += k;
            }
        }
        flushParams();
        for (size_t k = 0; k < packets.size(); ++k) {
            // The number is used up before the skip, so the lost packet shows as a gap in the
            // sequence. The middle one is dropped: index 2 of five, or the only packet of a
            // one-packet unit.
            uint16_t seq = m_seq++;
            if (static_cast<int>(u) == m_script.loseUnit && k == packets.size() / 2) continue;
            Bytes p = RtpPacket(96, k + 1 == packets.size(), seq, stamp, packets[k].data(), packets[k].size());
            Bytes i = Interleave(2, p);
            out.insert(out.end(), i.begin(), i.end());
        }
        // With audioEvery 5 the units 0, 5, 10 and so on are followed by audio.
        if (m_script.audioEvery > 0 && u % static_cast<size_t>(m_script.audioEvery) == 0) {
            Bytes pcm(160, 0xD5);
            Bytes i = Interleave(0, RtpPacket(97, true, m_audioSeq++, stamp + m_script.audioLead, pcm.data(), pcm.size()));
            out.insert(out.end(), i.begin(), i.end());
        }
        if (static_cast<int>(u) == m_script.userDataUnit && !m_script.userData.empty()) {
            Bytes i = Interleave(0, RtpPacket(98, true, m_audioSeq++, stamp, m_script.userData.data(),
                                              m_script.userData.size()));
            out.insert(out.end(), i.begin(), i.end());
        }
        if (u == 0 && m_script.senderReport) {
            // The RTCP length counts 32-bit words less one: 4 + 24 bytes are 7 words, hence 6.
            Bytes sr = {0x80, 200, 0x00, 0x06};
            for (int b = 0; b < 24; ++b) sr.push_back(static_cast<uint8_t>(0xA0 + b));
            Bytes i = Interleave(3, sr);
            out.insert(out.end(), i.begin(), i.end());
        }
        ++m_unitsSent;
        if (out.size() > 32768 && !flush()) return false;
    }
    return flush();
}

}  // namespace sim
