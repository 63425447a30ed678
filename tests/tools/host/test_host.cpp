// The host program as a user runs it: a child process against the simulated
// platform (its own built-in one, or one this test starts), checked by its
// exit code, what it prints and the JPEG it writes.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>  // after <cstdio>: it uses FILE without including it

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"
#include "tools/sim/SimPlatform.h"
#include "tools/sim/SimRtspServer.h"

namespace {

struct HostRun {
    int exitCode = -1;
    bool timedOut = false;
    std::string out;  // stdout and stderr together
};

// Runs the host with args and extra environment entries ("NAME=value");
// FLEET_PASSWORD never comes from the test's own environment. With
// interruptAfter, the host gets SIGINT once it has printed that text.
HostRun RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                int timeoutMs = 90000, const std::string& interruptAfter = "") {
    ChildOptions options;
    options.env = env;
    options.dropEnv = {"FLEET_PASSWORD="};
    options.timeoutMs = timeoutMs;
    bool interrupted = false;
    if (!interruptAfter.empty()) {
        options.onOutput = [&](const std::string& out, pid_t pid) {
            if (!interrupted && out.find(interruptAfter) != std::string::npos) {
                kill(pid, SIGINT);
                interrupted = true;
            }
        };
    }
    const ChildRun child = RunChild(FLEET_HOST_EXE, args, options);
    HostRun run;
    run.exitCode = child.ExitCode();
    run.timedOut = child.timedOut;
    run.out = child.out;
    return run;
}

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The texts appear in this order.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t p = out.find(t, at);
        ASSERT_NE(p, std::string::npos) << "\"" << t << "\" missing or out of order in:\n" << out;
        at = p + t.size();
    }
}

// Highest decoded-picture count of the progress lines.
long MostDecoded(const std::string& out) {
    std::regex line("frames ([0-9]+) received, ([0-9]+) decoded");
    long most = -1;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        most = std::max(most, std::stol((*it)[2].str()));
    return most;
}

struct Picture {
    int width = 0, height = 0;
    int colours = 0;  // distinct colours at 3 bits a channel
};

// Decodes a JPEG file; false when it is not one.
bool ReadJpeg(const std::string& path, Picture* pic) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char magic[2] = {0, 0};
    bool isJpeg = std::fread(magic, 1, 2, f) == 2 && magic[0] == 0xFF && magic[1] == 0xD8;
    std::rewind(f);
    if (!isJpeg) {
        std::fclose(f);
        return false;
    }
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    pic->width = static_cast<int>(cinfo.output_width);
    pic->height = static_cast<int>(cinfo.output_height);
    std::vector<unsigned char> row(cinfo.output_width * cinfo.output_components);
    std::set<int> colours;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (size_t x = 0; x + 2 < row.size(); x += 3)
            colours.insert((row[x] >> 5) << 6 | (row[x + 1] >> 5) << 3 | (row[x + 2] >> 5));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    pic->colours = static_cast<int>(colours.size());
    return true;
}

// The one command of the README: the built-in platform, the demo account
// and device, live view, capture, shut-down.
TEST(Host, DemoShowsTheWholePathAndWritesTheCapture) {
    TempDir tmp;
    const std::string jpeg = tmp.file("demo.jpg");
    HostRun run = RunHost({"--seconds", "2", "--jpeg", jpeg});
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
    ExpectInOrder(run.out, {"built-in platform: directory server 127.0.0.1:", "logging in to 127.0.0.1:",
                            "login message 0: logged in", "live view: device DEMO0001 channel 0",
                            "live message 0: stream accepted", "capture: " + jpeg + " (320x180",
                            "live view closed", "logged out", "done (exit 0)"});
    // Two seconds of video at the demo's 25 pictures a second.
    EXPECT_GE(MostDecoded(run.out), 25) << run.out;
    EXPECT_TRUE(Has(run.out, "| 320x180 |")) << run.out;
    EXPECT_FALSE(Has(run.out, "fe01ce2a")) << "the password's digest was printed";

    Picture pic;
    ASSERT_TRUE(ReadJpeg(jpeg, &pic)) << run.out;
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 180);
    // The fixture's colour bars, not a flat or empty picture.
    EXPECT_GE(pic.colours, 7);
}

// The same path against a platform named with --server, on another channel,
// with the password from the environment.
TEST(Host, NamedServerChannelAndPasswordFromTheEnvironment) {
    sim::PlatformSetup setup;
    setup.device = "CAR-7";
    setup.videoFile = FLEET_HOST_VIDEO;
    sim::Platform platform;
    std::string error;
    ASSERT_TRUE(platform.Start(setup, &error)) << error;
    TempDir tmp;
    const std::string jpeg = tmp.file("car7.jpg");
    HostRun run = RunHost({"--server", "127.0.0.1:" + std::to_string(platform.DirPort()), "--user", "demo",
                           "--device", "CAR-7", "--channel", "3", "--seconds", "1", "--jpeg", jpeg},
                          {"FLEET_PASSWORD=demo"});
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_FALSE(Has(run.out, "built-in platform")) << run.out;
    ExpectInOrder(run.out, {"login message 0: logged in", "live view: device CAR-7 channel 3", "capture: ",
                            "logged out"});
    EXPECT_GE(platform.MediaRequests(), 1);
    EXPECT_GT(platform.PicturesSent(), 0);
    Picture pic;
    EXPECT_TRUE(ReadJpeg(jpeg, &pic));
    platform.Stop();
}

// --rtsp: the media-server answer names an RTSP server, which sends the
// fixture once after PLAY; the capture is taken at the first picture.
TEST(Host, RtspTransportOnRequest) {
    sim::RtspSimScript script;
    script.annexB = sim::ReadFileBytes(FLEET_HOST_VIDEO);
    ASSERT_FALSE(script.annexB.empty());
    sim::SimRtspServer rtsp(script);
    sim::PlatformSetup setup;
    setup.videoFile = FLEET_HOST_VIDEO;
    setup.mediaPort = rtsp.port();
    sim::Platform platform;
    std::string error;
    ASSERT_TRUE(platform.Start(setup, &error)) << error;
    TempDir tmp;
    const std::string jpeg = tmp.file("rtsp.jpg");
    HostRun run = RunHost({"--server", "127.0.0.1:" + std::to_string(platform.DirPort()), "--user", "demo",
                           "--password", "demo", "--device", setup.device, "--rtsp", "--seconds", "0", "--jpeg",
                           jpeg});
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
    ExpectInOrder(run.out, {"live view: device DEMO0001 channel 0, main stream, RTSP", "capture: ", "logged out"});
    bool described = false;
    for (const std::string& r : rtsp.Requests()) described = described || r.rfind("DESCRIBE ", 0) == 0;
    EXPECT_TRUE(described);
    EXPECT_EQ(platform.PicturesSent(), 0) << "the platform-framing server streamed too";
    Picture pic;
    ASSERT_TRUE(ReadJpeg(jpeg, &pic)) << run.out;
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 180);
}

TEST(Host, RefusedLoginEndsBeforeAnyLiveView) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {{"--password", "wrong"}, {}},
        {{}, {"FLEET_PASSWORD=wrong"}},
        {{"--user", "nobody", "--password", "demo"}, {}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--jpeg", tmp.file("x.jpg")});
        HostRun run = RunHost(args, c.env);
        ASSERT_FALSE(run.timedOut) << run.out;
        EXPECT_EQ(run.exitCode, 4) << run.out;
        ExpectInOrder(run.out, {"login message 3: login refused (reply status 1)",
                                "error: the directory server refused the login of", "logged out", "done (exit 4)"});
        EXPECT_FALSE(Has(run.out, "live view")) << run.out;
        EXPECT_FALSE(Has(run.out, "wrong")) << "the password was printed:\n" << run.out;
        EXPECT_NE(access(tmp.file("x.jpg").c_str(), F_OK), 0);
    }
}

TEST(Host, DeviceWithoutStreamIsReportedAndTheSessionEnds) {
    TempDir tmp;
    const std::string jpeg = tmp.file("none.jpg");
    HostRun run = RunHost({"--device", "NOPE42", "--jpeg", jpeg});
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 5) << run.out;
    ExpectInOrder(run.out, {"login message 0: logged in", "live message -2:",
                            "error: no stream from device NOPE42: the directory server knows no media server",
                            "live view closed: 0 frames received, 0 pictures decoded", "logged out"});
    EXPECT_FALSE(Has(run.out, "capture:")) << run.out;
    EXPECT_NE(access(jpeg.c_str(), F_OK), 0);
}

// The media server accepts the stream request and then sends nothing.
TEST(Host, AcceptedStreamWithoutPicturesTimesOut) {
    sim::MediaServer silent;  // answers every request with result 0, no frames
    ASSERT_TRUE(silent.ok());
    sim::PlatformSetup setup;
    setup.videoFile = FLEET_HOST_VIDEO;
    setup.mediaPort = silent.port();
    sim::Platform platform;
    std::string error;
    ASSERT_TRUE(platform.Start(setup, &error)) << error;
    TempDir tmp;
    HostRun run = RunHost({"--server", "127.0.0.1:" + std::to_string(platform.DirPort()), "--user", "demo",
                           "--password", "demo", "--device", setup.device, "--video-timeout", "3", "--jpeg",
                           tmp.file("silent.jpg")});
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 5) << run.out;
    ExpectInOrder(run.out, {"live message 0: stream accepted",
                            "error: no video from device DEMO0001 channel 0 within 3 s (0 frames received)",
                            "live view closed", "logged out", "done (exit 5)"});
    EXPECT_GE(silent.Requests().size(), 1u);
    EXPECT_NE(access(tmp.file("silent.jpg").c_str(), F_OK), 0);
}

TEST(Host, CaptureThatCannotBeWrittenIsAnError) {
    TempDir tmp;
    const std::string jpeg = tmp.file("no/such/folder/x.jpg");
    HostRun run = RunHost({"--seconds", "0", "--jpeg", jpeg});
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 6) << run.out;
    ExpectInOrder(run.out, {"live message 0: stream accepted", "error: the capture " + jpeg + " was not written",
                            "live view closed", "logged out", "done (exit 6)"});
}

// Ctrl-C during the live view: the same shut-down, and the exit code says so.
TEST(Host, InterruptShutsDownInOrder) {
    TempDir tmp;
    HostRun run = RunHost({"--seconds", "60", "--jpeg", tmp.file("never.jpg")}, {}, 90000,
                          "live message 0: stream accepted");
    ASSERT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 130) << run.out;
    ExpectInOrder(run.out, {"live message 0: stream accepted", "live view closed", "logged out", "done (exit 130)"});
    EXPECT_FALSE(Has(run.out, "capture:")) << run.out;
}

// A directory address where nothing answers: a bound UDP port nobody reads.
TEST(Host, WrongAddressGetsNoAnswer) {
    uint16_t port = 0;
    int silent = sim::BindLoopback(SOCK_DGRAM, &port);
    ASSERT_GE(silent, 0);
    const std::string server = "127.0.0.1:" + std::to_string(port);
    struct Case {
        std::vector<std::string> extra;
        std::string text;
    };
    const Case cases[] = {
        // The library's own three attempts, then its message.
        {{}, "error: no answer from the directory server at " + server + " (is the address and port right?)"},
        // The host's own limit, shorter than the library's attempts.
        {{"--login-timeout", "1"}, "error: no answer from the directory server at " + server + " within 1 s"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--server", server, "--user", "demo", "--password", "demo", "--device", "D1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        HostRun run = RunHost(args);
        ASSERT_FALSE(run.timedOut) << run.out;
        EXPECT_EQ(run.exitCode, 3) << run.out;
        ExpectInOrder(run.out, {"logging in to " + server, c.text, "logged out", "done (exit 3)"});
        EXPECT_FALSE(Has(run.out, "live view")) << run.out;
    }
    close(silent);
}

TEST(Host, CommandLineErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string text;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: fleet_host"},
        {{"--server", "127.0.0.1"}, 1, "--server wants ADDR:PORT"},
        {{"--server", "127.0.0.1:70000"}, 1, "--server wants ADDR:PORT"},
        {{"--server", "127.0.0.1:5"}, 1, "--server needs --user and --device"},
        {{"--channel", "16"}, 1, "--channel: not a number from 0 to 15: 16"},
        {{"--seconds", "x"}, 1, "--seconds: not a number"},
        {{"--rtsp"}, 1, "--rtsp needs --server"},
        {{"--jpeg"}, 1, "--jpeg needs a value"},
        {{"--frobnicate"}, 1, "unknown option: --frobnicate"},
    };
    for (const Case& c : cases) {
        HostRun run = RunHost(c.args, {}, 20000);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << "\n" << run.out;
        EXPECT_TRUE(Has(run.out, c.text)) << c.args[0] << "\n" << run.out;
        // Nothing was started for a bad command line.
        EXPECT_FALSE(Has(run.out, "logging in")) << run.out;
    }
}

}  // namespace
