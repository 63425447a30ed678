// Bitmaps loaded from files and the image list that records them: sound
// 24-bit and 8-bit files load with their size; cut, malformed, foreign and
// folder paths fail; every handle made is freed again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/string.h"
#include "platform/ui.h"
#include "support/TempDir.h"
#include "tests/platform/BmpFiles.h"

namespace {

CString Wide(const std::string& path) { return CString(Utf8ToUtf16(path).c_str()); }

// The caller owns the handle and must release it through DeleteObject or a CBitmap; otherwise the
// bitmapsAlive comparisons no longer match.
HBITMAP Load(const std::string& path) {
    return static_cast<HBITMAP>(LoadImage(nullptr, Wide(path), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

TEST(Bitmap, SoundFilesLoadWithTheirSize) {
    // Later counts are compared with this starting value, not with zero, so bitmaps left alive by
    // other tests do not matter.
    const int64_t alive = GetGdiCounts().bitmapsAlive;
    TempDir dir;
    // The expected rows stand apart from the spec because a top-down file stores its height as a
    // negative number: -7 in the header must come back as a height of 7.
    const struct {
        const char* name;
        BmpSpec spec;
        int rows;
        bool topDown;
    } cases[] = {
        {"rgb24.bmp", {16, 16, 24}, 16, false},
        {"pal8.bmp", {5, 3, 8}, 3, false},   // rows padded from 5 to 8 bytes
        {"mono.bmp", {33, 2, 1}, 2, false},  // 33 bits: two 4-byte words a row
        {"topdown.bmp", {4, -7, 32}, 7, true},
    };
    for (const auto& c : cases) {
        WriteFile(dir.file(c.name), MakeBmp(c.spec));
        HBITMAP b = Load(dir.file(c.name));
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->width, c.spec.width) << c.name;
        EXPECT_EQ(b->height, c.rows) << c.name;
        EXPECT_EQ(b->bitsPerPixel, c.spec.bits) << c.name;
        EXPECT_EQ(b->file, Wide(dir.file(c.name))) << c.name;
        EXPECT_EQ(GetGdiCounts().bitmapsAlive, alive + 1);
        EXPECT_TRUE(DeleteObject(b));
        EXPECT_EQ(GetGdiCounts().bitmapsAlive, alive);
    }
}

// One sound 24-bit file (2 x 2: 16 pixel bytes), each case spoiling it.
TEST(Bitmap, MalformedFilesFail) {
    const std::vector<uint8_t> good = MakeBmp({2, 2, 24});
    // 14 + 40 header bytes make 54. A row of 2 x 24 = 48 bits is padded to 8 bytes, so two rows
    // take 16. The file has no spare byte, which lets an edit of one byte or one row make it
    // invalid.
    ASSERT_EQ(good.size(), 54u + 16u);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Offsets follow the BMP layout: 2 is the declared file size, 10 the pixel offset, 14 the info
    // header size, 18 the width, 22 the height, 28 the bits per pixel and 30 the compression. The
    // case that drops a pixel byte also corrects the declared size, so it does not just repeat the
    // size case. A height of 3 asks for 24 pixel bytes where 16 exist, and INT32_MIN has no
    // positive counterpart in 32 bits.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"BM and a cut header", [](std::vector<uint8_t>& b) { b.resize(30); }},
        {"BM and nothing else", [](std::vector<uint8_t>& b) { b.resize(2); }},
        {"no BM", [](std::vector<uint8_t>& b) { b[0] = 'M'; }},
        {"declared size past the file", [](std::vector<uint8_t>& b) { PutLe(b, 2, uint32_t(b.size() + 1), 4); }},
        {"unknown header size", [](std::vector<uint8_t>& b) { PutLe(b, 14, 44, 4); }},
        {"width 0", [](std::vector<uint8_t>& b) { PutLe(b, 18, 0, 4); }},
        {"negative width", [](std::vector<uint8_t>& b) { PutLe(b, 18, uint32_t(-2), 4); }},
        {"height 0", [](std::vector<uint8_t>& b) { PutLe(b, 22, 0, 4); }},
        {"width past the bound", [](std::vector<uint8_t>& b) { PutLe(b, 18, uint32_t(kBmpMaxSide + 1), 4); }},
        {"height of INT32_MIN", [](std::vector<uint8_t>& b) { PutLe(b, 22, 0x80000000u, 4); }},
        {"7 bits per pixel", [](std::vector<uint8_t>& b) { PutLe(b, 28, 7, 2); }},
        {"run-length data", [](std::vector<uint8_t>& b) { PutLe(b, 30, 1, 4); }},
        {"bit fields at 24 bits", [](std::vector<uint8_t>& b) { PutLe(b, 30, 3, 4); }},
        {"pixel offset past the end", [](std::vector<uint8_t>& b) { PutLe(b, 10, uint32_t(b.size()), 4); }},
        {"pixel offset inside the header", [](std::vector<uint8_t>& b) { PutLe(b, 10, 20, 4); }},
        {"too few pixel bytes", [](std::vector<uint8_t>& b) { b.pop_back(); PutLe(b, 2, uint32_t(b.size()), 4); }},
        {"rows taller than the pixels", [](std::vector<uint8_t>& b) { PutLe(b, 22, 3, 4); }},
        {"a text file", [](std::vector<uint8_t>& b) {
             const std::string t = "not a bitmap\n";
             b.assign(t.begin(), t.end());
         }},
    };
    const int64_t alive = GetGdiCounts().bitmapsAlive;
    TempDir dir;
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        WriteFile(dir.file("x.bmp"), bytes);
        EXPECT_EQ(Load(dir.file("x.bmp")), nullptr) << c.what;
        // The same bytes go straight to the header check, passed as both the available head and
        // the full size, so a refusal by the loader cannot come from file access alone.
        EXPECT_FALSE(CheckBmpHeader(bytes.data(), bytes.size(), bytes.size(), nullptr)) << c.what;
    }
    // Control run: the same path loads once the bytes are good, so the failures above came from
    // the edits.
    WriteFile(dir.file("x.bmp"), good);
    HBITMAP b = Load(dir.file("x.bmp"));
    EXPECT_NE(b, nullptr) << "the unspoilt file";
    DeleteObject(b);
    // Bit fields are taken at 16 and 32 bits.
    std::vector<uint8_t> fields = MakeBmp({2, 2, 32});
    // Compression 3 means bit fields, which the table above expects to be refused at 24 bits.
    PutLe(fields, 30, 3, 4);
    EXPECT_TRUE(CheckBmpHeader(fields.data(), fields.size(), fields.size(), nullptr));
    // Covers the failed loads too: a refused file must not leave a bitmap behind.
    EXPECT_EQ(GetGdiCounts().bitmapsAlive, alive);
}

TEST(Bitmap, OnlyBitmapFilesOfRegularFiles) {
    TempDir dir;
    WriteFile(dir.file("ok.bmp"), MakeBmp({}));
    // The folder carries the .bmp ending, so its name cannot be the reason for the refusal.
    ASSERT_EQ(mkdir(dir.file("folder.bmp").c_str(), 0700), 0);
    EXPECT_EQ(Load(dir.file("folder.bmp")), nullptr);
    EXPECT_EQ(Load(dir.file("missing.bmp")), nullptr);
    const CString ok = Wide(dir.file("ok.bmp"));
    // The path is valid here and in the next check, so the missing flag or the wrong type is what
    // makes the call fail.
    EXPECT_EQ(LoadImage(nullptr, ok, IMAGE_BITMAP, 0, 0, 0), nullptr) << "not from a file";
    EXPECT_EQ(LoadImage(nullptr, ok, 1, 0, 0, LR_LOADFROMFILE), nullptr) << "not a bitmap type";
    EXPECT_EQ(LoadImage(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    // The head of a long file is all the check needs.
    std::vector<uint8_t> big = MakeBmp({1000, 40, 24});
    // A row of 1000 x 24 bits takes 3000 bytes, so the file has 54 + 120000 bytes. Just its head
    // is passed as data, with the full size given separately; one byte less in that size must fail
    // although the head is the same.
    EXPECT_TRUE(CheckBmpHeader(big.data(), kBmpHeadBytes, big.size(), nullptr));
    EXPECT_FALSE(CheckBmpHeader(big.data(), kBmpHeadBytes, big.size() - 1, nullptr));
}

TEST(Bitmap, ImageListKeepsOrderNameSizeAndMask) {
    const int64_t alive = GetGdiCounts().bitmapsAlive;
    TempDir dir;
    WriteFile(dir.file("a.bmp"), MakeBmp({16, 16, 24}));
    WriteFile(dir.file("b.bmp"), MakeBmp({8, 4, 8}));
    CImageList list;
    CBitmap empty;
    // Refused additions return -1 and must not use up an index, as the first real image below
    // still gets 0.
    EXPECT_EQ(list.Add(&empty, 0), -1);
    EXPECT_EQ(list.Add(nullptr, 0), -1);
    const char* order[] = {"a.bmp", "b.bmp", "a.bmp"};
    // bmp dies at the end of each round, so the list entries read after the loop must not depend
    // on it. The repeated a.bmp gets an entry of its own instead of being merged with the first.
    for (int i = 0; i < 3; ++i) {
        CBitmap bmp;
        ASSERT_TRUE(bmp.Attach(Load(dir.file(order[i]))));
        // A refused Attach does not take the handle over, so the test still has to delete it.
        HBITMAP second = Load(dir.file(order[i]));
        EXPECT_FALSE(bmp.Attach(second)) << "one at a time";
        DeleteObject(second);
        // The mask differs per entry: 0xFFFFFF - 2 gives the 0xFFFFFD expected at index 2.
        EXPECT_EQ(list.Add(&bmp, RGB(255, 255, 255) - static_cast<COLORREF>(i)), i);
    }
    ASSERT_EQ(list.GetImageCount(), 3);
    EXPECT_EQ(list.GetImage(1)->file, Wide(dir.file("b.bmp")));
    EXPECT_EQ(list.GetImage(1)->width, 8);
    EXPECT_EQ(list.GetImage(1)->height, 4);
    EXPECT_EQ(list.GetImage(2)->mask, 0xFFFFFDu);
    EXPECT_EQ(list.GetImage(3), nullptr);
    EXPECT_EQ(list.GetImage(-1), nullptr);
    EXPECT_EQ(GetGdiCounts().bitmapsAlive, alive) << "each CBitmap freed its handle, the list holds none";
}

}  // namespace
