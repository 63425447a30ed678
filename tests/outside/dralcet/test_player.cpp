// A play handle in stream mode 1 plays its queue by a clock: stepped by hand
// here, so every count below is exact.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "play_session.h"
#include "record_reader.h"
#include "support/TempDir.h"

namespace {

const uint64_t kStep = 40000;  // 25 pictures a second
// Too large for 32 bits, so both halves of each stamp carry real values and a lost or swapped half
// shows up in the comparisons.
const uint64_t kBase = 1700000000000000ull;

std::vector<AccessUnit> H264Units() {
    return SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
}

// Unit i is due at kBase + i x 40 ms, so StampOf(20) is 800000 above kBase. Stamps rise strictly
// with the index, which lets a test name the frame that played by its stamp alone.
uint64_t StampOf(size_t i) { return kBase + kStep * i; }

// A failed ASSERT in here ends only this function, not the calling test, which goes on with fewer
// frames queued.
void FeedAll(PlaySession& s, const std::vector<AccessUnit>& units) {
    for (size_t i = 0; i < units.size(); ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], StampOf(i))) << i;
}

TEST(Player, PlaysAsTheManualClockAllowsAndCountsWhatIsLeft) {
    const std::vector<AccessUnit> units = H264Units();
    const int64_t m = int64_t(units.size());
    PlaySession s(0x200000, 1, true);
    FeedAll(s, units);
    s.WaitIdle();
    // Under the manual clock queued frames are not decoded ahead of time, and the play stamp is 0
    // until the first one plays.
    EXPECT_EQ(0, s.Info().pictures);
    EXPECT_EQ(m, s.Queued());
    EXPECT_EQ(0u, s.PlayStamp());

    int64_t played = 0;
    // Uneven steps add up to 1, 7 and 17 pictures. After each step the last picture played is
    // number played - 1, which gives its stamp.
    for (int n : {1, 6, 10}) {
        s.Step(DRALCET_TEST_STEP_FRAMES, uint64_t(n));
        played += n;
        EXPECT_EQ(m - played, s.Queued());
        EXPECT_EQ(StampOf(size_t(played - 1)), s.PlayStamp());
        EXPECT_EQ(played, s.Info().pictures);
    }
    // Up to a stamp: the frames stamped at or before it.
    s.Step(DRALCET_TEST_STEP_TO, StampOf(20) + kStep / 2);
    EXPECT_EQ(m - 21, s.Queued());
    EXPECT_EQ(StampOf(20), s.PlayStamp());
    s.Step(DRALCET_TEST_STEP_ALL);
    DralcetTestPlayInfo info = s.Info();
    EXPECT_EQ(0, s.Queued());
    EXPECT_EQ(m, info.pictures);
    EXPECT_EQ(0, info.decodeErrors);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(180, info.height);
    EXPECT_EQ(StampOf(units.size() - 1), s.PlayStamp());
}

TEST(Player, SeekPlaysOnFromAQueuedKeyFrameOrLeavesTheQueueAlone) {
    const std::vector<AccessUnit> units = H264Units();
    // The expected counts in the table rest on key frames at 0, 10 and 20, so a new fixture with
    // other key frames needs new numbers.
    ASSERT_TRUE(units[10].key && units[20].key);
    const struct {
        const char* name;
        bool empty;
        uint64_t target;
        int rc;
        int64_t queuedAfter;  // video frames left
        uint64_t firstPlayed; // stamp of the next frame that plays
    } cases[] = {
        {"after the second key frame", false, StampOf(13), 0, 20, StampOf(10)},
        {"on a key frame", false, StampOf(20), 0, 10, StampOf(20)},
        {"before the first queued frame", false, kBase - 1, 1, 30, StampOf(0)},
        {"past the last", false, StampOf(29) + 1, 1, 30, StampOf(0)},
        {"empty queue", true, StampOf(5), 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session for each case, because a seek throws frames away and would change the
        // queue for the next one.
        PlaySession s(0x200000, 1, true);
        if (!c.empty) FeedAll(s, units);
        s.WaitIdle();
        EXPECT_EQ(c.rc, DRALCET_SeekIFramStamp(s.play, c.target));
        EXPECT_EQ(c.queuedAfter, s.Queued());
        // With nothing queued there is no next frame whose stamp could be checked.
        if (c.empty) continue;
        s.Step(DRALCET_TEST_STEP_FRAMES, 1);
        EXPECT_EQ(c.firstPlayed, s.PlayStamp());
        s.Step(DRALCET_TEST_STEP_ALL);
        DralcetTestPlayInfo info = s.Info();
        // The count matches what was left after the seek, so dropped frames were never decoded. No
        // decode errors means that play did restart on a key frame.
        EXPECT_EQ(c.queuedAfter, info.pictures);
        EXPECT_EQ(0, info.decodeErrors);
    }
}

TEST(Player, PauseHoldsTheClockAndPlayOneFrameStepsOne) {
    const std::vector<AccessUnit> units = H264Units();
    PlaySession s(0x200000, 1, true);
    FeedAll(s, units);
    ASSERT_EQ(DRALCET_OK, DRALCET_Pause(s.play, 1));
    // Lets everything play as far as the clock goes, but the pause holds it back. The permission
    // is not lost, which matters at the end of the test.
    s.Step(DRALCET_TEST_STEP_ALL);
    EXPECT_EQ(0, s.Info().pictures);
    // Plays exactly one frame although the handle stays paused.
    ASSERT_EQ(DRALCET_OK, DRALCET_PlayOneFrameData(s.play, 0, 0));
    s.WaitIdle();
    EXPECT_EQ(1, s.Info().pictures);
    EXPECT_EQ(StampOf(0), s.PlayStamp());
    ASSERT_EQ(DRALCET_OK, DRALCET_PlayOneFrameData(s.play, 0, 0));
    s.WaitIdle();
    EXPECT_EQ(2, s.Info().pictures);
    EXPECT_EQ(int64_t(units.size()) - 2, s.Queued());
    // No further step is given. The STEP_ALL made during the pause takes effect now and the
    // remaining 28 frames play.
    ASSERT_EQ(DRALCET_OK, DRALCET_Pause(s.play, 0));
    s.WaitIdle();
    EXPECT_EQ(int64_t(units.size()), s.Info().pictures);
}

TEST(Player, TheRealClockPlaysEverythingWhenRunning) {
    const std::vector<AccessUnit> units = H264Units();
    PlaySession s(0x200000, 1, false);
    // 16 times real time: 1.2 s of stream in about 75 ms.
    ASSERT_EQ(DRALCET_OK, DRALCET_SetPlayRate(s.play, 5));
    FeedAll(s, units);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The clock runs by itself here, so the test polls the picture count. The 20 s deadline only
    // bounds a failing run, and steady_clock keeps it immune to changes of the system time.
    while (s.Info().pictures < int64_t(units.size()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(int64_t(units.size()), s.Info().pictures);
    EXPECT_EQ(StampOf(units.size() - 1), s.PlayStamp());
}

TEST(Player, KeyFrameModesDecodeKeyFramesOnly) {
    const std::vector<AccessUnit> units = H264Units();
    {
        PlaySession s(0x200000, 1, true);
        ASSERT_EQ(DRALCET_OK, DRALCET_SetPlayIFrame(s.play, 1));
        FeedAll(s, units);
        s.Step(DRALCET_TEST_STEP_ALL);
        DralcetTestPlayInfo info = s.Info();
        // Thirty frames with key frames at 0, 10 and 20: 3 are decoded and the other 27 are
        // counted as skipped. Skipped frames still leave the queue, but they do not move the play
        // stamp past StampOf(20).
        EXPECT_EQ(3, info.pictures);
        EXPECT_EQ(3, info.keyPictures);
        EXPECT_EQ(27, info.framesSkipped);
        EXPECT_EQ(0, s.Queued());
        EXPECT_EQ(StampOf(20), s.PlayStamp());
    }
    {
        // Backward: the key frames come newest first and play as they come.
        PlaySession s(0x200000, 1, true);
        ASSERT_EQ(DRALCET_OK, DRALCET_SetPlayBackIFrame(s.play, 1));
        // Stamps fall from 20 to 10 to 0. A queue that sorted by stamp would play frame 0 first
        // and fail the check after two steps, which expects frame 10.
        for (size_t i : {20, 10, 0}) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], StampOf(i)));
        // Not a key frame. Feeding it still succeeds, and it turns up later as the one skipped
        // frame.
        ASSERT_EQ(DRALCET_OK, s.Feed(units[1], StampOf(1)));
        s.Step(DRALCET_TEST_STEP_FRAMES, 2);
        EXPECT_EQ(2, s.Info().keyPictures);
        EXPECT_EQ(StampOf(10), s.PlayStamp());
        s.Step(DRALCET_TEST_STEP_ALL);
        DralcetTestPlayInfo info = s.Info();
        EXPECT_EQ(3, info.pictures);
        EXPECT_EQ(1, info.framesSkipped);
        EXPECT_EQ(StampOf(0), s.PlayStamp());
    }
}

TEST(Player, AFullBufferRefusesAtOnceWhileNothingPlays) {
    const std::vector<AccessUnit> units = H264Units();
    size_t fits = 0;
    uint32_t size = 0;
    while (fits < 12) size += uint32_t(units[fits++].data.size());
    PlaySession s(size, 1, true);
    for (size_t i = 0; i < fits; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(units[i], StampOf(i))) << i;
    // One frame past the buffer: refused there and then, nothing dropped.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(DRALCET_E_RESET, s.Feed(units[fits], StampOf(fits)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(int64_t(fits), s.Queued());
    EXPECT_EQ(1, s.Info().framesRefused);
    s.Step(DRALCET_TEST_STEP_ALL);
    EXPECT_EQ(int64_t(fits), s.Info().pictures);
}

// Collects what the callback delivers. The callback runs on the decode thread while the test reads
// from its own, so both sides take m before touching the fields.
struct UserData {
    std::mutex m;
    std::vector<std::pair<std::string, uint64_t>> got;
    std::vector<int> channels;
    uintptr_t thread = 0;
    // Static so that it can be passed as a plain function pointer; the object comes back through
    // user. The bytes are copied with their given length and do not need a terminating zero. The
    // stamp is put together again from its two halves.
    static void On(DRALCET_HANDLE, int channel, const void* data, int length, uint32_t low, uint32_t high,
                   void* user) {
        UserData* u = static_cast<UserData*>(user);
        std::lock_guard<std::mutex> lock(u->m);
        u->got.emplace_back(std::string(static_cast<const char*>(data), size_t(length)), uint64_t(high) << 32 | low);
        u->channels.push_back(channel);
        u->thread = uintptr_t(pthread_self());
    }
};

TEST(Player, UserDataReachesTheCallbackInPlayOrderWithItsStamps) {
    const std::vector<AccessUnit> units = H264Units();
    PlaySession s(0x200000, 1, true);
    UserData u;
    ASSERT_EQ(DRALCET_OK, DRALCET_SetUsrDataBackEx(s.play, &u, &UserData::On));
    int userType = 0;
    ASSERT_EQ(DRALCET_OK, DRALCET_GetFrmType(0, DRALCET_FRAME_USERDATA_EX, &userType));
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(DRALCET_OK, s.Feed(units[i], StampOf(i)));
        const std::string gps = "gps" + std::to_string(i);
        // Just after picture i and well before picture i + 1, which is 40000 later, so every blob
        // has a clear place between two pictures.
        const uint64_t stamp = StampOf(i) + 1000;
        ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, gps.data(), int(gps.size()), userType, uint32_t(stamp),
                                                     uint32_t(stamp >> 32)));
    }
    // Reaches exactly the stamp of blob 4. Blobs 0 to 4 are due, and blob 5 comes a full step
    // later.
    s.Step(DRALCET_TEST_STEP_TO, StampOf(4) + 1000);
    {
        // The inner block gives the lock back before the next step, because the callback needs it
        // to deliver the other five.
        std::lock_guard<std::mutex> lock(u.m);
        ASSERT_EQ(5u, u.got.size());
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ("gps" + std::to_string(i), u.got[i].first);
            EXPECT_EQ(StampOf(i) + 1000, u.got[i].second);
        }
    }
    s.Step(DRALCET_TEST_STEP_ALL);
    std::lock_guard<std::mutex> lock(u.m);
    ASSERT_EQ(10u, u.got.size());
    EXPECT_EQ("gps9", u.got[9].first);
    // A handle with a single channel reports it as 0 in each of the ten calls.
    EXPECT_EQ(std::vector<int>(10, 0), u.channels);
    EXPECT_EQ(s.Info().decodeThread, u.thread);
}

TEST(Player, RecordsWhatPlaysIntoARecordFile) {
    const std::vector<AccessUnit> units = H264Units();
    TempDir dir;
    PlaySession s(0x200000, 1, true);
    // 1 means not recording and 0 means recording. A start that fails on its path must leave the
    // status at 1.
    EXPECT_EQ(1, DRALCET_GetPlayRecordStatus(s.play));
    EXPECT_EQ(DRALCET_E_FILE, DRALCET_StartPlayRecord(s.play, dir.file("no/such/dir/r.bin").c_str()));
    EXPECT_EQ(1, DRALCET_GetPlayRecordStatus(s.play));
    FeedAll(s, units);
    // Frames 0 to 4 play before recording starts and must not appear in the file.
    s.Step(DRALCET_TEST_STEP_FRAMES, 5);
    const std::string path = dir.file("local.bin");
    ASSERT_EQ(DRALCET_OK, DRALCET_StartPlayRecord(s.play, path.c_str()));
    EXPECT_EQ(0, DRALCET_GetPlayRecordStatus(s.play));
    s.Step(DRALCET_TEST_STEP_FRAMES, 10);
    EXPECT_EQ(DRALCET_OK, DRALCET_StopPlayRecord(s.play));
    EXPECT_EQ(1, DRALCET_GetPlayRecordStatus(s.play));
    // The last 15 frames play after the stop. The file is read only after that, so it would show
    // if they had been added.
    s.Step(DRALCET_TEST_STEP_ALL);

    RecordFileContents rec;
    ASSERT_TRUE(ReadRecordFile(path, rec));
    EXPECT_EQ(size_t(DRALCET_HEAD_SIZE), rec.head.size());
    ASSERT_EQ(10u, rec.frames.size());
    for (size_t i = 0; i < 10; ++i) {
        // Recorded frame i is stream frame i + 5, which covers 5 to 14. The file may start between
        // key frames: the only one in it is frame 10, at i = 5.
        EXPECT_EQ(StampOf(i + 5), rec.frames[i].stamp);
        // Compared byte for byte, since the recording keeps the stream data as it was fed and
        // encodes nothing again.
        EXPECT_EQ(units[i + 5].data, rec.frames[i].data);
        EXPECT_EQ(units[i + 5].key ? DRALCET_FRAME_VIDEO_KEY : DRALCET_FRAME_VIDEO_OTHER, rec.frames[i].type);
    }
}

}  // namespace
