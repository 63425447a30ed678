// Real H.264 and H.265 streams through a play handle, and the captures of
// their last picture.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "play_session.h"
#include "support/TempDir.h"

namespace {

struct StreamCase {
    // Expected facts of one fixture stream. Adding a stream means adding a row to kStreams with
    // the right values here, since every check in the parameterised test is made against these
    // fields.
    const char* file;
    bool h265;
    int codec;
    int width;
    int height;
    int pictures;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.file; }

// The two sizes cover both row layouts of a 24-bit BMP. 320 x 3 = 960 bytes is already a multiple
// of 4, while 346 x 3 = 1038 needs two padding bytes to reach 1040, so only the H.265 row
// exercises the padding.
const StreamCase kStreams[] = {
    {"h264_320x180_30f.h264", false, 264, 320, 180, 30},
    {"h265_346x286_30f.h265", true, 265, 346, 286, 30},
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by
    // 24 as a plain int would run into the sign bit. There is no bounds check: the caller must
    // know that at + 3 is inside the vector.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

struct JpegErr {
    // Must stay the first member: libjpeg hands back a pointer to mgr, and OnJpegError casts that
    // pointer to JpegErr to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default version ends the process. Jumping
// back into ReadJpeg turns a bad file into a failed assertion instead of a dead test run.
void OnJpegError(j_common_ptr c) { longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

// Decodes a JPEG file to top-down RGB; false when libjpeg refuses it.
bool ReadJpeg(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    // A libjpeg error in the calls below lands here with a non-zero value. f is not changed after
    // setjmp, so it still holds its value after the jump and can be closed. The output arguments
    // may already be partly written when false is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        fclose(f);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // Has to sit between these two calls: jpeg_read_header sets the default output colour space,
    // and jpeg_start_decompress fixes the conversion and fills in output_width and output_height.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Rows are packed without padding, so row y starts at y * width * 3. jpeg_read_scanlines
        // advances output_scanline itself, which is what ends the loop.
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    return true;
}

class DecodeStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecodeStream, EveryPictureDecodesAtItsSizeAndTheCapturesHoldTheLastOne) {
    const StreamCase& c = GetParam();
    std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(FixturePath(c.file)), c.h265);
    ASSERT_EQ(size_t(c.pictures), units.size());
    ASSERT_TRUE(units.front().key);

    PlaySession s;
    uint64_t stamp = 0;
    for (const AccessUnit& unit : units) {
        // Thirty steps of 66666 end at 1999980, well inside 32 bits. Adding 7 << 32 therefore
        // never carries, and the low and high halves can be checked separately as 1999980 and 7.
        stamp += 66666;
        ASSERT_EQ(DRALCET_OK, s.Feed(unit, stamp + (uint64_t(7) << 32)));
    }
    // The counters and the last picture are read only once the fed units have been worked off,
    // otherwise they would depend on timing.
    s.WaitIdle();
    DralcetTestPlayInfo info = s.Info();
    EXPECT_EQ(c.pictures, info.pictures);
    EXPECT_EQ(0, info.decodeErrors);
    EXPECT_EQ(c.codec, info.videoCodec);
    EXPECT_EQ(c.width, info.width);
    EXPECT_EQ(c.height, info.height);
    // The stamp of the last picture is the stamp its access unit came with.
    EXPECT_EQ(uint32_t(stamp), info.lastStampLow);
    EXPECT_EQ(7u, info.lastStampHigh);
    uint64_t played = 0;
    EXPECT_EQ(DRALCET_OK, DRALCET_GetPlayStamp(s.play, &played));
    EXPECT_EQ(stamp + (uint64_t(7) << 32), played);

    // Three bytes a pixel with no row padding, in blue, green, red order, as the two comparisons
    // below rely on. That is also the byte order of a 24-bit BMP, so rows can be compared
    // directly.
    std::vector<uint8_t> last(size_t(c.width) * size_t(c.height) * 3);
    int w = 0, h = 0;
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetLastPicture(s.play, last.data(), int(last.size()), &w, &h));
    ASSERT_EQ(c.width, w);
    ASSERT_EQ(c.height, h);

    TempDir dir;
    const std::string bmpPath = dir.file("last.bmp");
    ASSERT_EQ(DRALCET_OK, DRALCET_CaptureBMP(s.play, bmpPath.c_str()));
    std::vector<uint8_t> bmp = ReadFileBytes(bmpPath);
    // Rounds the row up to a multiple of 4, as BMP demands: 1038 + 3 = 1041, and clearing the low
    // two bits gives 1040. The H.265 file is then 54 + 1040 x 286 = 297494 bytes.
    const size_t rowBytes = (size_t(c.width) * 3 + 3) & ~size_t(3);
    // An ASSERT, because the header reads and the row loop below index into bmp without further
    // checks. The 54 bytes are a 14-byte file header plus a 40-byte info header.
    ASSERT_EQ(54 + rowBytes * size_t(c.height), bmp.size());
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(bmp.size(), Le32(bmp, 2));
    EXPECT_EQ(54u, Le32(bmp, 10));
    EXPECT_EQ(40u, Le32(bmp, 14));
    EXPECT_EQ(uint32_t(c.width), Le32(bmp, 18));
    EXPECT_EQ(uint32_t(c.height), Le32(bmp, 22));  // positive: bottom-up
    EXPECT_EQ(1, Le16(bmp, 26));
    EXPECT_EQ(24, Le16(bmp, 28));
    EXPECT_EQ(0u, Le32(bmp, 30));  // uncompressed
    // Row y of the picture is stored at row height-1-y.
    size_t mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
        const uint8_t* stored = bmp.data() + 54 + size_t(c.height - 1 - y) * rowBytes;
        const uint8_t* expected = last.data() + size_t(y) * size_t(c.width) * 3;
        // Only the picture bytes are compared, not the padding. Bad rows are counted so that a
        // wrong picture gives one failure with a number, not hundreds of them.
        if (memcmp(stored, expected, size_t(c.width) * 3) != 0) ++mismatches;
    }
    EXPECT_EQ(0u, mismatches);

    const std::string jpgPath = dir.file("last.jpg");
    ASSERT_EQ(DRALCET_OK, DRALCET_CaptureJPEG(s.play, jpgPath.c_str()));
    int jw = 0, jh = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadJpeg(jpgPath, jw, jh, rgb));
    EXPECT_EQ(c.width, jw);
    EXPECT_EQ(c.height, jh);
    // Lossy, but the same picture in the same colour order.
    double diff = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // rgb is red first and last is blue first, hence the crossed indexes i and i + 2. Dividing
        // by rgb.size() gives the mean error per colour sample on the 0 to 255 scale, so the limit
        // of 8 is about 3 percent.
        diff += std::abs(int(rgb[i]) - int(last[i + 2])) + std::abs(int(rgb[i + 1]) - int(last[i + 1])) +
                std::abs(int(rgb[i + 2]) - int(last[i]));
    }
    EXPECT_LT(diff / double(rgb.size()), 8.0);
}

// The name comes from the codec flag alone, and googletest needs unique names in a suite. A second
// stream of the same codec needs a different naming rule.
INSTANTIATE_TEST_SUITE_P(Fixtures, DecodeStream, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase>& i) { return i.param.h265 ? "H265" : "H264"; });

TEST(DecodeSwitch, AKeyFrameOfTheOtherCodecReopensTheDecoder) {
    std::vector<AccessUnit> h264 = SplitAccessUnits(ReadFileBytes(FixturePath(kStreams[0].file)), false);
    std::vector<AccessUnit> h265 = SplitAccessUnits(ReadFileBytes(FixturePath(kStreams[1].file)), true);
    PlaySession s;
    for (size_t i = 0; i < 10; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(h264[i], i));
    // Waiting here makes sure the codec read next belongs to the first stream, before any H.265
    // unit is queued.
    s.WaitIdle();
    EXPECT_EQ(264, s.Info().videoCodec);
    for (size_t i = 0; i < 10; ++i) ASSERT_EQ(DRALCET_OK, s.Feed(h265[i], 100 + i));
    s.WaitIdle();
    DralcetTestPlayInfo info = s.Info();
    EXPECT_EQ(265, info.videoCodec);
    // Ten pictures from each stream: the count runs on across the codec change, while the codec
    // and the size are those of the newest picture.
    EXPECT_EQ(20, info.pictures);
    EXPECT_EQ(346, info.width);
    EXPECT_EQ(286, info.height);
}

TEST(Capture, FailsWithoutAPictureOrAWritablePathAndLeavesNoFile) {
    std::vector<AccessUnit> units = SplitAccessUnits(ReadFileBytes(FixturePath(kStreams[0].file)), false);
    PlaySession s;
    TempDir dir;
    const std::string path = dir.file("none.bmp");
    // Nothing has been decoded yet, so both captures are refused for their state although the path
    // is writable. The fopen below shows that the refusal created no file.
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_CaptureBMP(s.play, path.c_str()));
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_CaptureJPEG(s.play, path.c_str()));
    EXPECT_EQ(nullptr, fopen(path.c_str(), "rb"));

    // One key frame is enough to give the handle a picture. From here on, failures come from the
    // path alone: E_FILE when it cannot be opened, E_PARAM when it is null or empty.
    ASSERT_EQ(DRALCET_OK, s.Feed(units[0], 1));
    s.WaitIdle();
    const std::string missing = dir.file("no/such/folder/x.bmp");
    EXPECT_EQ(DRALCET_E_FILE, DRALCET_CaptureBMP(s.play, missing.c_str()));
    EXPECT_EQ(DRALCET_E_FILE, DRALCET_CaptureJPEG(s.play, missing.c_str()));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_CaptureBMP(s.play, nullptr));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_CaptureJPEG(s.play, ""));
    EXPECT_EQ(DRALCET_OK, DRALCET_CaptureBMP(s.play, path.c_str()));
    // No rounding is needed here, since 960 bytes is already a multiple of 4: 54 + 960 x 180 =
    // 172854.
    EXPECT_EQ(size_t(54 + 320 * 3 * 180), ReadFileBytes(path).size());
}

}  // namespace
