// Where and when the display, decode and user-data callbacks arrive.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "play_session.h"

namespace {

// Registers display, decode and user-data callbacks and checks their thread, order and contents,
// and that none arrives after a close. Small structs passed as the user pointer collect what the
// decode thread delivers, sharing it with the test thread through a mutex or atomics, so they must
// outlive the registration. The tests either wait for idle and compare the record, or close
// handles with frames still queued, sleep briefly and check that the counts stand still. The last
// test decodes A-law audio and measures the resulting tone.
uintptr_t Self() { return uintptr_t(pthread_self()); }

// Turns each callback into a line of text, so a single vector comparison covers order, stamps and
// payload. m guards the fields, because the decode thread fills them.
struct Recorder {
    std::mutex m;
    std::vector<std::string> events;
    std::vector<uintptr_t> threads;
    HWND window = nullptr;
    int width = 0, height = 0;
    bool planesOk = true;
    std::vector<int> types;

    // Takes the lock itself, so a caller must not hold m: std::mutex is not recursive and the
    // thread would block on itself. Entries at the same index in events and threads belong to the
    // same call.
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(e);
        threads.push_back(Self());
    }
    // high is widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and
    // low 1000 give 4294968296.
    static std::string Stamp(uint32_t low, uint32_t high) {
        return std::to_string(uint64_t(high) << 32 | low);
    }
    static void Display(DRALCET_HANDLE, HWND window, int w, int h, uint32_t lo, uint32_t hi, void* user) {
        Recorder* r = static_cast<Recorder*>(user);
        {
            // This block ends before Add is called, so that the lock is free again by then.
            std::lock_guard<std::mutex> lock(r->m);
            r->window = window;
            r->width = w;
            r->height = h;
        }
        r->Add("show " + Stamp(lo, hi));
    }
    static void Decoded(DRALCET_HANDLE, const DRALCET_FRAME_INFO* f, void* user) {
        Recorder* r = static_cast<Recorder*>(user);
        {
            std::lock_guard<std::mutex> lock(r->m);
            r->types.push_back(f->type);
            // planesOk starts true and can only drop to false, so one bad frame is enough to fail
            // the test. Chroma rows are half the width rounded up, at least 160 for 320, and
            // strides may be larger.
            if (!f->plane[0] || !f->plane[1] || !f->plane[2] || f->stride[0] < f->width ||
                f->stride[1] < (f->width + 1) / 2 || f->stride[2] < (f->width + 1) / 2 || f->width != 320 ||
                f->height != 180)
                r->planesOk = false;
        }
        r->Add("dec " + Stamp(f->stampLow, f->stampHigh));
    }
    // The payload has no terminating zero, so the string is built from the length.
    static void User(DRALCET_HANDLE, const void* data, int length, uint32_t lo, uint32_t hi, void* user) {
        static_cast<Recorder*>(user)->Add("user " + std::string(static_cast<const char*>(data), size_t(length)) +
                                          " " + Stamp(lo, hi));
    }
    static void UserEx(DRALCET_HANDLE, int channel, const void* data, int length, uint32_t lo, uint32_t hi,
                       void* user) {
        static_cast<Recorder*>(user)->Add("userEx" + std::to_string(channel) + " " +
                                          std::string(static_cast<const char*>(data), size_t(length)) + " " +
                                          Stamp(lo, hi));
    }
};

TEST(Callbacks, ArriveOnTheHandlesDecodeThreadInStreamOrder) {
    std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
    PlaySession s;
    Recorder r;
    // Just a recognisable value that must come back unchanged in the display callback; no window
    // exists behind it.
    HWND window = reinterpret_cast<HWND>(uintptr_t(0xC0FFEE));
    ASSERT_EQ(DRALCET_OK, DRALCET_SetPlayWnd(s.play, window));
    ASSERT_EQ(DRALCET_OK, DRALCET_SetDisplayCallBack(s.play, &r, &Recorder::Display));
    ASSERT_EQ(DRALCET_OK, DRALCET_SetDecCallBack(s.play, &r, &Recorder::Decoded));
    ASSERT_EQ(DRALCET_OK, DRALCET_SetUsrDataBack(s.play, &r, &Recorder::User));
    ASSERT_EQ(DRALCET_OK, DRALCET_SetUsrDataBackEx(s.play, &r, &Recorder::UserEx));

    int userType = 0;
    ASSERT_EQ(DRALCET_OK, DRALCET_GetFrmType(0, DRALCET_FRAME_USERDATA, &userType));
    std::vector<std::string> expected;
    for (uint64_t i = 0; i < 3; ++i) {
        // The added 1 << 32 puts a 1 in the high half, so a callback that lost that half would
        // report 1000 instead of 4294968296.
        const uint64_t stamp = (i + 1) * 1000 + (uint64_t(1) << 32);
        ASSERT_EQ(DRALCET_OK, s.Feed(units[i], stamp));
        const std::string text = "gps" + std::to_string(i);
        // User data is stamped one higher than its picture, which tells the two apart in the
        // record.
        ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, text.data(), int(text.size()), userType,
                                                     uint32_t(stamp + 1), uint32_t((stamp + 1) >> 32)));
        // For each unit the decode callback comes before display. The user data fed after it then
        // reaches both user callbacks, the plain one first.
        expected.push_back("dec " + std::to_string(stamp));
        expected.push_back("show " + std::to_string(stamp));
        expected.push_back("user " + text + " " + std::to_string(stamp + 1));
        expected.push_back("userEx0 " + text + " " + std::to_string(stamp + 1));
    }
    s.WaitIdle();
    DralcetTestPlayInfo info = s.Info();
    // Locked only after WaitIdle. Held earlier, it would block the decode thread in a callback and
    // the wait could not finish.
    std::lock_guard<std::mutex> lock(r.m);
    EXPECT_EQ(expected, r.events);
    // Checks that a thread id was recorded at all before the others are compared with it.
    EXPECT_NE(0u, info.decodeThread);
    for (uintptr_t t : r.threads) {
        EXPECT_EQ(info.decodeThread, t);
        EXPECT_NE(Self(), t);
    }
    EXPECT_EQ(window, r.window);
    EXPECT_EQ(320, r.width);
    EXPECT_EQ(180, r.height);
    EXPECT_TRUE(r.planesOk);
    EXPECT_EQ((std::vector<int>{DRALCET_DEC_VIDEO_I, DRALCET_DEC_VIDEO_P, DRALCET_DEC_VIDEO_P}), r.types);
    EXPECT_EQ(3, info.displayCalls);
    EXPECT_EQ(3, info.decCalls);
    // Three packets delivered to two callbacks each make six calls, while userDataFrames counts
    // the packets.
    EXPECT_EQ(6, info.userDataCalls);
    EXPECT_EQ(3, info.userDataFrames);
}

// A callback that takes a while, so that a close lands inside it.
struct Slow {
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    // inside is true for the whole sleep, so a close that returned too early would be seen. At 2
    // ms per picture the 30 units need at least 60 ms, which leaves frames queued when the close
    // comes.
    static void Show(DRALCET_HANDLE, HWND, int, int, uint32_t, uint32_t, void* user) {
        Slow* s = static_cast<Slow*>(user);
        s->inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++s->calls;
        s->inside = false;
    }
};

TEST(Callbacks, NoneRunsOnceClosePlayHandleHasReturned) {
    std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
    for (int round = 0; round < 5; ++round) {
        DRALCET_HANDLE play = nullptr;
        ASSERT_EQ(DRALCET_OK, DRALCET_OpenPlayHandle(0, &play));
        ASSERT_EQ(DRALCET_OK, DRALCET_OpenStream(play, nullptr, 0, 0x200000, 0));
        Slow slow;
        ASSERT_EQ(DRALCET_OK, DRALCET_SetDisplayCallBack(play, &slow, &Slow::Show));
        int type = 0;
        for (const AccessUnit& u : units) {
            DRALCET_GetFrmType(0, u.key ? DRALCET_FRAME_VIDEO_KEY : DRALCET_FRAME_VIDEO_OTHER, &type);
            ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(play, u.data.data(), int(u.data.size()), type, 0, 0));
        }
        // Each round waits for one more callback than the last, from one to five, so the close
        // lands at different points of the stream.
        for (int i = 0; i < 2000 && slow.calls < round + 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The close must wait for a running callback. slow lives on this loop's stack, so a later
        // call would write to an object that is gone.
        ASSERT_EQ(DRALCET_OK, DRALCET_ClosePlayHandle(play));
        EXPECT_FALSE(slow.inside.load());
        const int atClose = slow.calls;
        EXPECT_LT(atClose, int(units.size()));  // closed while frames were still queued
        // Time enough for about ten more callbacks if the thread were still going.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(atClose, slow.calls.load());
        EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_ClosePlayHandle(play));
        EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_SetPlayWnd(play, nullptr));
    }
    EXPECT_EQ(0, DralcetTest_OpenHandleCount());
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
}

// Closes its own handle from inside the third display callback. closeResult starts at 1, which is
// not DRALCET_OK, so a close that never ran cannot pass as a success.
struct SelfCloser {
    std::atomic<int> calls{0};
    std::atomic<int> closeResult{1};
    std::atomic<bool> returned{false};
    static void Show(DRALCET_HANDLE play, HWND, int, int, uint32_t, uint32_t, void* user) {
        SelfCloser* s = static_cast<SelfCloser*>(user);
        if (++s->calls == 3) {
            // This runs on the decode thread, so the close cannot wait for that thread or for this
            // callback to end without blocking forever. returned is set last, which means
            // closeResult is final once the test sees it.
            s->closeResult = DRALCET_ClosePlayHandle(play);
            s->returned = true;
        }
    }
};

TEST(Callbacks, ACallbackMayCloseItsOwnHandleAndNoneFollows) {
    std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
    DRALCET_HANDLE play = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenPlayHandle(0, &play));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenStream(play, nullptr, 0, 0, 0));
    SelfCloser closer;
    ASSERT_EQ(DRALCET_OK, DRALCET_SetDisplayCallBack(play, &closer, &SelfCloser::Show));
    int type = 0;
    for (const AccessUnit& u : units) {
        DRALCET_GetFrmType(0, u.key ? DRALCET_FRAME_VIDEO_KEY : DRALCET_FRAME_VIDEO_OTHER, &type);
        // The handle may be closed while this loop is still feeding, so a refusal ends the loop
        // and is not a failure.
        if (DRALCET_InputFrameData(play, u.data.data(), int(u.data.size()), type, 0, 0) != DRALCET_OK) break;
    }
    for (int i = 0; i < 5000 && !closer.returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(closer.returned.load());
    EXPECT_EQ(DRALCET_OK, closer.closeResult.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(3, closer.calls.load());
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_InputFrameData(play, units[1].data.data(), 10, type, 0, 0));
    EXPECT_EQ(0, DralcetTest_OpenHandleCount());
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
}

TEST(Callbacks, TheLastUnInitializeClosesEveryHandleAndStopsItsCallbacks) {
    std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
    // Before any Initialize there is no library handle, and both opening and UnInitialize give a
    // state error. early starts non-null to show that a failed open clears it.
    EXPECT_EQ(nullptr, DRALCET_GetDecHandle(0));
    DRALCET_HANDLE early = reinterpret_cast<DRALCET_HANDLE>(uintptr_t(1));
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_OpenPlayHandle(0, &early));
    EXPECT_EQ(nullptr, early);
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_UnInitialize(0));

    // Initialize calls are counted, so two of them need two UnInitialize calls before anything is
    // closed.
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(1));
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
    DRALCET_HANDLE library = DRALCET_GetDecHandle(5);
    EXPECT_NE(nullptr, library);
    DRALCET_HANDLE plays[2] = {};
    Slow slow[2];
    for (int i = 0; i < 2; ++i) {
        // One player is opened with null and the other with the library handle; both are accepted.
        ASSERT_EQ(DRALCET_OK, DRALCET_OpenPlayHandle(i == 0 ? nullptr : library, &plays[i]));
        ASSERT_EQ(DRALCET_OK, DRALCET_OpenStream(plays[i], nullptr, 0, 0, 0));
        ASSERT_EQ(DRALCET_OK, DRALCET_SetDisplayCallBack(plays[i], &slow[i], &Slow::Show));
    }
    EXPECT_NE(plays[0], plays[1]);
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));  // one Initialize is still open
    // Only the two players are counted here; the library handle obtained above is not.
    EXPECT_EQ(2, DralcetTest_OpenHandleCount());
    int type = 0;
    for (const AccessUnit& u : units) {
        DRALCET_GetFrmType(0, u.key ? DRALCET_FRAME_VIDEO_KEY : DRALCET_FRAME_VIDEO_OTHER, &type);
        for (DRALCET_HANDLE p : plays)
            ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(p, u.data.data(), int(u.data.size()), type, 0, 0));
    }
    // The last UnInitialize has to stop both decode threads with frames still queued, and wait for
    // their callbacks, since slow is on this stack.
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
    EXPECT_EQ(0, DralcetTest_OpenHandleCount());
    EXPECT_FALSE(slow[0].inside.load());
    EXPECT_FALSE(slow[1].inside.load());
    const int calls[2] = {slow[0].calls, slow[1].calls};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls[0], slow[0].calls.load());
    EXPECT_EQ(calls[1], slow[1].calls.load());
    EXPECT_EQ(nullptr, DRALCET_GetDecHandle(0));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_ClosePlayHandle(plays[0]));
}

}  // namespace

namespace {

// Gathers decoded samples under m. A frame of another type clears onlyAudio and returns before its
// data is read as samples.
struct Pcm {
    std::mutex m;
    std::vector<int16_t> samples;
    int rate = 0, channels = 0;
    bool onlyAudio = true;
    static void On(DRALCET_HANDLE, const DRALCET_FRAME_INFO* f, void* user) {
        Pcm* p = static_cast<Pcm*>(user);
        std::lock_guard<std::mutex> lock(p->m);
        if (f->type != DRALCET_DEC_AUDIO) {
            p->onlyAudio = false;
            return;
        }
        const int16_t* s = reinterpret_cast<const int16_t*>(f->plane[0]);
        // length is in bytes and a sample takes two, so a block of 160 A-law bytes arrives as 320
        // bytes and adds 160 samples.
        p->samples.insert(p->samples.end(), s, s + f->length / 2);
        p->rate = f->sampleRate;
        p->channels = f->channels;
    }
};

TEST(Callbacks, G711AudioNamedByTheHeadDecodesToPcmEvenBeforeTheFirstKeyFrame) {
    std::vector<uint8_t> alaw = ReadFileBytes(FixturePath("tone_440hz_8k.alaw"));
    // A-law uses one byte per sample, so 16000 bytes are two seconds at 8000 Hz.
    ASSERT_EQ(16000u, alaw.size());
    PlaySession s;
    Pcm pcm;
    ASSERT_EQ(DRALCET_OK, DRALCET_SetDecCallBack(s.play, &pcm, &Pcm::On));
    uint8_t head[DRALCET_HEAD_SIZE] = {};
    head[0] = 0x01;
    head[3] = 0x40;
    head[DRALCET_HEAD_OFF_ACODEC] = DRALCET_ACODEC_G711A;
    // The head is what names the audio codec, so it goes in first. No video is fed in this test,
    // so audio must not wait for a key frame.
    ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, head, sizeof head, DRALCET_DEC_HEAD, 0, 0));
    int audio = 0;
    ASSERT_EQ(DRALCET_OK, DRALCET_GetFrmType(0, DRALCET_FRAME_AUDIO, &audio));
    // Gives 100 blocks of 160 bytes. The 50 with a header are 164 bytes long, and if the headers
    // were decoded as sound, 16200 samples would come out instead of 16000.
    for (size_t at = 0, n = 0; at < alaw.size(); at += 160, ++n) {
        // Every other block carries the device audio header {0, 1, 80, 0}.
        std::vector<uint8_t> block;
        if (n % 2) block = {0x00, 0x01, 80, 0x00};
        block.insert(block.end(), alaw.begin() + long(at), alaw.begin() + long(at) + 160);
        ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, block.data(), int(block.size()), audio, 0, 0));
    }
    s.WaitIdle();
    std::lock_guard<std::mutex> lock(pcm.m);
    EXPECT_TRUE(pcm.onlyAudio);
    ASSERT_EQ(16000u, pcm.samples.size());
    EXPECT_EQ(8000, pcm.rate);
    EXPECT_EQ(1, pcm.channels);
    int peak = 0, crossings = 0;
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        peak = std::max(peak, std::abs(int(pcm.samples[i])));
        // Counts sign changes, with zero taken as positive.
        if (i > 0 && (pcm.samples[i - 1] < 0) != (pcm.samples[i] < 0)) ++crossings;
    }
    // A 440 Hz tone at an eighth of full scale, two seconds long.
    EXPECT_NEAR(4096, peak, 300);
    // A sine changes sign twice per period: 440 x 2 x 2 seconds = 1760. The margin allows for the
    // ends of the recording.
    EXPECT_NEAR(1760, crossings, 4);
    EXPECT_EQ(100, s.Info().audioFrames);
}

}  // namespace
