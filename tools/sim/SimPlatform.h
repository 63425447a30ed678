// The whole simulated platform in one in-process object, for the host's
// demo and end-to-end tests: a directory server whose one UDP port serves
// logins (DirLoginServer) and media-server requests, and a media server
// for each device that streams its video file. Everything binds to
// 127.0.0.1 (or the address set) on ephemeral ports unless a port is set.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/SimMediaServer.h"

namespace sim {

class DirLoginServer;

struct PlatformSetup {
    // The demo account: the password a user types and the digest the server
    // checks (its MD5 text, which is what the client sends); keep them a pair.
    std::string company;
    std::string user = "demo";
    std::string password = "demo";
    std::string passwordDigest = "fe01ce2a7fbac8fafaed7c982a04e229";
    // The one device with a stream; every other IDNO is unknown to the server.
    std::string device = "DEMO0001";
    // H.264 Annex B file the device's channels stream, in a loop.
    std::string videoFile;
    int picturesPerSecond = 25;
    // Port the media-server answers name for the device above: 0 for the
    // platform's own media server, else another one on 127.0.0.1 (an RTSP
    // server, say).
    uint16_t mediaPort = 0;
    // Frame stamps for delay measurements: the low half the send time
    // (CLOCK_MONOTONIC microseconds, low 32 bits, written as each
    // connection's write starts), the high half the picture's number.
    bool stampSendTime = false;

    // More accounts (their digest is what the server checks) and more
    // devices, each with its own media server and video.
    struct Account {
        std::string company, user, passwordDigest;
    };
    struct Device {
        std::string idno, videoFile;
    };
    std::vector<Account> moreAccounts;
    std::vector<Device> moreDevices;

    // IPv4 address every server binds and names; the directory port (0: any).
    std::string address = "127.0.0.1";
    uint16_t dirPort = 0;
};

// The demo video of an installed program (its share folder, found from the
// running program's folder) when it is there, else the one in the source
// tree; empty when neither is.
std::string DemoVideoFile();

class Platform {
public:
    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    bool Start(const PlatformSetup& setup, std::string* error);
    // The directory server's UDP port on 127.0.0.1.
    uint16_t DirPort() const { return m_port; }
    // Media-server requests answered so far (any device).
    int MediaRequests() const { return m_mediaRequests; }
    // Pictures the media server has sent.
    int PicturesSent() const { return m_picturesSent; }
    // Datagrams of the login channel with this sub code (3: logout) so far,
    // and a bounded real-time wait for n of them.
    size_t LoginPackets(uint16_t sub);
    bool WaitLoginPackets(uint16_t sub, size_t n, int timeoutMs);
    void Stop();

private:
    struct Stream;
    void Loop();
    void StreamLoop(Stream* stream);
    void FromClient(const uint8_t* p, size_t n, const sockaddr_in& from);
    bool AnswerMediaRequest(const uint8_t* p, size_t n, const sockaddr_in& from);
    bool AddStream(const std::string& idno, const std::string& videoFile, std::string* error);
    const Stream* FindStream(const std::string& idno) const;

    PlatformSetup m_setup;
    std::unique_ptr<DirLoginServer> m_login;
    std::vector<std::unique_ptr<Stream>> m_streams;  // the first is setup.device
    int m_front = -1;  // the port clients use
    int m_relay = -1;  // towards the login server
    uint16_t m_port = 0;
    std::mutex m_lock;
    bool m_haveClient = false;
    sockaddr_in m_client{};
    std::atomic<int> m_mediaRequests{0};
    std::atomic<int> m_picturesSent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace sim
