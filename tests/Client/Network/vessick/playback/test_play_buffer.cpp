/*
 * Checks a play buffer that appends media frames to a file behind a fixed record header and keeps
 * an index entry with type, stamp, offset and length for each frame it takes. The helpers build a
 * frame header in memory, hand the frame over, and read back the index and the raw file, so that
 * the tests can hold one against the other. The order of calls matters: a file must be open, and a
 * key frame must come first after Open and after Reset, before other frames are taken. The last
 * test runs the same calls with no file open.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/LogWriter.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"
#include "playback/PlayBuffer.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PB = CPlayBuffer;

// The 64-bit stamp is stored as two little-endian words, low half first. A stamp of 0x100000001
// therefore puts 1 at offset 8 and 1 at offset 12.
Bytes FrameHeader(uint32_t type, uint32_t length, uint64_t stamp) {
    Bytes h(16, 0);
    WriteLE32(h.data(), type);
    WriteLE32(h.data() + 4, length);
    WriteLE32(h.data() + 8, static_cast<uint32_t>(stamp));
    WriteLE32(h.data() + 12, static_cast<uint32_t>(stamp >> 32));
    return h;
}

// The type goes in twice, inside the header and as an argument, and both always agree here. An
// empty string makes a frame with a header and no payload.
void Add(PB& b, uint32_t type, uint64_t stamp, const std::string& data) {
    Bytes h = FrameHeader(type, static_cast<uint32_t>(data.size()), stamp);
    b.AddFrame(h.data(), type, reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
}

Bytes ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint64_t Read64(const uint8_t* p) { return ReadLE32(p) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32); }

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Takes a copy of the index as it stands now, so entries stay usable after Close or Reset has
// emptied the buffer's own index.
std::vector<PB::IndexEntry> Index(PB& b) {
    std::vector<PB::IndexEntry> v(b.GetIndexCount());
    for (size_t i = 0; i < v.size(); ++i) b.GetIndexEntry(i, &v[i]);
    return v;
}

// The order of the members counts: path is built from dir, and buf is destroyed first, so its
// destructor can still close and delete the file before the folder goes. The assertion in SetUp
// keeps a test body from running on a buffer that did not open.
class PlayBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, buf.Open(path.c_str())); }
    TempDir dir;
    std::string path = dir.file("play.buf");
    PB buf;
};

// Frames ahead of the first key frame are dropped, not held back for later: once the key frame
// arrives, the index has two entries and begins with the key frame.
TEST_F(PlayBufferTest, WaitsForAKeyFrameAfterEachReset) {
    Add(buf, PB::kFrameAudio, 100, "aud");
    Add(buf, PB::kFrameVideo, 200, "p-frame");
    Add(buf, PB::kFrameUserData, 300, "gps");
    EXPECT_EQ(0u, buf.GetIndexCount());
    Add(buf, PB::kFrameVideoKey, 400, "key-frame");
    Add(buf, PB::kFrameAudio, 450, "aud2");
    ASSERT_EQ(2u, buf.GetIndexCount());
    EXPECT_EQ(PB::kFrameVideoKey, Index(buf)[0].frameType);

    buf.Reset();
    EXPECT_EQ(0u, buf.GetIndexCount());
    EXPECT_EQ(PB::kRecordHeaderSize, ReadAll(path).size());  // truncated; the header stays at 0
    Add(buf, PB::kFrameAudio, 500, "aud");
    Add(buf, PB::kFrameVideo, 600, "p");
    EXPECT_EQ(0u, buf.GetIndexCount());
    Add(buf, PB::kFrameVideoKey, 700, "key");
    ASSERT_EQ(1u, buf.GetIndexCount());
    // The write position goes back as well as the index. Had it stayed behind the old records, the
    // new key frame would be indexed past the truncated end of the file.
    EXPECT_EQ(PB::kRecordHeaderSize, Index(buf)[0].offset);
}

TEST_F(PlayBufferTest, RecordsLieWhereTheIndexSays) {
    // Each source field gets a value of its own, so a swapped copy shows up. The order changes on
    // the way: the word at 52 lands at 184, ahead of those from 40, 44 and 48, which land at 188,
    // 192 and 196.
    uint8_t info[PB::kRecordInfoSize] = {};
    WriteLE32(info + 36, 0xA1);
    WriteLE32(info + 40, 0xA2);
    WriteLE32(info + 44, 0xA3);
    WriteLE32(info + 48, 0xA4);
    WriteLE32(info + 52, 0xA5);
    info[60] = 0x07;
    buf.SetRecFileHdr(info);
    // Stamps beyond 32 bits show whether the high word survives the way into the file.
    Add(buf, PB::kFrameVideoKey, 0x100000001ull, "KEY");
    Add(buf, PB::kFrameAudio, 0x200000002ull, "AUDIO");
    Add(buf, PB::kFrameUserData, 0x300000003ull, "U");
    Add(buf, PB::kFrameVideo, 0x400000004ull, "");
    ASSERT_EQ(1, buf.Close(0));
    EXPECT_TRUE(Exists(path));

    const Bytes f = ReadAll(path);
    ASSERT_GE(f.size(), PB::kRecordHeaderSize);
    EXPECT_EQ(0xA1u, ReadLE32(&f[180]));  // audio codec
    EXPECT_EQ(0xA5u, ReadLE32(&f[184]));  // device type
    EXPECT_EQ(0xA2u, ReadLE32(&f[188]));
    EXPECT_EQ(0xA3u, ReadLE32(&f[192]));
    EXPECT_EQ(0xA4u, ReadLE32(&f[196]));
    EXPECT_EQ(0x07, f[272]);
    size_t nonZero = 0;
    // Every value set above has a single non-zero byte, five words and one flag byte, so a count
    // of six proves that the rest of the header is zero.
    for (size_t i = 0; i < PB::kRecordHeaderSize; ++i) nonZero += f[i] != 0;
    EXPECT_EQ(6u, nonZero);

    // Key frame: 32-byte header at 456.
    size_t at = PB::kRecordHeaderSize;
    EXPECT_EQ(PB::kFrameVideoKey, ReadLE32(&f[at]));
    EXPECT_EQ(3u, ReadLE32(&f[at + 4]));
    // A video record has a longer header than audio or user data: its stamp stands at 16 instead
    // of 8, and the words around it stay zero.
    EXPECT_EQ(0u, ReadLE32(&f[at + 8]) | ReadLE32(&f[at + 12]) | ReadLE32(&f[at + 24]) | ReadLE32(&f[at + 28]));
    EXPECT_EQ(0x100000001ull, Read64(&f[at + 16]));
    EXPECT_EQ("KEY", std::string(f.begin() + at + 32, f.begin() + at + 35));
    at += 35;
    EXPECT_EQ(PB::kFrameAudio, ReadLE32(&f[at]));
    EXPECT_EQ(5u, ReadLE32(&f[at + 4]));
    EXPECT_EQ(0x200000002ull, Read64(&f[at + 8]));
    EXPECT_EQ("AUDIO", std::string(f.begin() + at + 16, f.begin() + at + 21));
    at += 21;
    EXPECT_EQ(PB::kFrameUserData, ReadLE32(&f[at]));
    EXPECT_EQ(1u, ReadLE32(&f[at + 4]));
    EXPECT_EQ(0u, Read64(&f[at + 8]));  // user data carries no stamp
    // User data has the 16-byte header and here one byte of payload, which makes 17.
    at += 17;
    EXPECT_EQ(PB::kFrameVideo, ReadLE32(&f[at]));
    // The empty video frame still takes its whole 32-byte header. The records add up as 456 + 35 +
    // 21 + 17 + 32 = 561, and nothing may follow.
    at += 32;
    EXPECT_EQ(at, f.size());
}

TEST_F(PlayBufferTest, IndexNamesEachRecord) {
    Add(buf, PB::kFrameVideoKey, 10, "0123456789");
    Add(buf, PB::kFrameUserData, 20, "ud");
    // An entry's length covers header and payload: 32 + 10 = 42 for the key frame, so the next
    // record starts at 456 + 42 = 498 and takes 16 + 2 = 18.
    const std::vector<PB::IndexEntry> ix = Index(buf);
    ASSERT_EQ(2u, ix.size());
    EXPECT_EQ(10u, ix[0].stamp);
    EXPECT_EQ(456u, ix[0].offset);
    EXPECT_EQ(42u, ix[0].length);
    EXPECT_EQ(20u, ix[1].stamp);  // user data keeps its stamp in the index
    EXPECT_EQ(498u, ix[1].offset);
    EXPECT_EQ(18u, ix[1].length);
    EXPECT_EQ(0u, ix[1].zero);
    buf.Close(0);
    const Bytes f = ReadAll(path);
    for (const auto& e : ix) {
        ASSERT_LE(e.offset + e.length, f.size());
        EXPECT_EQ(e.frameType, ReadLE32(&f[e.offset]));
    }
}

TEST_F(PlayBufferTest, BackwardVideoStampIsWrittenAndLogged) {
    // Other runs may write to the same log file: count only behind a marker.
    char marker[64];
    std::snprintf(marker, sizeof marker, "play-buffer-test %d %u", static_cast<int>(getpid()), GetTickCount());
    VessickLog(2, "%s", marker);
    Add(buf, PB::kFrameVideoKey, 5000, "k");
    Add(buf, PB::kFrameVideo, 3000, "back");  // below: kept, logged
    Add(buf, PB::kFrameVideo, 4000, "still below 5000");
    Add(buf, PB::kFrameVideo, 6000, "ahead");
    ASSERT_EQ(4u, buf.GetIndexCount());
    EXPECT_EQ(3000u, Index(buf)[1].stamp);

    CLogWriter* log = GetLogWriter();
    ASSERT_NE(nullptr, log);
    const Bytes text = ReadAll(log->GetCurrentFileName());  // the open file, folder included
    std::string s(text.begin(), text.end());
    const size_t from = s.find(marker);
    ASSERT_NE(std::string::npos, from);
    s = s.substr(from);
    char expect[96];
    // The object's address is part of the searched text, cut to its low 32 bits as in the log
    // line, so messages from other buffers are not counted.
    std::snprintf(expect, sizeof expect, "CPlayBuffer[%08X]::AddFrameInfo Stamp Error ResetPlayBuffer",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(&buf)));
    size_t n = 0;
    for (size_t p = s.find(expect); p != std::string::npos; p = s.find(expect, p + 1)) ++n;
    EXPECT_EQ(2u, n) << "the frame at 4000 is compared with 5000, not 3000";
}

// Stamps count microseconds and the argument milliseconds, so 10000 needs a difference of
// 10000000. In the last case an unsigned subtraction would wrap to a huge span and wrongly answer
// 1.
TEST_F(PlayBufferTest, HasSpanTakesTheSignedDifference) {
    const struct {
        uint64_t first, last;
        int want;
    } cases[] = {
        {1000000, 1000000 + 9999999, 0},  // 9999.999 ms
        {1000000, 1000000 + 10000000, 1},
        {50000000, 40000000, 0},  // last below first
    };
    EXPECT_EQ(0, buf.HasSpan(10000));  // empty index
    for (const auto& c : cases) {
        // Without the reset the first entry of an earlier case would remain the start of the span.
        buf.Reset();
        Add(buf, PB::kFrameVideoKey, c.first, "k");
        Add(buf, PB::kFrameAudio, c.last, "a");
        EXPECT_EQ(c.want, buf.HasSpan(10000)) << c.first << " .. " << c.last;
    }
}

// Types are compared as whole values. The altered key type neither gets an entry nor opens the
// buffer for later frames, and the altered audio type is dropped even after a real key frame.
TEST_F(PlayBufferTest, OnlyTheFourExactTypesAreTaken) {
    Add(buf, PB::kFrameVideoKey | 0x01, 1, "key with channel bits");
    Add(buf, 0x12345678, 2, "other");
    EXPECT_EQ(0u, buf.GetIndexCount());
    Add(buf, PB::kFrameVideoKey, 3, "k");
    Add(buf, PB::kFrameAudio | 0x0100, 4, "audio with channel bits");
    EXPECT_EQ(1u, buf.GetIndexCount());
}

// Close gives 1 when it closed a file and 0 when none was open. Its argument decides whether the
// file is deleted, and the path is cleared even when the file stays.
TEST_F(PlayBufferTest, CloseWithAndWithoutDelete) {
    Add(buf, PB::kFrameVideoKey, 3, "k");
    EXPECT_EQ(1, buf.Close(0));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(0u, buf.GetIndexCount());
    EXPECT_EQ("", buf.GetPath());
    EXPECT_EQ(0, buf.Close(1));  // nothing open any more

    const std::string second = dir.file("second.buf");
    ASSERT_EQ(1, buf.Open(second.c_str()));
    EXPECT_EQ(1, buf.Close(1));
    EXPECT_FALSE(Exists(second));
    {
        PB scoped;
        const std::string third = dir.file("third.buf");
        ASSERT_EQ(1, scoped.Open(third.c_str()));
        ASSERT_TRUE(Exists(third));
        // the destructor closes and deletes
    }
    EXPECT_FALSE(Exists(dir.file("third.buf")));
}

TEST(PlayBufferWithoutFile, RefusesEverythingAndTouchesNoFile) {
    TempDir dir;
    PB buf;
    Add(buf, PB::kFrameVideoKey, 1, "k");
    Add(buf, PB::kFrameAudio, 20000000, "a");
    EXPECT_EQ(0u, buf.GetIndexCount());
    // An empty index has no span at all, so even a threshold of zero gives 0.
    EXPECT_EQ(0, buf.HasSpan(0));
    uint8_t info[PB::kRecordInfoSize] = {};
    buf.SetRecFileHdr(info);
    buf.Reset();
    EXPECT_EQ(0, buf.Close(1));
    EXPECT_FALSE(buf.HasFile());
    EXPECT_EQ(0, buf.Open(nullptr));
    EXPECT_EQ(0, buf.Open(dir.file("missing/folder/x.buf").c_str()));
    EXPECT_FALSE(buf.HasFile());
    size_t entries = 0;
    // Names starting with a dot are skipped, since the folder lists itself and its parent that
    // way.
    if (DIR* d = opendir(dir.path().c_str())) {
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(0u, entries);
}

}  // namespace
