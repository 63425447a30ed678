// Shared parts of the playback task tests: the simulated directory and
// media server playing the H.264 fixture, a recorder of what reaches the
// host, and a record-file entry.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "dralcet/dralcet_test.h"
#include "playback/Playback.h"
#include "tests/Client/Network/vessick/task/TaskTestUtil.h"
#include "tools/sim/SimPlayback.h"

namespace pbtest {

using tasktest::WaitFor;

HWND const kWindow = reinterpret_cast<HWND>(uintptr_t{0x5150});

struct Seen {
    int type;
    uint64_t stamp;
    size_t length;
};

// Receives the playback callbacks, with the user pointer carrying the Recorder itself. One mutex
// guards both lists, so a test may read them while callbacks arrive on another thread.
class Recorder {
public:
    static void Msg(int code, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->msgs.push_back(code);
    }
    static void Frame(const char*, int length, int type, unsigned low, unsigned high, void* user) {
        auto* self = static_cast<Recorder*>(user);
        std::lock_guard<std::mutex> g(self->m);
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        self->frames.push_back({type, (uint64_t(high) << 32) | low, size_t(length)});
    }
    int Count(int code) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (int c : msgs) n += c == code;
        return n;
    }
    std::vector<Seen> Frames() {
        std::lock_guard<std::mutex> g(m);
        return frames;
    }
    // Counts the frames whose type is not 2. It works on the copy from Frames() and takes no lock
    // itself, since locking this mutex twice on one thread would hang.
    size_t MediaFrames() {
        size_t n = 0;
        for (const Seen& s : Frames()) n += s.type != 2;
        return n;
    }

private:
    std::mutex m;
    std::vector<int> msgs;
    std::vector<Seen> frames;
};

// Builds a zeroed entry that lasts 600 seconds from the given start. Only the times follow the
// argument; the path stays the same.
_tagGPSFile File(uint32_t begSecond = 36000) {
    _tagGPSFile f;
    memset(&f, 0, sizeof f);
    strcpy(f.szFile, "/rec/ch1_100000.264");
    f.nPlayByte230 = 0x30;
    f.nPlayByte240 = 0x40;
    f.nPlayByte241 = 0x41;
    f.nYear = 2019;
    f.nMonth = 5;
    f.nDay = 6;
    f.nBegTime = begSecond;
    f.nEndTime = begSecond + 600;
    strcpy(f.szDevIDNO, "DEV-PLAY-01");
    f.nLocation = 2;
    f.nSvrWord = 0x11223344;
    return f;
}

class PlaybackTask : public tasktest::TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        AnswerWith(MediaRecord(m_media.port()));
        m_plan = std::make_shared<sim::PlaybackPlan>();
        m_plan->pictures =
            sim::SplitH264Pictures(sim::ReadFileBytes(std::string(DRALCET_FIXTURE_DIR) + "/h264_320x180_30f.h264"));
        // A failure here ends SetUp early and gtest skips the test body, but TearDown still runs.
        ASSERT_EQ(30u, m_plan->pictures.size());
        m_media.SetScript(sim::ServePlayback(m_plan));
        m_task.SetMsgCallBack(&m_rec, &Recorder::Msg);
        m_task.SetDataCallBack(&m_rec, &Recorder::Frame);
    }
    void TearDown() override {
        // Playing stops first, while the base fixture's servers are still up.
        m_task.StopPlay();
        TaskTest::TearDown();
    }
    // The n-th stream request the server read (0-based), decoded.
    sim::PlayRequest StreamRequest(size_t n) {
        std::vector<sim::Request> reqs = m_media.Requests();
        sim::PlayRequest r;
        // ASSERT cannot be used in a function that returns a value, so the index is tested again
        // before use, and a bad one yields a default request.
        EXPECT_LT(n, reqs.size());
        if (n < reqs.size()) {
            EXPECT_EQ(5, reqs[n].head.sub);
            EXPECT_TRUE(sim::DecodePlayRequest(reqs[n].body, &r));
        }
        return r;
    }
    bool WaitRequests(size_t n) {
        return WaitFor([&] { return m_media.Requests().size() >= n; });
    }
    // Jumps the reconnect spacing until the server has read n requests.
    bool WaitReconnect(size_t n) {
        for (int i = 0; i < 10 && m_media.Requests().size() < n; ++i) {
            // Each round moves the tick 6000 ms further and then waits up to 500 ms of real time.
            // The offset remains raised on return.
            SetTickTestOffset(GetTickTestOffset() + 6000);
            WaitFor([&] { return m_media.Requests().size() >= n; }, 500);
        }
        return m_media.Requests().size() >= n;
    }
    int64_t Pictures() {
        DralcetTestPlayInfo info{};
        DRALCET_HANDLE play = m_task.GetPlayHandle();
        // -1 means no play handle or a failed query, which keeps it apart from 0 pictures played.
        if (!play || DralcetTest_GetPlayInfo(play, &info) != DRALCET_OK) return -1;
        return info.pictures;
    }
    // An ASSERT failing in here leaves only this function; the calling test goes on.
    void PlayAll() {
        DRALCET_HANDLE play = m_task.GetPlayHandle();
        ASSERT_NE(nullptr, play);
        ASSERT_EQ(DRALCET_OK, DralcetTest_StepClock(play, DRALCET_TEST_STEP_ALL, 0));
        ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 10000));
    }

    std::shared_ptr<sim::PlaybackPlan> m_plan;
    // Declared before m_task so that it is destroyed after it, because the task's callbacks hold
    // its address.
    Recorder m_rec;
    CPlayback m_task;
};

}  // namespace pbtest
