// Play controls, seeks and positions of the playback task against the
// simulated media server: each control frame reaches the simulator before
// the next call; the stand-in decoder's clock is stepped by hand.
#include <functional>
#include <sstream>
#include <string>

#include "PlaybackTestUtil.h"
#include "support/TempDir.h"

namespace {

using namespace pbtest;
using tasktest::WaitFor;

// The eight-byte body of a control frame: the code first, then its parameter.
struct Ctrl {
    uint32_t code, param;
};

// The value after the handle on the last call-log line of the call.
int LastCallValue(const std::string& call) {
    std::vector<char> buf(1 << 20);
    DralcetTest_GetCallLog(buf.data(), int(buf.size()));
    std::istringstream in(buf.data());
    // The last match wins, as the log holds the calls of the whole session. The space added to the
    // name keeps a call from matching a longer name that begins the same way.
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind(call + " ", 0) == 0) last = line;
    std::istringstream words(last);
    std::string name, handle;
    // If the call was never logged, reading stops at the name and this value stays, which none of
    // the tests expects.
    int value = -999;
    words >> name >> handle >> value;
    return value;
}

class PlaybackControl : public PlaybackTask {
protected:
    // Started on a window, the whole file received and handed to the
    // decoder, the session kept. A picture still on its way after a clearing
    // control would be refused and reset the decoder once more.
    void StartPlaying(int32_t begMs = 0, size_t pictures = 30) {
        m_plan->endType = 0;
        const _tagGPSFile f = File();
        ASSERT_EQ(0, m_task.StartPlayback(&f, 0, begMs, 1200, 0, kWindow, 0));
        ASSERT_NE(nullptr, m_task.GetPlayHandle());
        // Set straight after the start, so pictures stay queued until a test steps the clock and
        // positions do not depend on how fast the test runs.
        ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(m_task.GetPlayHandle(), 1));
        // Reception alone does not show that the decoder has the pictures, so its own count is
        // awaited too. Refused pictures count as handed over; otherwise one refusal would keep the
        // wait from ending.
        ASSERT_TRUE(WaitFor([&] {
            DralcetTestPlayInfo info{};
            DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &info);
            return m_rec.MediaFrames() >= pictures && size_t(info.framesQueued + info.framesRefused) >= pictures;
        }));
    }
    // Gives the control frames in the order the simulator received them. Other client frames, such
    // as buffer reports, are left out by type, and the size check keeps the read at offset 4
    // inside the body.
    std::vector<Ctrl> Controls() {
        std::vector<Ctrl> out;
        for (const sim::ClientFrame& f : m_media.ClientFrames())
            if (f.type == 21 && f.body.size() == 8) out.push_back({sim::GetU32(f.body.data()), sim::GetU32(&f.body[4])});
        return out;
    }
    int64_t Resets() {
        DralcetTestPlayInfo info{};
        DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &info);
        return info.resetCount;
    }
};

// One call and what must follow from it. The result comes last with a default of 0, so rows
// written as brace lists may leave it out.
struct Step {
    const char* what;
    std::function<int(CPlayback&)> call;
    int code;  // -1: no frame
    uint32_t param;
    bool clears;
    int result = 0;
};

// A parameter is a whole sequence of steps run on one session, because what a resume sends depends
// on the steps before it.
class ControlTable : public PlaybackControl, public ::testing::WithParamInterface<std::vector<Step>> {};

TEST_P(ControlTable, FramesSentAndLocalStateCleared) {
    StartPlaying();
    for (const Step& s : GetParam()) {
        // Both counts are taken anew for each step, so a step is judged by what it adds and not by
        // what earlier steps left.
        const size_t before = Controls().size();
        const int64_t resets = Resets();
        EXPECT_EQ(s.result, s.call(m_task)) << s.what;
        if (s.code < 0) {
            // That no frame comes cannot be waited for, so a fixed pause gives a wrong one time to
            // arrive before the count is compared.
            usleep(150 * 1000);
            EXPECT_EQ(before, Controls().size()) << s.what;
        } else {
            ASSERT_TRUE(WaitFor([&] { return Controls().size() == before + 1; })) << s.what;
            EXPECT_EQ(uint32_t(s.code), Controls().back().code) << s.what;
            EXPECT_EQ(s.param, Controls().back().param) << s.what;
        }
        // A clearing control resets the decoder's stream before its frame goes.
        EXPECT_EQ(s.clears ? resets + 1 : resets, Resets()) << s.what;
    }
}

// The value packs two halves: the upper 16 bits choose how the rate is meant and the lower 16
// carry the number. 1 << 16 | 4 is sent as code 5 with parameter 4, while an upper half of 2 is
// refused with result 1.
Step RateStep(int value, int code, uint32_t param, bool clears, int result = 0) {
    return Step{"rate", [value](CPlayback& t) { return t.SetPlayRate(value); }, code, param, clears, result};
}
// Neither pausing nor resuming resets the decoder, so the pictures already queued survive the
// pause.
Step PauseStep(int on, int code, uint32_t param) {
    return Step{on ? "pause" : "resume", [on](CPlayback& t) { return t.Pause(on); }, code, param, false};
}

// A resume repeats the mode that was in force before the pause: code 5 with 4 after the rate step,
// code 1 after key pictures only, and code 0 when nothing was set. Rate 0 goes out as code 4 with
// parameter 1. The value 0xFFFF0003 succeeds but sends nothing, so it must not clear the decoder
// either.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlTable,
    ::testing::Values(
        std::vector<Step>{RateStep(1 << 16 | 4, 5, 4, true), PauseStep(1, 3, 0), PauseStep(0, 5, 4)},
        std::vector<Step>{{"iframes", [](CPlayback& t) { return t.SetPlayIFrame(1); }, 1, 0, false},
                          PauseStep(1, 3, 0), PauseStep(0, 1, 0)},
        std::vector<Step>{PauseStep(1, 3, 0), PauseStep(0, 0, 0)}, std::vector<Step>{RateStep(0, 4, 1, true)},
        std::vector<Step>{RateStep(int(0xFFFF0003u), -1, 0, false)},
        std::vector<Step>{RateStep(2 << 16 | 1, -1, 0, false, 1)},
        std::vector<Step>{{"backward", [](CPlayback& t) { return t.SetPlayBackIFrame(1); }, 5, 0, true}}));

// Rate 0 reaches the decoder as 1 and 0xFFFF0003 as 3. The refused value must not reach it, so the
// last logged rate is still 3 after the third call.
TEST_F(PlaybackControl, DecoderRateIsTheRatePlusOne) {
    StartPlaying();
    EXPECT_EQ(0, m_task.SetPlayRate(0));
    EXPECT_EQ(1, LastCallValue("SetPlayRate"));
    EXPECT_EQ(0, m_task.SetPlayRate(int(0xFFFF0003u)));
    EXPECT_EQ(3, LastCallValue("SetPlayRate"));
    EXPECT_EQ(1, m_task.SetPlayRate(2 << 16 | 1));
    EXPECT_EQ(3, LastCallValue("SetPlayRate"));
}

TEST_F(PlaybackControl, ASeekTheDecoderHoldsAsksNothing) {
    StartPlaying();
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    // The result is 1 here and also when the server is asked, so the test tells the two apart by
    // the control frames and the pending flag.
    EXPECT_EQ(1, m_task.SetPlayTime(500));  // key picture 10 and what follows are queued
    usleep(150 * 1000);
    EXPECT_TRUE(Controls().empty());
    EXPECT_EQ(0, m_task.GetControlState().seekPending);
}

// Pictures are 40 ms apart with a key picture every tenth, so a seek to 600 makes the simulator
// send pictures 10 to 29 again. Those 20 bring the received count from 30 to 50, but the pictures
// at 400 to 560 ms lie before the target and do not reach the decoder.
TEST_F(PlaybackControl, ASeekPastTheQueueAsksTheServerAndDropsEarlierFrames) {
    sim::ServeSeeks(m_media, m_plan);
    StartPlaying();
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    PlayAll();  // nothing left queued
    DralcetTestPlayInfo before{};
    DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &before);
    EXPECT_EQ(1, m_task.SetPlayTime(600));
    // Right after the seek both positions report the target, although no picture from there has
    // been played yet.
    int pos = -1;
    EXPECT_EQ(0, m_task.GetPlayTime(&pos));
    EXPECT_EQ(600, pos);
    EXPECT_EQ(0, m_task.GetDownTime(&pos));
    EXPECT_EQ(600, pos);
    ASSERT_TRUE(WaitFor([&] { return Controls().size() == 1; }));
    EXPECT_EQ(2u, Controls()[0].code);
    EXPECT_EQ(600u, Controls()[0].param);
    // The server goes on from key picture 10 (400 ms): 10-14 are dropped.
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 50; }));
    ASSERT_TRUE(WaitFor([&] { return m_task.GetControlState().seekPending == 0; }));
    DralcetTestPlayInfo after{};
    // The wait accepts 15 or more and the check after it wants exactly 15: the pictures from 600
    // to 1160 ms. One that slipped through too early would raise the count.
    ASSERT_TRUE(WaitFor([&] {
        DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &after);
        return after.framesQueued + after.framesRefused - before.framesQueued - before.framesRefused >= 15;
    }));
    EXPECT_EQ(15, after.framesQueued + after.framesRefused - before.framesQueued - before.framesRefused);
    EXPECT_EQ(1, m_plan->seeks.load());
}

TEST_F(PlaybackControl, ARateAfterTheLastFrameThenALostLinkResumesAtTheBeginOffset) {
    // Asks for an offset far beyond the recording, so only the ten pictures 20 to 29 come.
    StartPlaying(20000, 10);
    // The server started at key picture 20 (the last at or before 20000).
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 10; }));
    EXPECT_EQ(0, m_task.SetPlayRate(0));
    ASSERT_TRUE(WaitFor([&] { return Controls().size() == 1; }));
    // The rate change puts the last stamp at the requested offset, 20000 ms in microseconds,
    // although the pictures received lie between 800 and 1160 ms. The reconnect then asks for that
    // offset and not for the last picture.
    EXPECT_EQ(m_plan->startStamp + 20000000u, m_task.GetControlState().lastStamp);
    m_media.DropConnections();
    ASSERT_TRUE(WaitReconnect(2));
    EXPECT_EQ(20000, StreamRequest(1).beginMs);
}

TEST_F(PlaybackControl, PlayPositionFromTheDecoderStamp) {
    // The record starts 2019-05-06 10:00:00, the file at second 36000.
    const int64_t start = CalendarSeconds(2019, 5, 6, 10, 0, 0) * 1000000;
    // Stream and record information share one start, so a picture's stamp can be turned into a
    // time of day.
    m_plan->startStamp = uint64_t(start);
    m_plan->info = sim::RecordInfoBytes(2019, 5, 6, 10, 0, 0, m_plan->startStamp);
    StartPlaying();
    int pos = -1;
    EXPECT_EQ(0, m_task.GetPlayTime(&pos));
    EXPECT_EQ(0, pos);  // nothing played: the begin offset
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    PlayAll();
    // Picture 29 at 1160 ms: second 36001 of the file's day.
    EXPECT_EQ(0, m_task.GetPlayTime(&pos));
    // The play position is worked out in whole seconds of the day: (36001 - 36000) * 1000 = 1000,
    // and the 160 ms are lost. The received position below keeps them.
    EXPECT_EQ(1000, pos);
    // Received: 1160 ms, within the file's 600 s.
    EXPECT_EQ(0, m_task.GetDownTime(&pos));
    EXPECT_EQ(1160, pos);
}

// The stream starts on 7 May while the file is dated 6 May, so the second of the day cannot be set
// against the file's begin. The position is then the distance from the start stamp, which keeps
// the milliseconds: 1160 and not 1000.
TEST_F(PlaybackControl, PlayPositionOfAnotherDayComesFromTheStartStamp) {
    const int64_t start = CalendarSeconds(2019, 5, 7, 10, 0, 0) * 1000000;
    m_plan->startStamp = uint64_t(start);
    StartPlaying();
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    PlayAll();
    int pos = -1;
    EXPECT_EQ(0, m_task.GetPlayTime(&pos));
    EXPECT_EQ(1160, pos);
}

// Three sessions on one task. The received position is 1160 ms cut to the file's 1000, then 0
// because the pictures lie below a start moved five seconds on, and last the file's full length
// once the data has ended.
TEST_F(PlaybackControl, ReceivedPositionIsCappedAndZeroBelowTheStart) {
    _tagGPSFile f = File();
    f.nEndTime = f.nBegTime + 1;  // a file of 1000 ms
    m_plan->endType = 0;
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    int pos = -1;
    EXPECT_EQ(0, m_task.GetDownTime(&pos));
    EXPECT_EQ(1000, pos);
    m_task.StopPlay();
    // Record information that starts after every picture.
    m_plan->info = sim::RecordInfoBytes(2019, 5, 6, 10, 0, 0, m_plan->startStamp + 5000000);
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
    // The recorder counts across sessions, so 30 from the first and 30 from this one make 60.
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 60; }));
    EXPECT_EQ(0, m_task.GetDownTime(&pos));
    EXPECT_EQ(0, pos);
    // At the end of data: the file's length.
    m_task.StopPlay();
    m_plan->endType = 14;
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
    ASSERT_TRUE(WaitFor([&] { return m_task.IsEndOfData() == 1; }));
    EXPECT_EQ(0, m_task.GetDownTime(&pos));
    EXPECT_EQ(1000, pos);
}

TEST_F(PlaybackControl, ForwardedCallsWithoutADecoderGiveOne) {
    const _tagGPSFile f = File();
    // Without a window the task opens no decoder, yet the session itself starts and returns 0.
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 0, 0, nullptr, 0));
    int pos = 0;
    EXPECT_EQ(1, m_task.PlaySound(1));
    EXPECT_EQ(1, m_task.PlaySoundEx(2, 1));
    EXPECT_EQ(1, m_task.SetVolume(50));
    EXPECT_EQ(1, m_task.AdjustedWndRect());
    EXPECT_EQ(1, m_task.CaptureBMP("/tmp/x.bmp"));
    EXPECT_EQ(1, m_task.CaptureBMPEx(1, "/tmp/x.bmp"));
    EXPECT_EQ(1, m_task.PlayOneFrame(1, 2));
    EXPECT_EQ(1, m_task.StartPlayRecord(0, "/tmp/x.rec"));
    EXPECT_EQ(1, m_task.StopPlayRecord(0));
    // A 1 means failure here, but with a decoder the same call answers 1 while a recording runs. A
    // caller cannot tell the two apart by the value alone.
    EXPECT_EQ(1, m_task.IsPlayRecord(0));
    EXPECT_EQ(1, m_task.GetPlayTime(&pos));
    EXPECT_EQ(1, m_task.GetDownTime(&pos));
    EXPECT_EQ(1, m_task.Pause(1));
    EXPECT_EQ(1, m_task.SetPlayIFrame(1));
}

TEST_F(PlaybackControl, ForwardedCallsReachTheDecoder) {
    StartPlaying();
    EXPECT_EQ(0, m_task.PlaySound(1));
    DralcetTestPlayInfo info{};
    DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &info);
    EXPECT_EQ(1, info.soundOn);
    EXPECT_EQ(0, m_task.SetVolume(0x12345));
    DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &info);
    // The volume is cut to its low 16 bits: 0x12345 arrives as 0x2345.
    EXPECT_EQ(0x2345, info.volume);
    EXPECT_EQ(0, m_task.AdjustedWndRect());
    EXPECT_EQ(0, m_task.IsPlayRecord(0));  // not recording yet
    TempDir dir;
    EXPECT_EQ(0, m_task.StartPlayRecord(0, dir.file("local.rec").c_str()));
    EXPECT_EQ(1, m_task.IsPlayRecord(0));
    // Stopping a running recording gives 1, unlike the other forwarded calls here, which give 0
    // when they succeed.
    EXPECT_EQ(1, m_task.StopPlayRecord(0));
    EXPECT_EQ(0, m_task.IsPlayRecord(0));
}

}  // namespace
