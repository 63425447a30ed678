// Drives the RTSP exchange over a plain loopback socket and hands its frames
// on the way a live-view channel does: raw frames recorded, video fed to a
// dralcet play handle from the first key frame on.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "outside/dralcet/dralcet.h"
#include "outside/dralcet/dralcet_test.h"
#include "rtsp/proto/RtspExchange.h"

// Pump() feeds received bytes to m_ex, which answers through the sink overrides below. Tests read
// the public counters and lists to see what happened.
class RtspTestClient : public IRtspExchangeSink {
public:
    struct Frame {
        int type;
        size_t length;
        uint64_t stamp;
        std::string data;
    };

    // Without decode, play stays null and OnFrame() only records and counts.
    explicit RtspTestClient(bool decode) : m_ex(this) {
        if (decode) {
            DRALCET_Initialize(0);
            DRALCET_OpenPlayHandle(0, &play);
            DRALCET_OpenStream(play, nullptr, 0, 0x200000, 0);
        }
    }
    ~RtspTestClient() override {
        Close();
        if (play) {
            DRALCET_ClosePlayHandle(play);
            DRALCET_UnInitialize(0);
        }
    }

    bool Connect(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        return m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    // An m_fd of -1 makes a repeated Close() harmless, and makes Pump() and SendBytes() report
    // failure instead of using a closed descriptor.
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    // Receives until done() holds, the peer closes or timeoutMs passes;
    // each receive is cut into pieces of at most `piece` bytes.
    bool Pump(int timeoutMs, const std::function<bool()>& done, size_t piece = 65536) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<char> buf(65536);
        // done() is asked before the clock, so a condition that already holds succeeds even with a
        // timeout of 0. It is asked again only after a whole receive has been fed, so more frames
        // may have arrived than it called for.
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until || m_fd < 0) return false;
            pollfd pf{m_fd, POLLIN, 0};
            if (poll(&pf, 1, 50) <= 0) continue;
            ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
            // 0 is an orderly close and a negative value an error; both set closed, and done()
            // gets a last say because the final bytes may have met it.
            if (n <= 0) {
                closed = true;
                return done();
            }
            for (ssize_t off = 0; off < n;) {
                // With n = 10 and piece = 4 the exchange gets 4, 4 and 2 bytes, so messages can be
                // split at awkward places. piece must be at least 1, or off would never advance.
                size_t k = std::min(piece, static_cast<size_t>(n - off));
                m_ex.OnBytes(buf.data() + off, k);
                off += static_cast<ssize_t>(k);
            }
            bytes += static_cast<uint64_t>(n);
        }
        return true;
    }

    CRtspExchange& ex() { return m_ex; }

    // IRtspExchangeSink
    int SendBytes(const char* data, int length) override {
        // Recorded before sending, so sentText also holds text that never reached the peer.
        sentText.emplace_back(data, static_cast<size_t>(length));
        size_t off = 0;
        while (m_fd >= 0 && off < static_cast<size_t>(length)) {
            // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of a SIGPIPE that would end the test process.
            ssize_t r = send(m_fd, data + off, static_cast<size_t>(length) - off, MSG_NOSIGNAL);
            if (r <= 0) return 0;
            off += static_cast<size_t>(r);
        }
        return m_fd >= 0 ? 1 : 0;
    }
    void OnPlaying() override { ++playing; }
    void OnFailed(const char* why) override {
        ++failed;
        reason = why;
    }
    void OnFrame(const char* data, int length, int type, uint32_t low, uint32_t high) override {
        // The high word goes above the low one: high 1 and low 2 give 0x100000002. The length is
        // kept for every frame, the bytes only when keepData was set beforehand.
        Frame f{type, static_cast<size_t>(length), (uint64_t(high) << 32) | low, std::string()};
        if (keepData) f.data.assign(data, static_cast<size_t>(length));
        frames.push_back(std::move(f));
        if (type == RTSP_FRAME_KEY || type == RTSP_FRAME_OTHER) ++videoFrames;
        if (!play) return;
        // As the channel: other video frames wait for the first key frame.
        if (m_decoderKeyWait) {
            // Only RTSP_FRAME_OTHER is held back here; heads and the remaining types go on to the
            // decoder even while the key frame is awaited.
            if (type == RTSP_FRAME_OTHER) return;
            if (type == RTSP_FRAME_KEY) m_decoderKeyWait = false;
        }
        int decType = DRALCET_DEC_UNKNOWN;
        // The low four bits of the type are cleared for the lookup. A head overrides whatever the
        // lookup gave.
        DRALCET_GetFrmType(0, static_cast<uint32_t>(type) & ~0xFu, &decType);
        if (type == RTSP_FRAME_HEAD) decType = DRALCET_DEC_HEAD;
        // The frame that met the reset is not fed again; decoding resumes at the next key frame.
        if (DRALCET_InputFrameData(play, data, length, decType, low, high) == DRALCET_E_RESET) {
            DRALCET_ResetStream(play);
            m_decoderKeyWait = true;
        }
    }

    DRALCET_HANDLE play = nullptr;
    std::vector<std::string> sentText;
    std::vector<Frame> frames;
    int videoFrames = 0;
    int playing = 0;
    int failed = 0;
    bool closed = false;
    bool keepData = false;
    uint64_t bytes = 0;
    std::string reason;

private:
    CRtspExchange m_ex;
    int m_fd = -1;
    bool m_decoderKeyWait = true;
};
