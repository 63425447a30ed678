// The playback records on their own: the request bodies byte by byte, the
// VOD header and record-information readers, the decoder head, the calendar.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/VessickIni.h"
#include "net/ByteOrder.h"
#include "playback/Playback.h"
#include "playback/PlaybackRecords.h"
#include "support/TempDir.h"

namespace {

// A zeroed record with a few fields filled in. The memset matters: the tests compare request bytes
// exactly, so leftover stack bytes behind the strings would make them fail at random. The times
// are seconds of the day, 36000 being 10:00:00 and 36600 being 10:10:00.
_tagGPSFile SampleFile() {
    _tagGPSFile f;
    memset(&f, 0, sizeof f);
    strcpy(f.szFile, "/rec/2019-05-06/ch1_100000.264");
    f.nPlayByte230 = 0x30;
    f.nPlayByte240 = 0x40;
    f.nPlayByte241 = 0x41;
    f.nYear = 2019;
    f.nMonth = 5;
    f.nDay = 6;
    f.nBegTime = 36000;
    f.nEndTime = 36600;
    strcpy(f.szDevIDNO, "DEV-PLAY-01");
    f.nLocation = 2;
    f.nSvrWord = 0xA1B2C3D4;
    return f;
}

TEST(PlaybackRecords, PlaybackRequestCarriesTheFirstFileAndTheStart) {
    const _tagGPSFile file = SampleFile();
    PlaybackRequestFields f;
    f.mediaType = 5;
    f.channel = 3;
    f.beginMs = 20000;
    f.endMs = 60000;
    f.playMode = 3;
    // The rate is wider than its one-byte place in the request: 0x102 must come out as 0x02 at
    // offset 327, without spilling into the start second at 328.
    f.rate = 0x102;
    uint8_t out[kPlaybackRequestSize];
    // The buffer starts as 0xEE while the expected one starts as zeros, so the writer has to clear
    // the gaps itself, such as bytes 44 to 47 and the tail of the file name.
    memset(out, 0xEE, sizeof out);
    WritePlaybackRequest(out, reinterpret_cast<const uint8_t*>(&file), f);
    uint8_t want[kPlaybackRequestSize] = {};
    WriteLE32(want, 5);
    memcpy(want + 4, "DEV-PLAY-01", 11);
    WriteLE32(want + 36, 2);
    WriteLE32(want + 40, 0xA1B2C3D4);
    WriteLE32(want + 48, 3);
    WriteLE32(want + 52, 20000);
    WriteLE32(want + 56, 60000);
    WriteLE32(want + 60, 1);  // play mode 3: I-frames only
    memcpy(want + 64, file.szFile, strlen(file.szFile));
    want[320] = 0x40;
    want[321] = 0x41;
    want[322] = 0x30;
    want[323] = 3;
    want[324] = 19;  // 2019
    want[325] = 5;
    want[326] = 6;
    want[327] = 0x02;
    WriteLE32(want + 328, 36000);
    EXPECT_EQ(0, memcmp(want, out, sizeof out));

    // The same buffer is written again, so the flag left at offset 60 by play mode 3 has to be
    // overwritten with 0.
    f.playMode = 0;
    WritePlaybackRequest(out, reinterpret_cast<const uint8_t*>(&file), f);
    EXPECT_EQ(0u, ReadLE32(out + 60));
}

TEST(PlaybackRecords, MultiFileRequestJoinsNamesAndCutsThem) {
    const _tagGPSFile file = SampleFile();
    PlaybackRequestFields f;
    f.mediaType = 9;
    f.beginMs = -5;
    f.endMs = 7;
    f.playMode = 99;
    f.rate = 2;
    // Each channel becomes one byte behind the names, so 0x10F is stored as 0x0F.
    const uint32_t channels[3] = {0, 5, 0x10F};
    uint8_t out[kMultiFileRequestSize];
    WriteMultiFileRequest(out, reinterpret_cast<const uint8_t*>(&file), f, "a;b;c", channels, 3);
    EXPECT_EQ(9u, ReadLE32(out));
    EXPECT_EQ(0, memcmp(out + 4, "DEV-PLAY-01\0", 12));
    EXPECT_EQ(2u, ReadLE32(out + 36));
    EXPECT_EQ(0xA1B2C3D4u, ReadLE32(out + 40));
    EXPECT_EQ(uint32_t(-5), ReadLE32(out + 44));
    EXPECT_EQ(7u, ReadLE32(out + 48));
    // Play mode and rate go in as plain bytes at offsets 58 and 59. Unlike the single-file
    // request, mode 99 is stored as it is.
    const uint8_t bytes[] = {0x40, 0x41, 0x30, 19, 5, 6, 99, 2};
    EXPECT_EQ(0, memcmp(out + 52, bytes, sizeof bytes));
    EXPECT_EQ(36000u, ReadLE32(out + 60));
    EXPECT_EQ(0, memcmp(out + 68, "a;b;c\0", 6));
    EXPECT_EQ(0, out[1348]);
    EXPECT_EQ(5, out[1349]);
    EXPECT_EQ(0x0F, out[1350]);
    EXPECT_EQ(0, out[1351]);
    // Names past 1279 characters are cut, the field stays terminated.
    WriteMultiFileRequest(out, reinterpret_cast<const uint8_t*>(&file), f, std::string(2000, 'x'), channels, 3);
    // The name field covers offsets 68 to 1347, which is 1280 bytes with the terminator. Channel
    // bytes begin right after it at 1348, so a longer copy would overwrite them.
    EXPECT_EQ('x', out[68 + 1278]);
    EXPECT_EQ(0, out[68 + 1279]);
    EXPECT_EQ(0, out[1348]);
}

TEST(PlaybackRecords, VodHeaderRefusesShortBodiesAndLengthsPastThem) {
    // The 40 bytes are a 24-byte header and 16 bytes of data. The stamp is two little-endian
    // words, the low one at 16 and the high one at 20.
    uint8_t body[40] = {};
    WriteLE32(body, 2);
    WriteLE32(body + 8, 0x63643000);
    WriteLE32(body + 12, 16);
    WriteLE32(body + 16, 0x89ABCDEF);
    WriteLE32(body + 20, 0x01234567);
    VodFrame f;
    ASSERT_TRUE(ReadVodFrame(body, sizeof body, &f));
    EXPECT_EQ(2u, f.channel);
    EXPECT_EQ(0x63643000u, f.subType);
    EXPECT_EQ(16u, f.dataLength);
    EXPECT_EQ(0x0123456789ABCDEFull, f.stamp);
    // Both pointers lead into the body passed in, not to a copy, so the frame can be used only as
    // long as that buffer lives.
    EXPECT_EQ(body + 8, f.subHeader);
    EXPECT_EQ(body + 24, f.data);
    EXPECT_FALSE(ReadVodFrame(body, 23, &f));
    EXPECT_FALSE(ReadVodFrame(body, 39, &f));  // 16 bytes announced, 15 there
    // Adding the 24 header bytes to this length in 32 bits wraps round to 8, which would look as
    // if it fitted. The reader must refuse it all the same.
    WriteLE32(body + 12, 0xFFFFFFF0u);
    EXPECT_FALSE(ReadVodFrame(body, sizeof body, &f));
    // A frame without data is valid, and the bare 24-byte header is then enough.
    WriteLE32(body + 12, 0);
    ASSERT_TRUE(ReadVodFrame(body, 24, &f));
    EXPECT_EQ(0u, f.dataLength);
}

TEST(PlaybackRecords, RecordInfoAndTheDecoderHead) {
    uint8_t info[kRecordInfoSize] = {};
    const uint32_t cal[6] = {2019, 5, 6, 10, 0, 30};
    for (int i = 0; i < 6; ++i) WriteLE32(info + 4 * i, cal[i]);
    WriteLE32(info + 36, 10);
    WriteLE32(info + 40, 8000);
    WriteLE32(info + 44, 16);
    WriteLE32(info + 48, 1);
    WriteLE32(info + 52, 77);
    WriteLE32(info + 56, 4);
    info[60] = 3;
    RecordInfo r = ReadRecordInfo(info);
    EXPECT_EQ(1u, r.startStamp);  // 0 becomes 1
    EXPECT_EQ(77u, r.deviceType);
    EXPECT_EQ(30u, r.second);
    // The stamp's low word is at 24 and its high word at 28: 0x1 and 0x55 make 0x100000055. A
    // stamp that is not 0 is returned unchanged.
    WriteLE32(info + 24, 0x55);
    WriteLE32(info + 28, 0x1);
    EXPECT_EQ(0x100000055ull, ReadRecordInfo(info).startStamp);

    uint8_t head[kPlaybackHeadSize];
    memset(head, 0xEE, sizeof head);
    BuildPlaybackHead(info, head);
    // The head rearranges the information: offset 56 goes to 4, 36 to 8, 40 to 16, 44 to 20, 48 to
    // 24, and byte 60 to 100. The device type 77 is not carried over, and the rest must be zero.
    uint8_t want[kPlaybackHeadSize] = {};
    WriteLE32(want, 0x40000001u);
    WriteLE32(want + 4, 4);
    WriteLE32(want + 8, 10);
    WriteLE32(want + 16, 8000);
    WriteLE32(want + 20, 16);
    WriteLE32(want + 24, 1);
    want[100] = 3;
    EXPECT_EQ(0, memcmp(want, head, sizeof head));
}

TEST(PlaybackRecords, CalendarHasNoTimeZone) {
    EXPECT_EQ(0, CalendarSeconds(1970, 1, 1, 0, 0, 0));
    // 18022 days of 86400 seconds give 1557100800, and 10:00:30 adds 36030. A conversion through
    // local time would shift this by the zone of the machine running the test.
    EXPECT_EQ(1557136830, CalendarSeconds(2019, 5, 6, 10, 0, 30));
    EXPECT_EQ(951782400, CalendarSeconds(2000, 2, 29, 0, 0, 0));
    const CalendarDate d = DateOfSeconds(1557136830);
    EXPECT_EQ(2019, d.year);
    EXPECT_EQ(5, d.month);
    EXPECT_EQ(6, d.day);
    EXPECT_EQ(36030, d.secondOfDay);
    // The last second of 29 February 2000 must still belong to that day and not roll over to
    // March.
    const CalendarDate leap = DateOfSeconds(951782400 + 86399);
    EXPECT_EQ(2, leap.month);
    EXPECT_EQ(29, leap.day);
    EXPECT_EQ(86399, leap.secondOfDay);
}

TEST(PlaybackTaskSetup, MinimumBufferedSpanFromTheIniFileKeptWithinItsRange) {
    TempDir dir;
    // The ini file is looked up beside this module path, with the extension changed. The library
    // itself does not have to exist.
    SetVessickModuleFile(dir.file("libvessick.so").c_str());
    const struct {
        const char* text;
        // The limits are not a plain clamp: -5 is raised to 1000, yet 0 is kept as 0, and 20000 is
        // cut to 10000.
        int want;
    } cases[] = {{"", 10000}, {"-5", 1000}, {"0", 0}, {"3000", 3000}, {"10000", 10000}, {"20000", 10000}};
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the task below is built and its span is read.
        std::ofstream(dir.file("libvessick.ini"), std::ios::trunc) << "[CONFIG]\nPlaybackDelayMinSecond=" << c.text
                                                                  << "\n";
        CPlayback task;
        EXPECT_EQ(c.want, task.GetMinSpanMs()) << c.text;
    }
    SetVessickModuleFile(nullptr);
}

}  // namespace
