// Downloads into a record file and the GPS records of the stream, against
// the simulated media server.
#include <string>

#include "PlaybackTestUtil.h"
#include "net/ByteOrder.h"
#include "playback/PlaybackApi.h"
#include "support/TempDir.h"
#include "task/TaskApi.h"
#include "tests/outside/dralcet/record_reader.h"

namespace {

using namespace pbtest;
using tasktest::WaitFor;

class PlaybackDown : public PlaybackTask {
protected:
    TempDir m_dir2;
};

// A download goes into a writer and opens no decoder. The finished file is checked twice: frame by
// frame against the pictures that were sent, and by decoding it.
TEST_F(PlaybackDown, TheRecordFileHoldsTheHeadAndEveryFrame) {
    const std::string path = m_dir2.file("down.rec");
    const _tagGPSFile f = File();
    ASSERT_EQ(0, m_task.StartDown(&f, 0, 0, 1200, 0, path.c_str(), nullptr));
    EXPECT_EQ(nullptr, m_task.GetPlayHandle());
    ASSERT_NE(nullptr, m_task.GetWriter());
    // Both conditions are needed before stopping: the end of data tells that the server is done,
    // and the count that all pictures were delivered.
    ASSERT_TRUE(WaitFor([&] { return m_task.IsEndOfData() == 1 && m_rec.MediaFrames() == 30; }));
    // Location 2 with server-multi: the multi-file request, mode 99.
    const sim::Request req = m_media.Requests()[0];
    EXPECT_EQ(36, req.head.sub);
    sim::PlayRequest r;
    ASSERT_TRUE(sim::DecodeMultiFileRequest(req.body, &r));
    EXPECT_EQ(9u, r.mediaType);
    EXPECT_EQ(99, r.playMode);
    // The first stop closes the writer, so the file can be read afterwards. The second finds no
    // download and gives 1.
    EXPECT_EQ(0, m_task.StopDown());
    EXPECT_EQ(1, m_task.StopDown());
    EXPECT_EQ(nullptr, m_task.GetWriter());

    RecordFileContents rf;
    ASSERT_TRUE(ReadRecordFile(path, rf));
    ASSERT_EQ(284u, rf.head.size());
    EXPECT_EQ(0x40000001u, ReadLE32(rf.head.data()));
    EXPECT_EQ(10u, ReadLE32(rf.head.data() + 8));  // audio codec of the information
    ASSERT_EQ(30u, rf.frames.size());
    // The position in the file must match the position in the stream, so a lost, doubled or
    // reordered frame fails at its index.
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(sim::PictureStamp(*m_plan, i), rf.frames[i].stamp);
        EXPECT_EQ(m_plan->pictures[i].data, rf.frames[i].data);
    }
    // Its video decodes to the fixture's count.
    DRALCET_HANDLE play = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenPlayHandle(nullptr, &play));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenStream(play, rf.head.data(), int(rf.head.size()), 0, 0));
    for (const RecordFrame& fr : rf.frames) {
        // Starts as unknown, so a frame type the library cannot map does not go in under the type
        // of the frame before it.
        int type = DRALCET_DEC_UNKNOWN;
        DRALCET_GetFrmType(0, fr.type, &type);
        DRALCET_InputFrameData(play, fr.data.data(), int(fr.data.size()), type, uint32_t(fr.stamp),
                               uint32_t(fr.stamp >> 32));
    }
    // Input only queues the frames. The picture count is final once the decoder is idle.
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(play, 10000));
    DralcetTestPlayInfo info{};
    DralcetTest_GetPlayInfo(play, &info);
    EXPECT_EQ(30, info.pictures);
    DRALCET_ClosePlayHandle(play);
}

// 61000 ms are 61 seconds, so the writer begins at second 36000 + 61 = 36061 of the day, which is
// 10 * 3600 + 1 * 60 + 1, or 10:01:01.
TEST_F(PlaybackDown, WriterBeginTimeIsTheFilesDateAtTheOffset) {
    const std::string path = m_dir2.file("late.rec");
    const _tagGPSFile f = File(36000);
    ASSERT_EQ(0, m_task.StartDown(&f, 0, 61000, 0, 0, path.c_str(), nullptr));
    EXPECT_EQ(61000, m_task.GetBeginMs());  // a download keeps the offset as given
    DRALCET_HANDLE writer = m_task.GetWriter();
    DralcetTestWriterInfo wi{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetWriterInfo(writer, &wi));
    EXPECT_EQ(1, wi.beginTimeSet);
    EXPECT_EQ(1, wi.flag);
    EXPECT_EQ(2019, wi.year);
    EXPECT_EQ(5, wi.month);
    EXPECT_EQ(6, wi.day);
    EXPECT_EQ(10, wi.hour);  // second 36061
    EXPECT_EQ(1, wi.minute);
    EXPECT_EQ(1, wi.second);
}

// The path is checked before anything goes onto the network: a refused download leaves the task
// idle and sends no address request. The handle-based call must behave the same way as the method.
TEST_F(PlaybackDown, PathsThatCannotBeWrittenAreRefused) {
    const _tagGPSFile f = File();
    EXPECT_EQ(1, m_task.StartDown(&f, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(1, m_task.StartDown(&f, 0, 0, 0, 0, "/nonexistent-folder-of-tests/x.rec", nullptr));
    void* h = nullptr;
    ASSERT_EQ(0, PlaybackOpen(&h));
    EXPECT_EQ(1, PlaybackStartDown(h, &f, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(0, TaskClose(h));
    usleep(100 * 1000);
    EXPECT_FALSE(m_task.IsRunning());
    EXPECT_EQ(0u, AddrRequests());
}

TEST_F(PlaybackDown, AWidePathAndADownloadSpeed) {
    // The same name is written twice, here as UTF-8 bytes and below as 16-bit units. The download
    // gets the wide form, and the file must then be found under the UTF-8 one.
    const std::string path = m_dir2.file("wide-\xC3\xA9.rec");
    std::u16string wide;
    // Widening byte by byte is right only while the folder's path is plain ASCII.
    for (const char* p = m_dir2.path().c_str(); *p; ++p) wide += char16_t(*p);
    wide += u"/wide-\u00E9.rec";
    _tagGPSFile f = File();
    f.nLocation = 1;  // on the device: the plain request
    f.nDownSpeed = 2;
    ASSERT_EQ(0, m_task.StartDown(&f, 0, 0, 1200, 0, nullptr, reinterpret_cast<const WCHAR*>(wide.c_str())));
    ASSERT_TRUE(WaitRequests(1));
    const sim::PlayRequest r = StreamRequest(0);
    EXPECT_EQ(9u, r.mediaType);
    // A download speed of 2 changes the request to play mode 1 with rate 2, where the download
    // without a speed asked for mode 99.
    EXPECT_EQ(1, r.playMode);
    EXPECT_EQ(2, r.rate);
    ASSERT_TRUE(WaitFor([&] { return m_task.IsEndOfData() == 1; }));
    EXPECT_EQ(0, m_task.StopDown());
    RecordFileContents rf;
    ASSERT_TRUE(ReadRecordFile(path, rf));
    EXPECT_EQ(30u, rf.frames.size());
}

// ---- GPS ----

struct GpsSeen {
    double lat, lon;
    uint32_t valid;
    uint64_t stamp;
};

// Collects the records handed to the callback. The callback may run on another thread than the
// test, so both sides take the lock, and Seen returns a copy that later callbacks cannot change.
class GpsRecorder {
public:
    static void CB(const StreamGpsRecord* gps, unsigned low, unsigned high, void* user) {
        auto* self = static_cast<GpsRecorder*>(user);
        StreamGpsRecord r;
        memcpy(&r, gps, sizeof r);
        std::lock_guard<std::mutex> g(self->m);
        // The stamp arrives as two 32-bit halves. The high one is widened before the shift, which
        // would otherwise push all of its bits out.
        self->seen.push_back({r.dLatitude, r.dLongitude, r.nValid, (uint64_t(high) << 32) | low});
    }
    std::vector<GpsSeen> Seen() {
        std::lock_guard<std::mutex> g(m);
        return seen;
    }

private:
    std::mutex m;
    std::vector<GpsSeen> seen;
};

// 22 deg 33' N, 114 deg 3' E in the device layout the parser calls A.
sim::Bytes LayoutA() {
    sim::Bytes b(24, 0);
    b[0] = 0x08;
    b[2] = 4;
    // Degrees and minutes stand in separate bytes: 22 + 33 / 60 = 22.55 and 114 + 3 / 60 = 114.05,
    // the values the parser test expects.
    const uint8_t gps[] = {'A', 7, 65, 0, 22, 33, 114, 3};
    memcpy(&b[4], gps, sizeof gps);
    // Low byte first: 0x010E is 270.
    b[20] = 0x0E;  // direction 270
    b[21] = 0x01;
    b[22] = 'N';
    b[23] = 'E';
    return b;
}

// The server's form: flags word, then the 44-byte record.
sim::Bytes ServerGps(uint16_t flags, double lat, double lon, size_t size = 48) {
    // Built at full size and cut afterwards, so a short block differs from a whole one only in its
    // missing end. Longitude comes before latitude in the record.
    sim::Bytes b(48, 0);
    b[0] = uint8_t(flags);
    b[4] = 1;  // valid
    memcpy(&b[4 + 12], &lon, 8);
    memcpy(&b[4 + 20], &lat, 8);
    b.resize(size);
    return b;
}

class PlaybackGps : public PlaybackTask {
protected:
    // Plays the file with the user-data frames behind picture 0.
    void PlayWith(uint32_t location, const std::vector<sim::Bytes>& blocks, int infoDay = 6) {
        const int64_t begin = CalendarSeconds(2019, 5, infoDay, 10, 0, 0) * 1000000;
        // Ties the stream's start stamp to a calendar time, so block i, sent 1000 * (i + 1)
        // microseconds after the start, is expected at that offset from m_begin.
        m_plan->info = sim::RecordInfoBytes(2019, 5, infoDay, 10, 0, 0, m_plan->startStamp, 1);
        m_plan->pictures.resize(2);
        for (size_t i = 0; i < blocks.size(); ++i)
            m_plan->extra.push_back(sim::VodFrame(0, 0x63643939, m_plan->startStamp + 1000 * (i + 1), blocks[i]));
        m_begin = uint64_t(begin);
        m_task.SetGpsCallBack(&m_gps, &GpsRecorder::CB);
        _tagGPSFile f = File();
        f.nLocation = location;
        ASSERT_EQ(0, m_task.StartPlayback(&f, 0, 0, 1200, 0, kWindow, 0));
        ASSERT_EQ(DRALCET_OK, DralcetTest_SetManualClock(m_task.GetPlayHandle(), 1));
        ASSERT_TRUE(WaitFor([&] { return m_task.IsEndOfData() == 1; }));
        // User data is handed out as the decoder plays, not on arrival, so the queue must be
        // played before any record can be seen.
        PlayAll();
        DralcetTestPlayInfo info{};
        DralcetTest_GetPlayInfo(m_task.GetPlayHandle(), &info);
        // Shows that the decoder handed out every block. A block missing from the recorder was
        // then turned down on the way to the GPS callback, not lost in the stream.
        ASSERT_EQ(int64_t(blocks.size()), info.userDataCalls);
    }
    GpsRecorder m_gps;
    uint64_t m_begin = 0;
};

TEST_F(PlaybackGps, DeviceBlocksGoThroughTheParserAtTheAbsoluteStamp) {
    PlayWith(1, {LayoutA()});
    std::vector<GpsSeen> seen = m_gps.Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_NEAR(22.55, seen[0].lat, 1e-9);
    EXPECT_NEAR(114.05, seen[0].lon, 1e-9);
    EXPECT_EQ(m_begin + 1000, seen[0].stamp);
}

TEST_F(PlaybackGps, ServerRecordsAreTakenWithBitZeroWhenWhole) {
    // Of the three blocks one passes. The second has bit zero of its flags clear, and the third
    // has 47 bytes where 4 + 44 = 48 are needed.
    PlayWith(2, {ServerGps(1, 1.5, 2.5), ServerGps(0, 3.5, 4.5), ServerGps(1, 5.5, 6.5, 47)});
    std::vector<GpsSeen> seen = m_gps.Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(1.5, seen[0].lat);
    EXPECT_EQ(2.5, seen[0].lon);
    EXPECT_EQ(1u, seen[0].valid);
    EXPECT_EQ(m_begin + 1000, seen[0].stamp);
}

TEST_F(PlaybackGps, AStampOfAnotherDayIsPutOntoTheFilesDay) {
    // The record information says 7 May and the file 6 May. The time of day is kept and the date
    // replaced, so the stamp comes out one day earlier than m_begin + 1000.
    PlayWith(4, {ServerGps(1, 1.5, 2.5)}, 7);
    std::vector<GpsSeen> seen = m_gps.Seen();
    ASSERT_EQ(1u, seen.size());
    // The file: 2019-05-06 at second 36000.
    EXPECT_EQ(uint64_t(CalendarSeconds(2019, 5, 6, 10, 0, 0)) * 1000000 + 1000, seen[0].stamp);
}

}  // namespace
