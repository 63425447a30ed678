// The record writer's file, read back by our own reader and decoded again.
#include "play_session.h"
#include "record_reader.h"
#include "support/TempDir.h"

namespace {

// Writes a clip's access units, each followed by an audio frame, under a file name with Chinese
// characters, then reads the file back and feeds its video frames to a play session. The head and
// the audio must come back byte for byte, and the video must decode without errors to one 320x180
// picture per access unit. The writer is driven in the order open, begin time, head, frames,
// close, and is queried once more after the close.
TEST(RecordWriter, RoundTripDecodesToTheFixtureAndKeepsTheBeginTime) {
    const std::vector<AccessUnit> units =
        SplitAccessUnits(ReadFileBytes(FixturePath("h264_320x180_30f.h264")), false);
    TempDir dir;
    // The directory is widened char by char, which holds only for an ASCII path. The name is then
    // added as UTF-16 here and as the same characters in UTF-8 bytes below, so the read-back finds
    // the file only if the writer turned the wide name into UTF-8.
    std::u16string wide(dir.path().begin(), dir.path().end());
    wide += u"/\u4e0b\u8f7d_\u5f55\u50cf.bin";
    const std::string path = dir.file("\xe4\xb8\x8b\xe8\xbd\xbd_\xe5\xbd\x95\xe5\x83\x8f.bin");

    PlaySession s;  // initialises the library and gives a decoder for the read-back
    DRALCET_HANDLE writer = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenWriterW(wide.c_str(), &writer));
    DralcetTestWriterInfo info{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetWriterInfo(writer, &info));
    EXPECT_EQ(0, info.beginTimeSet);
    ASSERT_EQ(DRALCET_OK, DRALCET_SetFileBeginTime(writer, 1, 2026, 12, 27, 21, 5, 59));
    uint8_t head[DRALCET_HEAD_SIZE] = {0x01, 0x00, 0x00, 0x40};
    head[DRALCET_HEAD_OFF_ACODEC] = DRALCET_ACODEC_G711A;
    ASSERT_EQ(DRALCET_OK, DRALCET_SetFileHead(writer, head, sizeof head));
    const uint8_t audio[164] = {0x00, 0x01, 80, 0x00, 0xD5};
    int span = -1;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint64_t stamp = 1000000 + 40000 * uint64_t(i);
        ASSERT_EQ(DRALCET_OK, DRALCET_WriteFrame(writer, units[i].data.data(), int(units[i].data.size()),
                                                 units[i].key ? DRALCET_FRAME_VIDEO_KEY : DRALCET_FRAME_VIDEO_OTHER,
                                                 uint32_t(stamp), 0, &span));
        ASSERT_EQ(DRALCET_OK, DRALCET_WriteFrame(writer, audio, sizeof audio, DRALCET_FRAME_AUDIO,
                                                 uint32_t(stamp + 20000), 0, nullptr));
    }
    // With 30 units the last video stamp lies 29 * 40000 = 1160000 after the first, reported as
    // 1160. The audio frame written after it passes no span pointer, so the value is still that of
    // the last video write.
    EXPECT_EQ(40 * 29 + 0, span);
    ASSERT_EQ(DRALCET_OK, DRALCET_CloseWriter(writer));

    // The begin time stays readable after the close.
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetWriterInfo(writer, &info));
    EXPECT_EQ(1, info.beginTimeSet);
    EXPECT_EQ(1, info.flag);
    EXPECT_EQ(2026, info.year);
    EXPECT_EQ(12, info.month);
    EXPECT_EQ(27, info.day);
    EXPECT_EQ(21, info.hour);
    EXPECT_EQ(5, info.minute);
    EXPECT_EQ(59, info.second);
    EXPECT_EQ(int64_t(2 * units.size()), info.frames);
    EXPECT_EQ(0, info.open);

    RecordFileContents rec;
    ASSERT_TRUE(ReadRecordFile(path, rec));
    EXPECT_EQ(std::vector<uint8_t>(head, head + sizeof head), rec.head);
    ASSERT_EQ(2 * units.size(), rec.frames.size());
    int videoType = 0;
    for (const RecordFrame& f : rec.frames) {
        if (f.type == DRALCET_FRAME_AUDIO) {
            EXPECT_EQ(std::vector<uint8_t>(audio, audio + sizeof audio), f.data);
            continue;
        }
        ASSERT_EQ(DRALCET_OK, DRALCET_GetFrmType(0, f.type, &videoType));
        ASSERT_EQ(DRALCET_OK, DRALCET_InputFrameData(s.play, f.data.data(), int(f.data.size()), videoType,
                                                     uint32_t(f.stamp), uint32_t(f.stamp >> 32)));
    }
    s.WaitIdle();
    DralcetTestPlayInfo play = s.Info();
    EXPECT_EQ(int64_t(units.size()), play.pictures);
    EXPECT_EQ(0, play.decodeErrors);
    EXPECT_EQ(320, play.width);
    EXPECT_EQ(180, play.height);

    // Starts non-null to show that a failed open clears the handle; the null left behind then
    // serves as the bad handle below.
    DRALCET_HANDLE none = reinterpret_cast<DRALCET_HANDLE>(uintptr_t(5));
    EXPECT_EQ(DRALCET_E_FILE, DRALCET_OpenWriter(dir.file("no/such/dir/x.bin").c_str(), &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(DRALCET_E_HANDLE, DralcetTest_GetWriterInfo(none, &info));
}

}  // namespace
