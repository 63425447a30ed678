// Several channels and several files on the multi-channel player, against
// the simulated media server.
#include <string>

#include "PlaybackTestUtil.h"

namespace {

using namespace pbtest;
using tasktest::WaitFor;

class PlaybackMulti : public PlaybackTask {
protected:
    // Gives each file its own name and the channel equal to its index, so a test can tell from the
    // request which file went to which channel.
    PlaybackFileSet Set(int files, uint32_t location = 2) {
        PlaybackFileSet s;
        // Entries beyond the given count, and the play mode, stay zero unless a test sets them.
        memset(&s, 0, sizeof s);
        for (int i = 0; i < files; ++i) {
            _tagGPSFile f = File();
            f.nLocation = location;
            snprintf(f.szFile, sizeof f.szFile, "/rec/file%d.264", i);
            memcpy(s.file[i], &f, sizeof s.file[i]);
            s.nChannel[i] = uint32_t(i);
        }
        s.nFileCount = uint32_t(files);
        s.nBegMs = 0;
        s.nEndMs = 1200;
        return s;
    }
    // Counts over all sessions of the test. Type 21 is a control frame and type 27 a buffer
    // report.
    size_t ClientFramesOf(uint8_t type) {
        size_t n = 0;
        for (const sim::ClientFrame& f : m_media.ClientFrames()) n += f.type == type;
        return n;
    }
    // Every channel has decoded the whole fixture.
    void ExpectEachChannelDecodes(const std::vector<uint32_t>& channels) {
        DRALCET_HANDLE player = m_task.GetMultiHandle();
        ASSERT_NE(nullptr, player);
        // The recorder counts frames of all channels together, so two channels make 60 and three
        // make 90.
        ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30 * channels.size(); }));
        // Under the manual clock the queues do not move by themselves. All channels are stepped to
        // the end, and the wait lets decoding finish before the counts are read.
        ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(player, DRALCET_TEST_STEP_ALL, 0));
        ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(player, 10000));
        for (uint32_t c : channels) {
            DralcetTestPlayInfo info{};
            ASSERT_EQ(DRALCET_OK, DralcetTest_GetChannelInfo(player, int(c), &info)) << c;
            EXPECT_EQ(30, info.pictures) << c;
            EXPECT_EQ(320, info.width) << c;
        }
    }
};

TEST_F(PlaybackMulti, ChannelMaskPlaysOneFileOnItsChannels) {
    m_plan->channels = {1, 3};
    const _tagGPSFile f = File();
    // Bits 1 and 3 of the mask name the channels, the same two that the simulator sends.
    ASSERT_EQ(0, m_task.StartPlaybackMul(&f, 0b1010, 0, 1200, 0, kWindow, 0));
    EXPECT_EQ(nullptr, m_task.GetPlayHandle());
    ASSERT_NE(nullptr, m_task.GetMultiHandle());
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(m_task.GetMultiHandle(), 1));
    ASSERT_TRUE(WaitRequests(1));
    const sim::PlayRequest r = StreamRequest(0);
    // The mask travels in the upper half of the channel word: 0b1010 is 0xA, and 0xA << 16 is
    // 0xA0000.
    EXPECT_EQ(0xA0000u, r.channel);
    EXPECT_EQ(5u, r.mediaType);
    ExpectEachChannelDecodes({1, 3});
    // A channel the mask does not name has no queue.
    DralcetTestPlayInfo info{};
    EXPECT_NE(DRALCET_OK, DralcetTest_GetChannelInfo(m_task.GetMultiHandle(), 0, &info));
    EXPECT_EQ(1, m_task.StartPlaybackMul(&f, 0x10000, 0, 1200, 0, kWindow, 0));  // running
    m_task.StopPlay();
    EXPECT_EQ(1, m_task.StartPlaybackMul(&f, 0x10000, 0, 1200, 0, kWindow, 0));  // no channel in bits 0-15
}

TEST_F(PlaybackMulti, ASetOfServerFilesGoesAsTheMultiFileRequest) {
    m_plan->channels = {0, 1, 2};
    const PlaybackFileSet s = Set(3);
    ASSERT_EQ(0, m_task.StartPlaybackEx(&s, kWindow, 0));
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(m_task.GetMultiHandle(), 1));
    ASSERT_TRUE(WaitRequests(1));
    const sim::Request req = m_media.Requests()[0];
    EXPECT_EQ(36, req.head.sub);
    // 48 bytes of head and a body of 1364.
    EXPECT_EQ(48u + 1364u, req.head.total);
    sim::PlayRequest r;
    ASSERT_TRUE(sim::DecodeMultiFileRequest(req.body, &r));
    EXPECT_EQ(9u, r.mediaType);
    // The names are joined with semicolons in the order of the set, and the channel list keeps the
    // same order.
    EXPECT_EQ("/rec/file0.264;/rec/file1.264;/rec/file2.264", r.names);
    EXPECT_EQ(0, r.channels[0]);
    EXPECT_EQ(1, r.channels[1]);
    EXPECT_EQ(2, r.channels[2]);
    EXPECT_EQ(0, r.playMode);
    // The year is sent as its distance from 2000, so 2019 becomes 19.
    EXPECT_EQ(19, r.year);
    ExpectEachChannelDecodes({0, 1, 2});
}

TEST_F(PlaybackMulti, WithoutServerMultiASetGoesAsThePlainRequest) {
    m_task.SetServerMulti(0);
    const PlaybackFileSet s = Set(3);
    ASSERT_EQ(0, m_task.StartPlaybackEx(&s, kWindow, 0));
    ASSERT_TRUE(WaitRequests(1));
    EXPECT_EQ(5u, StreamRequest(0).mediaType);  // sub 5 checked there
}

TEST_F(PlaybackMulti, BufferReportEvery3000MsOnlyOnTheMultiChannelPlayer) {
    m_plan->endType = 0;
    // Even a single file runs on the multi-channel player when it is started as a set, which is
    // what turns the report on.
    const PlaybackFileSet s = Set(1);
    ASSERT_EQ(0, m_task.StartPlaybackEx(&s, kWindow, 0));
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(m_task.GetMultiHandle(), 1));
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    usleep(100 * 1000);
    EXPECT_EQ(0u, ClientFramesOf(27));
    for (size_t n = 1; n <= 2; ++n) {
        // Moves the task's tick count forward instead of waiting three seconds. Each step of 3100
        // ms passes the interval once, so exactly one more report may come per round.
        SetTickTestOffset(GetTickTestOffset() + 3100);
        ASSERT_TRUE(WaitFor([&] { return ClientFramesOf(27) == n; }));
    }
    for (const sim::ClientFrame& f : m_media.ClientFrames()) {
        if (f.type != 27) continue;
        ASSERT_EQ(20u, f.body.size());
        uint32_t seconds = 99;
        // The expected value can be read after the fact, because the manual clock has kept the
        // queue as it was when the report went out.
        DRALCET_MPBGetVideoFrameMaxSecond(m_task.GetMultiHandle(), &seconds);
        EXPECT_EQ(seconds, sim::GetU32(f.body.data()));
        EXPECT_EQ(sim::Bytes(16, 0), sim::Bytes(f.body.begin() + 4, f.body.end()));
    }
    m_task.StopPlay();
    // Single channel: never.
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 60; }));
    SetTickTestOffset(GetTickTestOffset() + 3100);
    usleep(100 * 1000);
    SetTickTestOffset(GetTickTestOffset() + 3100);
    usleep(100 * 1000);
    // The count still includes the two reports of the first session, so 2 means that the
    // single-channel session added none.
    EXPECT_EQ(2u, ClientFramesOf(27));
}

// The mode goes out inside the request, so no control frame is sent at the start, yet the task
// must remember it. The resume after the pause then sends code 1 and not code 0 for normal play.
TEST_F(PlaybackMulti, ASetStartedInIFrameModeResumesIt) {
    m_plan->endType = 0;
    PlaybackFileSet s = Set(2);
    s.nPlayMode = 3;
    ASSERT_EQ(0, m_task.StartPlaybackEx(&s, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() > 0; }));
    EXPECT_EQ(1u, m_task.GetControlState().code);  // not sent: the request carries the mode
    EXPECT_EQ(0, m_task.Pause(1));
    ASSERT_TRUE(WaitFor([&] { return ClientFramesOf(21) == 1; }));
    EXPECT_EQ(0, m_task.Pause(0));
    ASSERT_TRUE(WaitFor([&] { return ClientFramesOf(21) == 2; }));
    std::vector<uint32_t> codes;
    for (const sim::ClientFrame& f : m_media.ClientFrames())
        if (f.type == 21) codes.push_back(sim::GetU32(f.body.data()));
    EXPECT_EQ((std::vector<uint32_t>{3, 1}), codes);
}

// A single-channel player answers such a seek from its own queue, but here the server is asked
// even though the target is queued. The simulator sends 20 pictures again on each of two channels,
// which takes the count from 60 to 100. The first lies 200 ms before the target, near enough to
// end the seek, so all 40 reach the player.
TEST_F(PlaybackMulti, ASeekAlwaysAsksTheServerAndAFrameNearTheTargetEndsIt) {
    sim::ServeSeeks(m_media, m_plan);
    m_plan->channels = {1, 3};
    m_plan->endType = 0;
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlaybackMul(&f, 0b1010, 0, 1200, 0, kWindow, 0));
    DRALCET_HANDLE player = m_task.GetMultiHandle();
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(player, 1));
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 60; }));
    const int64_t before = DralcetTest_GetInputCount(player);
    EXPECT_EQ(1, m_task.SetPlayTime(600));  // held by the player, asked all the same
    int pos = -1;
    EXPECT_EQ(0, m_task.GetPlayTime(&pos));
    EXPECT_EQ(600, pos);
    ASSERT_TRUE(WaitFor([&] { return ClientFramesOf(21) == 1; }));
    // From key picture 10 (400 ms, within 500000 us): nothing dropped.
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 100; }));
    ASSERT_TRUE(WaitFor([&] { return DralcetTest_GetInputCount(player) - before >= 40; }));
    EXPECT_EQ(0, m_task.GetControlState().seekPending);
}

TEST_F(PlaybackMulti, SetsThatDoNotFitAreRefused) {
    PlaybackFileSet s = Set(16);
    // A set has room for 16 files, so the count must be refused before entry 17 is read.
    s.nFileCount = 17;
    EXPECT_EQ(1, m_task.StartPlaybackEx(&s, kWindow, 0));
    s.nFileCount = 0;
    EXPECT_EQ(1, m_task.StartPlaybackEx(&s, kWindow, 0));
    // Names that joined take 1280 characters.
    const int handles = DralcetTest_OpenHandleCount();
    s = Set(8);
    // Writes the name at the very start of the entry, which relies on the name being its first
    // field.
    auto name = [&](int i, size_t n) {
        char* p = reinterpret_cast<char*>(s.file[i]);
        memset(p, 'n', n);
        p[n] = 0;
    };
    // The seven separators count too. One more character in the first name makes 1280, which is
    // refused, so 1279 is the longest that goes.
    for (int i = 0; i < 8; ++i) name(i, 159);  // 8 x 159 + 7 = 1279
    name(0, 160);
    EXPECT_EQ(1, m_task.StartPlaybackEx(&s, kWindow, 0));
    EXPECT_EQ(1, m_task.StartPlaybackEx(nullptr, kWindow, 0));
    usleep(100 * 1000);
    EXPECT_EQ(0u, AddrRequests());
    EXPECT_FALSE(m_task.IsRunning());
    EXPECT_EQ(handles, DralcetTest_OpenHandleCount());
    // 1279 characters go.
    name(0, 159);
    // No window is given, as only the request is looked at here and no player is needed for it.
    EXPECT_EQ(0, m_task.StartPlaybackEx(&s, nullptr, 0));
    ASSERT_TRUE(WaitRequests(1));
    sim::PlayRequest r;
    ASSERT_TRUE(sim::DecodeMultiFileRequest(m_media.Requests()[0].body, &r));
    EXPECT_EQ(1279u, r.names.size());
}

}  // namespace
