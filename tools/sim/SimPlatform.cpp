#include "tools/sim/SimPlatform.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirLogin.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"

namespace sim {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

bool SendTo(int fd, const uint8_t* p, size_t n, const sockaddr_in& to) {
    return sendto(fd, p, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(n);
}

std::string Field(const uint8_t* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Address request: 48-byte header, then server kind (4) and the stream
// descriptor (media type 4, IDNO 32, channel 4, stream type 4, ...).
constexpr size_t kAddrRequestMin = 48 + 4 + 48;
constexpr size_t kIdnoOffset = 48 + 4 + 4;
// Stamp low half in a media frame: frame header, channel word, 0.
constexpr size_t kFrameStampOffset = 8 + 4 + 4;

// A stream head the way the demo device sends it: the decoder's 284-byte
// head with its magic and codec word 0 (H.264), no audio.
Bytes DemoStreamHead() {
    Bytes head;
    PutU32(head, 0x40000001u);
    head.resize(284, 0);
    return head;
}

}  // namespace

// One device's camera and media server.
struct Platform::Stream {
    std::string idno;
    std::vector<H264Picture> pictures;
    std::unique_ptr<MediaServer> media;
    std::atomic<uint32_t> channel{0};  // of the last accepted stream request
    std::thread thread;
};

std::string DemoVideoFile() {
#ifdef FLEET_BIN_TO_DATA
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string folder(exe, static_cast<size_t>(n));
        folder.erase(folder.rfind('/'));
        const std::string installed = folder + "/" FLEET_BIN_TO_DATA "/h264_320x180_30f.h264";
        if (access(installed.c_str(), R_OK) == 0) return installed;
    }
#endif
#ifdef FLEET_SOURCE_DEMO_VIDEO
    if (access(FLEET_SOURCE_DEMO_VIDEO, R_OK) == 0) return FLEET_SOURCE_DEMO_VIDEO;
#endif
    return std::string();
}

Platform::Platform() = default;

Platform::~Platform() { Stop(); }

bool Platform::AddStream(const std::string& idno, const std::string& videoFile, std::string* error) {
    auto st = std::make_unique<Stream>();
    st->idno = idno;
    st->pictures = SplitH264Pictures(ReadFileBytes(videoFile));
    if (st->pictures.empty() || !st->pictures.front().key) {
        *error = "no H.264 pictures starting with a key frame in \"" + videoFile + "\"";
        return false;
    }
    st->media = std::make_unique<MediaServer>(m_setup.address);
    if (!st->media->ok()) {
        *error = "the media server could not listen on " + m_setup.address;
        return false;
    }
    // Stream request: the descriptor's IDNO at body offset 4, channel at 36.
    Stream* raw = st.get();
    st->media->SetScript([raw](const Request& r) {
        MediaAction a;
        const std::string device = r.body.size() >= 48 ? Field(r.body.data() + 4, 32) : std::string();
        if (device != raw->idno) {
            a.status = 3;  // refused
            return a;
        }
        const uint32_t channel = GetU32(r.body.data() + 36) & 0x0F;
        raw->channel = channel;
        a.frames.push_back(MediaFrame(0, channel, 0, DemoStreamHead()));
        return a;
    });
    m_streams.push_back(std::move(st));
    return true;
}

const Platform::Stream* Platform::FindStream(const std::string& idno) const {
    for (const auto& st : m_streams)
        if (st->idno == idno) return st.get();
    return nullptr;
}

bool Platform::Start(const PlatformSetup& setup, std::string* error) {
    m_setup = setup;
    m_streams.clear();  // of an earlier, stopped run
    m_login = std::make_unique<DirLoginServer>();
    if (!m_login->ok()) {
        *error = "the login server could not bind 127.0.0.1";
        return false;
    }
    m_login->AddAccount(setup.company, setup.user, setup.passwordDigest);
    for (const PlatformSetup::Account& a : setup.moreAccounts) m_login->AddAccount(a.company, a.user, a.passwordDigest);

    if (!AddStream(setup.device, setup.videoFile, error)) return false;
    for (const PlatformSetup::Device& d : setup.moreDevices)
        if (!AddStream(d.idno, d.videoFile, error)) return false;
    m_front = BindIPv4(SOCK_DGRAM, setup.address, setup.dirPort, &m_port);
    m_relay = BindLoopback(SOCK_DGRAM, nullptr);
    if (m_front < 0 || m_relay < 0) {
        *error = m_front < 0 ? "no UDP port " + std::to_string(setup.dirPort) + " on " + setup.address
                             : "no UDP port on 127.0.0.1";
        return false;
    }
    m_stop = false;
    m_thread = std::thread(&Platform::Loop, this);
    for (auto& st : m_streams) st->thread = std::thread(&Platform::StreamLoop, this, st.get());
    return true;
}

void Platform::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (auto& st : m_streams) {
        if (st->thread.joinable()) st->thread.join();
        st->media->Stop();
    }
    if (m_login) m_login->Stop();
    if (m_front >= 0) close(m_front);
    if (m_relay >= 0) close(m_relay);
    m_front = m_relay = -1;
}

size_t Platform::LoginPackets(uint16_t sub) { return m_login ? m_login->Count(sub) : 0; }

bool Platform::WaitLoginPackets(uint16_t sub, size_t n, int timeoutMs) {
    return m_login && m_login->WaitCount(sub, n, timeoutMs);
}

// One port for the client: logins go on to the login server (whose answers
// and pushes come back through the relay socket), media-server requests are
// answered here.
void Platform::Loop() {
    uint8_t buf[2048];
    const sockaddr_in loginAddr = Loopback(m_login->port());
    while (!m_stop) {
        pollfd pf[2] = {{m_front, POLLIN, 0}, {m_relay, POLLIN, 0}};
        if (poll(pf, 2, 20) <= 0) continue;
        if (pf[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(m_front, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_client = from;
                    m_haveClient = true;
                }
                if (!AnswerMediaRequest(buf, static_cast<size_t>(n), from))
                    SendTo(m_relay, buf, static_cast<size_t>(n), loginAddr);
            }
        }
        if (pf[1].revents & POLLIN) {
            ssize_t n = recv(m_relay, buf, sizeof buf, 0);
            sockaddr_in to;
            bool have;
            {
                std::lock_guard<std::mutex> g(m_lock);
                to = m_client;
                have = m_haveClient;
            }
            if (n > 0 && have) SendTo(m_front, buf, static_cast<size_t>(n), to);
        }
    }
}

bool Platform::AnswerMediaRequest(const uint8_t* p, size_t n, const sockaddr_in& from) {
    Cmd head;
    if (!DecodeCmd(p, n, &head) || head.main != 3 || head.sub != 1) return false;
    if (n < kAddrRequestMin) return true;  // not for the login server either
    ++m_mediaRequests;
    const std::string device = Field(p + kIdnoOffset, 32);

    Cmd answer;
    answer.seq = head.seq;
    answer.main = 3;
    answer.sub = 2;
    answer.session = head.session;
    Bytes body;
    const Stream* st = FindStream(device);
    if (!st) {
        answer.status = 2;  // no server serves this device
    } else {
        AddrRecord rec;
        rec.lan = m_setup.address;
        rec.client1 = m_setup.address;
        rec.port = st == m_streams.front().get() && m_setup.mediaPort ? m_setup.mediaPort : st->media->port();
        body = AddrAnswerBody(rec, 0);
    }
    Bytes out = EncodeCmdPacket(answer, body);
    SendTo(m_front, out.data(), out.size(), from);
    return true;
}

// The device's camera: the file's pictures in a loop at the set rate, to
// every client whose stream request was answered. While nobody watches, the
// loop goes back to its first (key) picture so that a new client starts there.
void Platform::StreamLoop(Stream* st) {
    const auto step = std::chrono::microseconds(1000000 / std::max(1, m_setup.picturesPerSecond));
    auto next = std::chrono::steady_clock::now();
    size_t index = 0;
    uint64_t stamp = 0;
    uint32_t number = 0;  // of the pictures this stream sent
    while (!m_stop) {
        next += step;
        std::this_thread::sleep_until(next);
        const H264Picture& pic = st->pictures[index];
        bool sent;
        if (m_setup.stampSendTime) {
            Bytes frame = MediaFrame(pic.key ? 1 : 2, st->channel, uint64_t(number) << 32, pic.data);
            sent = st->media->SendStamped(frame, kFrameStampOffset);
        } else {
            sent = st->media->Send(MediaFrame(pic.key ? 1 : 2, st->channel, stamp, pic.data));
        }
        if (sent) {
            ++number;
            ++m_picturesSent;
            index = (index + 1) % st->pictures.size();
            stamp += static_cast<uint64_t>(step.count());
        } else {
            index = 0;
        }
    }
}

}  // namespace sim
