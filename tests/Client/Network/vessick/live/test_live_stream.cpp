// Live view end to end on loopback: the simulated directory answers the
// address request, the simulated media server streams the H.264 fixture in
// the platform framing, the decoder stand-in decodes it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <vector>

#include "LiveFrames.h"
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "live/IRPTransmit.h"
#include "live/LiveApi.h"
#include "outside/dralcet/dralcet_test.h"
#include "platform/time.h"
#include "support/TempDir.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimNet.h"
#include "tools/sim/SimRtspServer.h"
#include "wirrock/wirrock_test.h"

namespace {

// The view behind a handle the test holds open.
CHandleRef<CLiveView> View(LiveHandle* h) { return LookupHandle<CLiveView>(h); }

// Two different values, so the window reported by a decoder shows which handle's start call
// supplied it.
const HWND kWindowA = reinterpret_cast<HWND>(0xA1);
const HWND kWindowB = reinterpret_cast<HWND>(0xB2);

// Collects the codes given to a message callback. The test polls Count while codes are still
// arriving, so both sides take the lock.
class Messages {
public:
    // A plain callback has no object of its own, so the recorder travels in the user pointer. It
    // must outlive the callbacks, which is why tests close the handle before it goes out of scope.
    static void CB(int code, void* user) {
        auto* self = static_cast<Messages*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->codes.push_back(code);
    }
    // Returns how often a code came, not just whether, so a message sent twice is noticed.
    int Count(int code) {
        std::lock_guard<std::mutex> lock(m);
        int n = 0;
        for (int c : codes) n += c == code;
        return n;
    }

private:
    std::mutex m;
    std::vector<int> codes;
};

// Bounded wait on a condition, polling.
template <class F>
bool WaitFor(F done, int ms = 10000) {
    // Only the sleeps are counted, at most 2000 with the default limit, so a slow condition can
    // stretch the real wait beyond ms.
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        sim::SleepMs(5);
    }
    // One last look, since the condition may have come true during the final sleep.
    return done();
}

sim::Bytes ToBytes(const std::vector<uint8_t>& v) { return sim::Bytes(v.begin(), v.end()); }

// The channel fills the high word and the unit index drives the low one: channel 2, unit 3 gives
// high 2 and low 120001. A frame that reaches the wrong channel therefore shows in its stamp.
uint64_t StampOf(int channel, size_t i) { return (uint64_t(channel) << 32) | (40000u * i + 1); }

// A 284-byte head naming H.264 and G.711 A-law.
sim::Bytes Head() {
    sim::Bytes h(DRALCET_HEAD_SIZE, 0);
    h[0] = 0x01, h[3] = 0x40;
    // The fields at offsets 4 and 8 are read as little-endian words, so setting the first byte is
    // enough for a small value.
    h[4] = 1;
    h[8] = DRALCET_ACODEC_G711A;
    return h;
}

// Each test gets its own directory and media server, and the library is pointed at the ports they
// report. Tests then only choose what the media server sends.
class LiveStream : public ::testing::Test {
protected:
    void SetUp() override {
        units = H264Units();
        // The tests count on this number: 31 callbacks are the head plus 30 units, 21 are the head
        // plus units 10 to 29.
        ASSERT_EQ(30u, units.size());
        ASSERT_EQ(0, GlobalInitialize(0, 128, 2000, 4));
        // Keeps the UDP side on the loopback interface, where the simulated directory listens.
        WIRROCK_TestSetUdpBindAddress(htonl(INADDR_LOOPBACK));
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(media.ok());
        ServeAddress(media.port());
        CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
        CGlobal::GetInstance()->SetSession("live-session");
    }
    // The directory names 127.0.0.1:port as the media server.
    void ServeAddress(uint16_t port) {
        // Setting the script again replaces the answer, which is how the RTSP test redirects the
        // client to another server.
        dir.SetUdpScript(sim::AnswerAddressAt(port));
    }
    void TearDown() override {
        // The client goes down first, while its servers are still there, so stopping them cannot
        // start a reconnect.
        GlobalUnInitialize();
        media.Stop();
        dir.Stop();
        // The offset is shared by the whole process; left in place, the shift made by the
        // reconnect test would carry over into later tests.
        SetTickTestOffset(0);
    }

    // The fixture on one channel from unit `from` on, behind the head.
    std::vector<sim::Bytes> Stream(int channel, size_t from = 0, bool head = true) {
        // The result holds 30 - from units plus the optional head: 31 frames by default, 26 from
        // unit 5 on.
        std::vector<sim::Bytes> frames;
        if (head) frames.push_back(sim::MediaFrame(0, uint32_t(channel), 0, Head()));
        // The stamp follows the unit's own index, not its place in this list, so unit 10 carries
        // the same stamp wherever the stream starts.
        for (size_t i = from; i < units.size(); ++i)
            frames.push_back(sim::MediaFrame(units[i].key ? 1 : 2, uint32_t(channel), StampOf(channel, i),
                                             ToBytes(units[i].data)));
        return frames;
    }

    // Every frame of the fixture from `from` on, as the callback must see it.
    void ExpectFrames(const std::vector<SeenFrame>& seen, size_t at, int channel, size_t from) {
        // Guards the indexing below. With at 1 and from 10 it asks for 21 entries, and seen[1] is
        // then compared with unit 10.
        ASSERT_GE(seen.size(), at + units.size() - from);
        for (size_t i = from; i < units.size(); ++i) {
            const SeenFrame& f = seen[at + i - from];
            EXPECT_EQ(int(units[i].key ? kLiveFrameKey : kLiveFrameOther), f.type) << i;
            EXPECT_EQ(units[i].data, f.data) << i;
            // The callback gets the 64-bit stamp as two halves, so each is compared separately.
            EXPECT_EQ(uint32_t(StampOf(channel, i)), f.low) << i;
            EXPECT_EQ(uint32_t(StampOf(channel, i) >> 32), f.high) << i;
        }
    }

    DralcetTestPlayInfo Decoded(LiveHandle* h) {
        DRALCET_HANDLE play = View(h)->task->Channel(View(h)->channel).GetPlayHandle();
        DralcetTestPlayInfo info{};
        // Waits until the decoder has worked off its input, otherwise the counts could still be
        // rising. These are EXPECTs because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 20000));
        EXPECT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(play, &info));
        return info;
    }

    // Keeps the order in which the server lists the frames, so index 1 is the second frame of that
    // type.
    std::vector<sim::ClientFrame> FramesOfType(uint8_t type) {
        std::vector<sim::ClientFrame> out;
        for (auto& f : media.ClientFrames())
            if (f.type == type) out.push_back(f);
        return out;
    }

    std::vector<AccessUnit> units;
    // Both servers are built with the fixture, before SetUp asks for their ports.
    sim::DirServer dir;
    sim::MediaServer media;
};

TEST_F(LiveStream, OwnTaskDecodesTheFixtureAndHandsOnEveryFrameFromTheKeyFrame) {
    // Starts mid-group: frames 5..9 are held back, decoding starts at 10.
    std::vector<sim::Bytes> frames = Stream(1, 5);
    // The frames are captured by value, so the script keeps its own copy for whenever a request
    // arrives.
    media.SetScript([frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    });
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-1", 1, 1, 0, 0, &h));
    RawRecorder raw;
    Messages msgs;
    // A handle from LiveOpenRealPlay talks RTSP unless this is switched off, as the RTSP test
    // shows by leaving the call out. The media server here expects the platform framing.
    ASSERT_EQ(0, LiveSetUseRtsp(h, 0));
    ASSERT_EQ(0, LiveSetRealParam(h, 1, 0, 0));
    EXPECT_EQ(1, View(h)->task->GetRequestFlag1());
    ASSERT_EQ(0, LiveSetRealMsgCallBack(h, &msgs, &Messages::CB));
    ASSERT_EQ(0, LiveSetRealDataCallBack(h, &raw, &RawRecorder::CB));
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindowA, 0));
    // The same handle cannot be started twice; the second call is refused and the first start goes
    // on.
    EXPECT_EQ(1, LiveStartRealPlay(h, kWindowA, 0));

    ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 21; })) << raw.Count();
    std::vector<SeenFrame> seen = raw.Take();
    // The wait accepts more than 21, this does not: had units 5 to 9 slipped through, there would
    // be 26.
    ASSERT_EQ(21u, seen.size());
    EXPECT_EQ(1, seen[0].type);
    EXPECT_EQ(Head(), ToBytes(seen[0].data));
    ExpectFrames(seen, 1, 1, 10);
    EXPECT_EQ(1, msgs.Count(0));

    DralcetTestPlayInfo info = Decoded(h);
    // One picture for each of units 10 to 29, and none refused, so the decoder was not given the
    // units before the key frame either.
    EXPECT_EQ(20, info.pictures);
    EXPECT_EQ(0, info.framesRefused);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(180, info.height);
    EXPECT_EQ(kWindowA, info.window);

    TempDir tmp;
    const std::string jpeg = tmp.file("live.jpg");
    EXPECT_EQ(0, LiveCaptureJPEG(h, jpeg.c_str()));
    std::vector<uint8_t> file = ReadFileBytes(jpeg);
    ASSERT_GT(file.size(), 100u);
    // A JPEG file opens with FF D8 and closes with FF D9.
    EXPECT_EQ(0xFF, file[0]);
    EXPECT_EQ(0xD8, file[1]);
    EXPECT_EQ(0xD9, file.back());
    // Its frame header names the picture's size.
    int width = 0, height = 0;
    // Starts behind the two opening bytes; the bound keeps file[i + 8], the furthest byte read,
    // inside the file.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        // C0 marks a baseline and C2 a progressive frame header. Height and width follow as
        // big-endian pairs: 01 40 is 1 * 256 + 64 = 320, 00 B4 is 180.
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            height = file[i + 5] << 8 | file[i + 6];
            width = file[i + 7] << 8 | file[i + 8];
            break;
        }
    }
    EXPECT_EQ(320, width);
    EXPECT_EQ(180, height);

    // The stream request: media type 1, the device, channel 1, stream 1.
    std::vector<sim::Request> reqs = media.Requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(3, reqs[0].head.main);
    EXPECT_EQ(3, reqs[0].head.sub);
    // Fatal, because the reads below use fixed offsets up to byte 47: the media type at 0, the
    // device from 4, the channel at 36, the stream at 40 and two 16-bit fields at 44 and 46.
    ASSERT_EQ(48u, reqs[0].body.size());
    EXPECT_EQ(1u, sim::GetU32(reqs[0].body.data()));
    EXPECT_EQ("DEV-1", std::string(reinterpret_cast<const char*>(reqs[0].body.data() + 4)));
    EXPECT_EQ(1u, sim::GetU32(reqs[0].body.data() + 36));
    EXPECT_EQ(1u, sim::GetU32(reqs[0].body.data() + 40));
    // A shared task puts its channel mask here; an own task leaves it 0.
    EXPECT_EQ(0u, sim::GetU16(reqs[0].body.data() + 44));
    EXPECT_EQ(1u, sim::GetU16(reqs[0].body.data() + 46));

    EXPECT_EQ(0, LiveStopRealPlay(h));
    // Stopping removes the channel's decoder but leaves the handle open, so the view can still be
    // looked up.
    EXPECT_FALSE(View(h)->task->Channel(1).HasDecoder());
    EXPECT_EQ(1, LiveStopRealPlay(h));
    EXPECT_EQ(0, LiveCloseRealPlay(h));
    // The server notices the closed connection a little later, hence the polling. After that no
    // further frame can arrive and the count below is final.
    EXPECT_TRUE(WaitFor([&] { return media.OpenConnections() == 0; }));
    EXPECT_EQ(1u, FramesOfType(8).size());
}

TEST_F(LiveStream, SharedHandlesOfOneDeviceUseOneConnectionAndEachChannelGetsItsFrames) {
    // The server accepts the request but sends nothing by itself; the test pushes the frames later
    // in an order of its own.
    media.SetScript([](const sim::Request&) { return sim::MediaAction(); });
    LiveHandle *a = nullptr, *b = nullptr;
    // The Ex form shares a task between handles with the same device and stream, here DEV-2 and 1,
    // while the channels 0 and 2 differ.
    ASSERT_EQ(0, LiveOpenRealPlayEx("DEV-2", 0, 1, 0, 0, &a));
    ASSERT_EQ(0, LiveOpenRealPlayEx("DEV-2", 2, 1, 0, 0, &b));
    ASSERT_EQ(View(a)->task, View(b)->task);
    RawRecorder rawA, rawB;
    Messages msgsA, msgsB;
    LiveSetRealMsgCallBack(a, &msgsA, &Messages::CB);
    LiveSetRealDataCallBack(a, &rawA, &RawRecorder::CB);
    LiveSetRealDataCallBack(b, &rawB, &RawRecorder::CB);
    ASSERT_EQ(0, LiveStartRealPlay(a, kWindowA, 0));
    // Waiting before channel 2 starts fixes the mask in the request at 1, channel 0 alone.
    ASSERT_TRUE(WaitFor([&] { return msgsA.Count(0) == 1; }));
    // Channel 2 joins the running task: it learns the state at once.
    LiveSetRealMsgCallBack(b, &msgsB, &Messages::CB);
    // Setting the callback alone tells channel 2 nothing, although the connection is already up.
    EXPECT_EQ(0, msgsB.Count(0));
    ASSERT_EQ(0, LiveStartRealPlay(b, kWindowB, 0));
    EXPECT_EQ(1, msgsB.Count(0));
    // Bit 0 for channel 0 and bit 2 for channel 2: 1 + 4 = 5.
    EXPECT_EQ(5u, View(a)->task->GetChannelMask());
    // The request named channel 99 and the mask of that moment; the mask 5
    // follows in its own frame.
    std::vector<sim::Request> reqs = media.Requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(99u, sim::GetU32(reqs[0].body.data() + 36));
    EXPECT_EQ(1u, sim::GetU16(reqs[0].body.data() + 44));
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(28).size() == 1; }));
    EXPECT_EQ(sim::Bytes({5, 0, 0, 0, 0, 0, 0, 0}), FramesOfType(28)[0].body);

    // Both channels interleaved on the one connection, one head for both.
    std::vector<sim::Bytes> s0 = Stream(0), s2 = Stream(2, 0, false);
    ASSERT_TRUE(media.Send(s0[0]));
    // s0 begins with the head and s2 does not, so unit i is s0[i + 1] but s2[i].
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_TRUE(media.Send(s0[i + 1]));
        ASSERT_TRUE(media.Send(s2[i]));
    }
    ASSERT_TRUE(WaitFor([&] { return rawA.Count() >= 31 && rawB.Count() >= 31; }));
    std::vector<SeenFrame> seenA = rawA.Take(), seenB = rawB.Take();
    ASSERT_EQ(31u, seenA.size());
    ASSERT_EQ(31u, seenB.size());
    EXPECT_EQ(1, seenA[0].type);
    EXPECT_EQ(1, seenB[0].type);
    ExpectFrames(seenA, 1, 0, 0);
    ExpectFrames(seenB, 1, 2, 0);
    EXPECT_EQ(30, Decoded(a).pictures);
    EXPECT_EQ(30, Decoded(b).pictures);
    EXPECT_EQ(kWindowB, Decoded(b).window);
    EXPECT_EQ(1, media.Connections());

    // A status frame reaches every channel's message callback.
    ASSERT_TRUE(media.Send(sim::StatusFrame(7)));
    // Status 7 from the server comes out of the callback as -15.
    ASSERT_TRUE(WaitFor([&] { return msgsA.Count(-15) == 1 && msgsB.Count(-15) == 1; }));

    // Channel 0 stops: the mask 4 goes out, the stream stays for channel 2.
    EXPECT_EQ(0, LiveStopRealPlay(a));
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(28).size() == 2; }));
    EXPECT_EQ(sim::Bytes({4, 0, 0, 0, 0, 0, 0, 0}), FramesOfType(28)[1].body);
    EXPECT_EQ(1, media.OpenConnections());

    // The first close leaves the task to the second handle; the last ends it.
    CIRPTransmit* task = View(a)->task;
    EXPECT_EQ(0, LiveCloseRealPlay(a));
    EXPECT_EQ(task, CGlobal::GetInstance()->SharedLiveTable().Find("DEV-2", 1));
    EXPECT_EQ(1, media.OpenConnections());
    EXPECT_EQ(0, LiveCloseRealPlay(b));
    EXPECT_EQ(nullptr, CGlobal::GetInstance()->SharedLiveTable().Find("DEV-2", 1));
    EXPECT_TRUE(WaitFor([&] { return media.OpenConnections() == 0; }));
    EXPECT_EQ(1, media.Connections());
}

TEST_F(LiveStream, SwitchSoundAndPtzRequestsReachTheServerAsFrames) {
    media.SetScript([](const sim::Request&) { return sim::MediaAction(); });
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-3", 4, 1, 0, 0, &h));
    Messages msgs;
    LiveSetUseRtsp(h, 0);
    LiveSetRealMsgCallBack(h, &msgs, &Messages::CB);
    // Refused, since there is no session yet to carry the command.
    EXPECT_EQ(1, LivePtzCtrl(h, 1, 2, 3));
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindowA, 0));
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(0) == 1; }));
    // Established, the task has nothing to do between commands: it is paced
    // long, and each command wakes it.
    ASSERT_TRUE(WaitFor([&] { return View(h)->task->GetPaceMs() > SKENNOW_PASS_MS; }));

    EXPECT_EQ(0, LiveSwitchStream(h, 0x100));  // low 8 bits: 0
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(31).size() == 1; }));
    EXPECT_EQ(0, LiveSwitchStream(h, 2));
    // Each command is awaited before the next is sent, so the positions checked below are certain.
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(31).size() == 2; }));
    EXPECT_EQ(0, LivePlaySound(h, 1));
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(13).size() == 1; }));
    EXPECT_EQ(0, LiveRequireAudio(h));
    // Sound and the audio request both go out as type 13, so the count rises to 2.
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(13).size() == 2; }));
    EXPECT_EQ(0, LivePtzCtrl(h, 21, -1, 7));
    ASSERT_TRUE(WaitFor([&] { return FramesOfType(26).size() == 1; }));

    EXPECT_EQ(sim::Bytes({0, 0, 0, 0, 0, 0, 0, 0}), FramesOfType(31)[0].body);
    // In this framing the stream number is not sent as given: 0 goes out as 0, but 2 as 1. The
    // RTSP form sends the number itself.
    EXPECT_EQ(sim::Bytes({1, 0, 0, 0, 0, 0, 0, 0}), FramesOfType(31)[1].body);
    EXPECT_TRUE(FramesOfType(13)[0].body.empty());
    // Four little-endian words: 0, then the three arguments 21, -1 as four FF bytes, and 7.
    EXPECT_EQ(sim::Bytes({0, 0, 0, 0, 21, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}), FramesOfType(26)[0].body);
    // An own task never sends a channel mask.
    EXPECT_TRUE(FramesOfType(28).empty());
    EXPECT_EQ(0u, media.StrayBytes());
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

TEST_F(LiveStream, DroppedConnectionResumesWithOneMessageAndDecodesFromTheNextKeyFrame) {
    std::atomic<int> served{0};
    std::vector<sim::Bytes> first = Stream(0), again = Stream(0, 5);
    media.SetScript([&served, first, again](const sim::Request&) {
        sim::MediaAction a;
        // The old count is compared, so the first request gets the whole stream and later ones the
        // stream that starts mid-group.
        a.frames = served++ == 0 ? first : again;
        return a;
    });
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-4", 0, 1, 0, 0, &h));
    RawRecorder raw;
    Messages msgs;
    LiveSetUseRtsp(h, 0);
    LiveSetRealMsgCallBack(h, &msgs, &Messages::CB);
    LiveSetRealDataCallBack(h, &raw, &RawRecorder::CB);
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindowA, 0));
    ASSERT_TRUE(WaitFor([&] { return raw.Count() == 31; }));
    EXPECT_EQ(30, Decoded(h).pictures);

    media.DropConnections();
    // The loss has to be noticed before the clock is moved, so that the jump applies to the
    // reconnect.
    ASSERT_TRUE(WaitFor([&] { return msgs.Count(-4) == 1; }));
    // The next address request is due 5000 ms after the previous one.
    AddTickTestOffset(6000);
    ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 31 + 21; })) << raw.Count();
    std::vector<SeenFrame> seen = raw.Take();
    ASSERT_EQ(31u + 21u, seen.size());
    // Entries 0 to 30 belong to the first connection; 31 is the head sent again and 32 is unit 10.
    EXPECT_EQ(1, seen[31].type);
    ExpectFrames(seen, 32, 0, 10);
    EXPECT_EQ(1, msgs.Count(-4));
    EXPECT_EQ(2, msgs.Count(0));
    EXPECT_EQ(2, media.Connections());
    DralcetTestPlayInfo info = Decoded(h);
    // The count runs on from 30 instead of starting at 0, so the decoder was kept across the
    // reconnect.
    EXPECT_EQ(30 + 20, info.pictures);
    EXPECT_EQ(0, info.framesRefused);
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

TEST_F(LiveStream, TwoHandlesOnOneChannelShareTheConnectionUntilBothClose) {
    std::vector<sim::Bytes> frames = Stream(1);
    media.SetScript([frames](const sim::Request&) {
        sim::MediaAction a;
        a.frames = frames;
        return a;
    });
    LiveHandle *a = nullptr, *b = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlayEx("DEV-5", 1, 2, 0, 0, &a));
    ASSERT_EQ(0, LiveOpenRealPlayEx("DEV-5", 1, 2, 0, 0, &b));
    ASSERT_EQ(View(a)->task, View(b)->task);
    RawRecorder raw;
    // The callback belongs to the channel, so frames arrive through it even though the other
    // handle starts the stream.
    LiveSetRealDataCallBack(b, &raw, &RawRecorder::CB);
    ASSERT_EQ(0, LiveStartRealPlay(a, kWindowA, 0));
    // Unlike a second start on one handle, a second handle may start a channel that is already
    // playing.
    ASSERT_EQ(0, LiveStartRealPlay(b, kWindowA, 0));
    ASSERT_TRUE(WaitFor([&] { return raw.Count() == 31; }));
    EXPECT_EQ(30, Decoded(b).pictures);
    EXPECT_EQ(1, media.Connections());
    CIRPTransmit* task = View(b)->task;
    EXPECT_EQ(0, LiveCloseRealPlay(a));
    EXPECT_EQ(task, CGlobal::GetInstance()->SharedLiveTable().Find("DEV-5", 2));
    // The pointer may still be used here because the second handle keeps the task alive; after its
    // close it is not touched again.
    EXPECT_EQ(1, task->IsRunning());
    EXPECT_EQ(1, media.OpenConnections());
    EXPECT_EQ(0, LiveCloseRealPlay(b));
    EXPECT_TRUE(WaitFor([&] { return media.OpenConnections() == 0; }));
    EXPECT_EQ(1, media.Connections());
    EXPECT_EQ(1u, FramesOfType(8).size());
}

TEST_F(LiveStream, OverRtspTheStreamCommandsGoAsParameters) {
    sim::RtspSimScript script;
    script.annexB = ReadFileBytes(FixturePath("h264_320x180_30f.h264"));
    sim::SimRtspServer rtsp(script);
    // Replaces the address set up by the fixture and has to come before the start, which asks the
    // directory for it.
    ServeAddress(rtsp.port());
    LiveHandle* h = nullptr;
    ASSERT_EQ(0, LiveOpenRealPlay("DEV-6", 0, 1, 0, 0, &h));
    RawRecorder raw;
    LiveSetRealDataCallBack(h, &raw, &RawRecorder::CB);
    ASSERT_EQ(0, LiveStartRealPlay(h, kWindowA, 0));
    // 30 and not 31: over RTSP no head comes first, and the first callback is already the key
    // frame.
    ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 30; })) << raw.Count();
    EXPECT_EQ(int(kLiveFrameKey), raw.Types()[0]);
    ASSERT_TRUE(WaitFor([&] { return View(h)->task->GetPaceMs() > SKENNOW_PASS_MS; }));
    // The flow figure is still taken every second.
    int kbps = 0;
    EXPECT_TRUE(WaitFor([&] { return LiveGetFlowRate(h, &kbps) == 0 && kbps > 0; }));

    // Looks for a SET_PARAMETER request holding exactly this line. The line breaks on both sides
    // keep "ChangeStream: 2" from matching a longer number such as 20.
    auto requestWith = [&](const std::string& line) {
        return WaitFor([&] {
            for (const std::string& r : rtsp.Requests())
                if (r.rfind("SET_PARAMETER ", 0) == 0 && r.find("\r\n" + line + "\r\n") != std::string::npos)
                    return true;
            return false;
        });
    };
    // Only the low 8 bits count, so 0x102 asks for stream 2.
    EXPECT_EQ(0, LiveSwitchStream(h, 0x102));
    EXPECT_TRUE(requestWith("ChangeStream: 2"));
    EXPECT_EQ(0, LivePlaySound(h, 1));
    EXPECT_TRUE(requestWith("OpenAudio: 1"));
    EXPECT_EQ(0, LivePtzCtrl(h, 21, -1, 7));
    EXPECT_TRUE(requestWith("PtzCtrl: 21,-1,7"));
    // Commands queued together go one a pass, none left behind.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(0, LivePtzCtrl(h, i, 0, 0));
    // The whole request history is searched each time, so this proves that all three arrived, not
    // their order.
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(requestWith("PtzCtrl: " + std::to_string(i) + ",0,0"));
    EXPECT_EQ(0, LiveCloseRealPlay(h));
}

}  // namespace
