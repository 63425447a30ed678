// The playback task end to end: the simulated directory names the simulated
// media server, which plays the H.264 fixture as VOD frames; the stand-in
// decoder's clock is stepped by hand, waits over 5000 ms by the tick offset.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "PlaybackTestUtil.h"
#include "playback/PlaybackApi.h"
#include "task/TaskApi.h"

namespace {

using namespace pbtest;
using tasktest::WaitFor;

TEST_F(PlaybackTask, ConstructionAndTheStartOffsetIntoTheFile) {
    EXPECT_EQ(2u, m_task.GetServerKind());
    EXPECT_EQ(5u, m_task.GetMediaType());
    EXPECT_EQ(5, m_task.GetStreamSub());
    EXPECT_EQ(10000, m_task.GetMinSpanMs());
    // Begin second 30: 50000 ms is past 30000, 20000 is not.
    const _tagGPSFile f = File(30);
    ASSERT_EQ(0, m_task.StartPlayback(&f, 1, 50000, 90000, 0, nullptr, 0));
    // The begin is a time of day here, so the file's own start is taken off: 50000 - 30 * 1000 =
    // 20000. The server is asked for an offset into the file.
    EXPECT_EQ(20000, m_task.GetBeginMs());
    ASSERT_TRUE(WaitRequests(1));
    EXPECT_EQ(20000, StreamRequest(0).beginMs);
    // The task must be stopped before it can be started again, because a second start while
    // playing is refused with 1.
    m_task.StopPlay();
    // This begin does not lie past the file's start at 30000, so it is taken as an offset already
    // and passed on unchanged.
    ASSERT_EQ(0, m_task.StartPlayback(&f, 1, 20000, 90000, 0, nullptr, 0));
    EXPECT_EQ(20000, m_task.GetBeginMs());
    ASSERT_TRUE(WaitRequests(2));
    EXPECT_EQ(20000, StreamRequest(1).beginMs);
}

TEST_F(PlaybackTask, AddressAndStreamRequestsCarryThePlaybackRequest) {
    const _tagGPSFile f = File();
    // The begin is 1500 ms after the file's start at second 36000 and arrives as 1500. The end
    // gets no such subtraction and arrives as 36061500.
    ASSERT_EQ(0, m_task.StartPlayback(&f, 3, 36000000 + 1500, 36000000 + 61500, 1, nullptr, 0));
    ASSERT_TRUE(WaitRequests(1));
    std::vector<sim::Request> addr = m_dir.UdpRequests();
    ASSERT_FALSE(addr.empty());
    EXPECT_EQ(3, addr[0].head.main);
    EXPECT_EQ(1, addr[0].head.sub);
    // The address request is a 4-byte server kind followed by the same 624-byte playback request
    // that the media server gets later.
    ASSERT_EQ(4u + 624u, addr[0].body.size());
    EXPECT_EQ(2u, sim::GetU32(addr[0].body.data()));  // storage server
    sim::PlayRequest a;
    ASSERT_TRUE(sim::DecodePlayRequest(sim::Bytes(addr[0].body.begin() + 4, addr[0].body.end()), &a));
    std::vector<sim::Request> reqs = m_media.Requests();
    ASSERT_EQ(48u + 624u, reqs[0].head.total);
    // Both bodies are compared byte for byte, so the field checks below on the stream request hold
    // for the address request too.
    EXPECT_EQ(sim::Bytes(addr[0].body.begin() + 4, addr[0].body.end()), reqs[0].body);
    const sim::PlayRequest r = StreamRequest(0);
    EXPECT_EQ(5u, r.mediaType);
    EXPECT_EQ("DEV-PLAY-01", r.devIDNO);
    EXPECT_EQ(2u, r.location);
    EXPECT_EQ(0x11223344u, r.svrWord);
    EXPECT_EQ(3u, r.channel);
    EXPECT_EQ(1500, r.beginMs);
    EXPECT_EQ(36061500, r.endMs);
    // The request asks for I-frames and holds play mode 3, although StartPlayback was given 1 as
    // its fifth argument.
    EXPECT_EQ(1u, r.iFrames);
    EXPECT_EQ("/rec/ch1_100000.264", r.fileName);
    EXPECT_EQ(0x40, r.b240);
    EXPECT_EQ(0x41, r.b241);
    EXPECT_EQ(0x30, r.b230);
    EXPECT_EQ(3, r.playMode);
    EXPECT_EQ(19, r.year);
    EXPECT_EQ(5, r.month);
    EXPECT_EQ(6, r.day);
    EXPECT_EQ(36000u, r.begSecond);
}

TEST_F(PlaybackTask, PlaysTheFileThenEndsOnceThePictureQueueRunsDry) {
    m_plan->extra.push_back(sim::VodFrame(0, 1, 0, sim::Bytes(284, 0)));  // ready-made head: no callback
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
    DRALCET_HANDLE play = m_task.GetPlayHandle();
    ASSERT_NE(nullptr, play);
    // With a manual clock the decoder keeps its pictures until the test steps it. That separates
    // the end of the data from the end of the playing.
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(play, 1));
    ASSERT_TRUE(WaitFor([&] { return m_rec.Count(CPlayback::kMsgEndOfFile) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
    std::vector<Seen> seen = m_rec.Frames();
    // The 31 frames are the record information, type 2 with 120 bytes, and then the 30 pictures.
    // This is why picture i is compared with entry i + 1 below.
    ASSERT_EQ(31u, seen.size());
    EXPECT_EQ(2, seen[0].type);
    EXPECT_EQ(120u, seen[0].length);
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(int(m_plan->pictures[i].key ? sim::kVodKeyVideo : sim::kVodVideo), seen[i + 1].type);
        EXPECT_EQ(sim::PictureStamp(*m_plan, i), seen[i + 1].stamp);
        EXPECT_EQ(m_plan->pictures[i].data.size(), seen[i + 1].length);
    }
    // The decoder still holds pictures: no -16, the session stays.
    usleep(200 * 1000);
    EXPECT_EQ(0, m_rec.Count(CPlayback::kMsgPlayedOut));
    EXPECT_EQ(1, m_media.OpenConnections());
    // Once the pictures are played the queue is empty. The task then reports that it has played
    // out, and the session to the media server closes.
    PlayAll();
    DralcetTestPlayInfo info{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetPlayInfo(play, &info));
    EXPECT_EQ(30, info.pictures);
    EXPECT_EQ(320, info.width);
    EXPECT_EQ(180, info.height);
    ASSERT_TRUE(WaitFor([&] { return m_rec.Count(CPlayback::kMsgPlayedOut) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return m_media.OpenConnections() == 0; }));
    // Quiet from now on: no reconnect, no second message.
    SetTickTestOffset(GetTickTestOffset() + 20000);
    usleep(200 * 1000);
    EXPECT_EQ(1, m_media.Connections());
    EXPECT_EQ(1u, AddrRequests());
    EXPECT_EQ(1, m_rec.Count(CPlayback::kMsgPlayedOut));
    EXPECT_EQ(1, m_rec.Count(CPlayback::kMsgEndOfFile));
    EXPECT_EQ(0, m_task.StopPlay());
    EXPECT_EQ(nullptr, m_task.GetPlayHandle());
}

// One row of the table: the end asked for, how far the stamps got, and the message expected when
// the end-of-data frame arrives.
struct CheckedEnd {
    int32_t endMs;
    int64_t playedMs;  // -1: no record information
    int want;
};

class PlaybackEnd : public PlaybackTask, public ::testing::WithParamInterface<CheckedEnd> {};

TEST_P(PlaybackEnd, CheckedEndOfDataByThePlayedTime) {
    const CheckedEnd c = GetParam();
    // Without pictures, the stamp of the one extra frame alone decides how much counts as played.
    m_plan->pictures.clear();
    // End type 15 is the one that gets checked against the played time: it can mean a finished
    // file or a stream that stopped too soon.
    m_plan->endType = 15;
    if (c.playedMs < 0) {
        // Without record information there is no start stamp to measure from, so the table expects
        // an early end for both lengths.
        m_plan->sendInfo = false;
    } else {
        // Stamps count microseconds, hence the factor 1000: 55000 ms played is the start stamp
        // plus 55000000.
        m_plan->extra.push_back(
            sim::VodFrame(0, sim::kVodKeyVideo, m_plan->startStamp + uint64_t(c.playedMs) * 1000, sim::Bytes(8, 1)));
    }
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, c.endMs, 0, nullptr, 0));
    ASSERT_TRUE(WaitFor([&] { return m_rec.Count(c.want) == 1; }));
    if (c.want == CPlayback::kMsgEndEarly) {
        // A new address request and a new session.
        EXPECT_TRUE(WaitReconnect(2));
        EXPECT_GE(AddrRequests(), 2u);
        EXPECT_EQ(0, m_rec.Count(CPlayback::kMsgEndOfFile));
    } else {
        usleep(100 * 1000);
        EXPECT_EQ(0, m_rec.Count(CPlayback::kMsgEndEarly));
        // The task keeps its end-of-data state and sends no further address request, so a finished
        // file is not fetched again.
        EXPECT_EQ(1, m_task.IsEndOfData());
        EXPECT_EQ(1u, AddrRequests());
    }
}

// Stopping 5000 ms short still counts as the end for both lengths. 7000 ms short of 30000 and
// 11000 ms short of 60000 count as early. The rows do not fix the exact limit between these
// values.
INSTANTIATE_TEST_SUITE_P(Table, PlaybackEnd,
                         ::testing::Values(CheckedEnd{60000, 55000, CPlayback::kMsgEndOfFile},
                                           CheckedEnd{60000, 49000, CPlayback::kMsgEndEarly},
                                           CheckedEnd{30000, 25000, CPlayback::kMsgEndOfFile},
                                           CheckedEnd{30000, 23000, CPlayback::kMsgEndEarly},
                                           CheckedEnd{30000, -1, CPlayback::kMsgEndEarly},
                                           CheckedEnd{60000, -1, CPlayback::kMsgEndEarly}));

TEST_F(PlaybackTask, EndOfDataIsReportedOnce) {
    m_plan->pictures.resize(3);
    // The end is announced twice, by this type 14 frame and by the plan's own end after the
    // pictures, but the host must be told once.
    m_plan->extra.push_back(sim::EncodeFrame(14, sim::Bytes()));
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 0, 0, nullptr, 0));
    // Extra frames go out ahead of the pictures, so the end state alone does not show that the
    // pictures have arrived. Both conditions are needed.
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 3 && m_task.IsEndOfData(); }));
    usleep(100 * 1000);
    EXPECT_EQ(1, m_rec.Count(CPlayback::kMsgEndOfFile));
    // Without a decoder nothing drains: no -16, the session stays.
    EXPECT_EQ(0, m_rec.Count(CPlayback::kMsgPlayedOut));
    EXPECT_EQ(1, m_media.OpenConnections());
}

TEST_F(PlaybackTask, ALostLinkResumesAtTheLastStampReceived) {
    // The link breaks after pictures 0 to 14, before the plan's end frame, so the task has to
    // reconnect by itself to get the rest.
    m_plan->dropAfterFrames = 15;
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
    DRALCET_HANDLE play = m_task.GetPlayHandle();
    ASSERT_NE(nullptr, play);
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(play, 1));
    ASSERT_TRUE(WaitReconnect(2));
    EXPECT_EQ(0, StreamRequest(0).beginMs);
    // Frame 14 was the last: (stamp 14 - start) / 1000.
    EXPECT_EQ(int32_t(14 * 40), StreamRequest(1).beginMs);
    ASSERT_TRUE(WaitFor([&] { return m_rec.Count(CPlayback::kMsgEndOfFile) == 1; }));
    // The set merges pictures that were delivered twice, so 30 different stamps show that nothing
    // was lost across the break. Record information, type 2, is left out because it is not a
    // picture.
    std::set<uint64_t> stamps;
    for (const Seen& s : m_rec.Frames())
        if (s.type != 2) stamps.insert(s.stamp);
    EXPECT_EQ(30u, stamps.size());
    PlayAll();
    // The server went on from key picture 10: frames 10-14 came twice.
    EXPECT_GE(Pictures(), 30);
}

TEST_F(PlaybackTask, ALostLinkWithoutRecordInformationAsksTheBeginAgain) {
    m_plan->dropAfterFrames = 15;
    m_plan->sendInfo = false;
    const _tagGPSFile f = File();
    // The begin is a time of day 400 ms into the file. With no start stamp the received position
    // cannot be worked out, so the second request repeats 400.
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 36000000 + 400, 0, 0, nullptr, 0));
    ASSERT_TRUE(WaitReconnect(2));
    EXPECT_EQ(400, StreamRequest(0).beginMs);
    EXPECT_EQ(400, StreamRequest(1).beginMs);
}

TEST_F(PlaybackTask, ANullWindowOpensNoDecoderAndFramesStillReachTheHost) {
    // The number of open decoders is compared with its value before the start, so handles held
    // elsewhere do not disturb the check.
    const int before = DralcetTest_OpenHandleCount();
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, nullptr, 0));
    EXPECT_EQ(nullptr, m_task.GetPlayHandle());
    EXPECT_EQ(before, DralcetTest_OpenHandleCount());
    ASSERT_TRUE(WaitFor([&] { return m_rec.MediaFrames() == 30; }));
}

TEST_F(PlaybackTask, StartTwiceAndStopWhenIdle) {
    EXPECT_EQ(1, m_task.StopPlay());
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 0, 0, nullptr, 0));
    // The refused second start leaves the running playback alone, which the 0 from the following
    // StopPlay confirms. The stop after that finds nothing to stop and returns 1.
    EXPECT_EQ(1, m_task.StartPlayback(&f, 0, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(0, m_task.StopPlay());
    EXPECT_EQ(1, m_task.StopPlay());
}

TEST_F(PlaybackTask, BadVodFramesAreDroppedAndTheStreamGoesOn) {
    // With the server's own record information switched off, the type 2 frames come from the list
    // below and nowhere else.
    m_plan->sendInfo = false;
    m_plan->pictures.resize(2);
    const sim::Bytes data(32, 7);
    m_plan->extra = {
        sim::EncodeFrame(16, sim::Bytes(20, 1)),                              // shorter than its header
        sim::VodFrameWithLength(0, sim::kVodVideo, 5, data, 33),              // length past the body
        sim::VodFrame(0, 2, 6, sim::RecordInfoBytes(2019, 5, 6, 0, 0, 0, 9)), // whole information
        sim::VodFrame(0, 2, 7, sim::Bytes(100, 3)),                           // 100 bytes: dropped
        sim::VodFrame(0, sim::kVodVideo, 8, data),
    };
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 0, 0, nullptr, 0));
    ASSERT_TRUE(WaitFor([&] { return m_task.IsEndOfData() == 1; }));
    std::vector<Seen> seen = m_rec.Frames();
    // Four frames are left: the whole information with stamp 6, the good frame with stamp 8, and
    // the two pictures. The frames before and between them are dropped without ending the session.
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(2, seen[0].type);
    EXPECT_EQ(6u, seen[0].stamp);
    EXPECT_EQ(int(sim::kVodVideo), seen[1].type);
    EXPECT_EQ(8u, seen[1].stamp);
    EXPECT_EQ(32u, seen[1].length);
    EXPECT_EQ(sim::PictureStamp(*m_plan, 1), seen[3].stamp);
}

// Tries to close the task from inside its own message callback. The result stays -1 until the
// callback has run, and it is atomic because the test polls it while the callback may set it from
// another thread.
struct CloseFromCallback {
    void* handle = nullptr;
    std::atomic<int> result{-1};
    static void Msg(int code, void* user) {
        auto* self = static_cast<CloseFromCallback*>(user);
        if (code == CPlayback::kMsgEndOfFile) self->result = TaskClose(self->handle);
    }
};

TEST_F(PlaybackTask, AHandleClosedFromItsOwnCallbackIsRefused) {
    CloseFromCallback c;
    ASSERT_EQ(0, PlaybackOpen(&c.handle));
    // The callback is set before the start, so the end-of-file message cannot be missed. The
    // object must outlive the handle, which is closed at the end of the test.
    ASSERT_EQ(0, TaskSetMsgCallBack(c.handle, &c, &CloseFromCallback::Msg));
    const _tagGPSFile f = File();
    ASSERT_EQ(0, PlaybackStart(c.handle, &f, 0, 0, 0, 0, nullptr, 0));
    ASSERT_TRUE(WaitFor([&] { return c.result.load() != -1; }));
    // The close is refused with 1 and the handle stays usable: stopping and closing it from the
    // test itself both return 0.
    EXPECT_EQ(1, c.result.load());
    EXPECT_EQ(0, PlaybackStop(c.handle));
    EXPECT_EQ(0, TaskClose(c.handle));
}

TEST(PlaybackApi, RefusedHandles) {
    // Null and -1 are both refused as handles, and each call answers 1.
    void* const handles[] = {nullptr, reinterpret_cast<void*>(intptr_t{-1})};
    const _tagGPSFile f = File();
    for (void* h : handles) {
        // The 5 is a marker: a refused getter must leave the caller's variable untouched.
        int out = 5;
        EXPECT_EQ(1, TaskClose(h));
        EXPECT_EQ(1, TaskSetMsgCallBack(h, nullptr, nullptr));
        EXPECT_EQ(1, PlaybackSetRealServer(h, "127.0.0.1", 1, "s"));
        EXPECT_EQ(1, PlaybackGetPlayMsg(h, &out));
        EXPECT_EQ(1, PlaybackSetFrameDataCallBack(h, nullptr, nullptr));
        EXPECT_EQ(1, PlaybackSetRealDecCallBack(h, nullptr, nullptr));
        EXPECT_EQ(1, PlaybackSetServerMulti(h, 0));
        EXPECT_EQ(1, PlaybackStart(h, &f, 0, 0, 0, 0, nullptr, 0));
        EXPECT_EQ(1, PlaybackStop(h));
        EXPECT_EQ(1, PlaybackGetFlowRate(h, &out));
        EXPECT_EQ(5, out);
    }
    EXPECT_EQ(1, PlaybackOpen(nullptr));
    void* h = nullptr;
    ASSERT_EQ(0, PlaybackOpen(&h));
    ASSERT_NE(nullptr, h);
    int msg = 0;
    // On an open handle, 1 means that no message is waiting, so the return value alone does not
    // tell this from a refused handle.
    EXPECT_EQ(1, PlaybackGetPlayMsg(h, &msg));  // nothing yet
    EXPECT_EQ(0, PlaybackSetServerMulti(h, 0));
    EXPECT_EQ(1, PlaybackStop(h));
    EXPECT_EQ(0, TaskClose(h));
    // A closed handle is refused like a null one, by the task call and by the playback call after
    // it.
    EXPECT_EQ(1, TaskClose(h));
    EXPECT_EQ(1, PlaybackStop(h));
}

}  // namespace
