// Package classification through its exports, over files written here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/string.h"
#include "quorlin_api.h"
#include "tests/support/TempDir.h"
#include "upload/PackageInfo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record in decoded form. The comparison lets a test check all three fields at once.
struct Info {
    std::string name;
    uint32_t kind = 0;
    uint32_t size = 0;
    bool operator==(const Info& o) const { return name == o.name && kind == o.kind && size == o.size; }
};

// gtest prints values through this operator, so a failed comparison shows readable fields and not
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Info& i) {
    return os << "{\"" << i.name << "\", " << i.kind << ", " << i.size << "}";
}

// The 40-byte record read by its offsets; the name must end within its field.
Info Read(const uint8_t* raw) {
    Info i;
    // Looks for the terminator within the 32 name bytes. The strnlen below is bounded too, so a
    // missing one fails the test without reading on.
    EXPECT_NE(nullptr, std::memchr(raw, 0, 32));
    i.name.assign(reinterpret_cast<const char*>(raw), strnlen(reinterpret_cast<const char*>(raw), 32));
    // Put together from the low byte up, whatever the host's byte order: 5C 00 00 00 gives 92. The
    // top byte is widened first, since as a signed int it could overflow when shifted by 24.
    i.kind = raw[32] | raw[33] << 8 | raw[34] << 16 | static_cast<uint32_t>(raw[35]) << 24;
    i.size = raw[36] | raw[37] << 8 | raw[38] << 16 | static_cast<uint32_t>(raw[39]) << 24;
    return i;
}

// A failed assertion leaves only this function, and the caller goes on. An empty vector still
// creates the file, with size 0.
void Write(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    if (!b.empty()) {
        ASSERT_EQ(b.size(), std::fwrite(b.data(), 1, b.size(), f));
    }
    std::fclose(f);
}

// Fills with zeros up to `total`, which is the exact file size. A `total` below the number of
// given bytes would cut them.
Bytes Head(std::initializer_list<uint8_t> first, size_t total) {
    Bytes b(first);
    b.resize(total, 0);
    return b;
}

// Low byte first: 0xAABBCCDD is written as DD CC BB AA.
Bytes Le(uint32_t v, size_t total) {
    return Head({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)},
                total);
}

// Adds no terminator and grows the content only as far as needed: "R9" at 4 behind a 4-byte header
// makes a file of 6 bytes.
Bytes WithText(Bytes b, size_t at, const std::string& t) {
    if (b.size() < at + t.size()) b.resize(at + t.size(), 0);
    std::memcpy(b.data() + at, t.data(), t.size());
    return b;
}

const std::string kQrv = "QRV4410_D1111111111D2222222222D3333333333D4444444444.up";

struct Row {
    const char* what;
    std::string fileName;
    Bytes content;
    Info want;
};

TEST(PackageInfo, ClassifiesByHeaderThenName) {
    // The row that drops one character depends on this length: it must be left with 54.
    ASSERT_EQ(55u, kQrv.size());
    const std::string forty(40, 'n');
    // Where the size joins the name, the stem gives way: "pack_v1.sw" with 100 bytes loses its
    // last character and becomes "pack_v_100". A result has at most 31 bytes, so forty 's' shrink
    // to 24 in front of the 7 of "_123456". Magic A and B need 92 bytes for kind 1, while the
    // version header gets it with 6.
    const std::vector<Row> rows = {
        {"magic A, 92 bytes", "a.bin", Le(0xA3715E2B, 92), {"a.bin", 1, 92}},
        {"magic A, 91 bytes", "a.bin", Le(0xA3715E2B, 91), {"a.bin", 3, 91}},
        {"magic B, 92 bytes", "b.bin", Le(0x20120905, 600), {"b.bin", 1, 600}},
        {"magic B, 91 bytes", "b.bin", Le(0x20120905, 91), {"b.bin", 3, 91}},
        {"magic A with a .sw name", "pack_v1.sw", Le(0xA3715E2B, 100), {"pack_v_100", 1, 100}},
        {"version header", "v.bin", WithText(Le(0xAABBCCDD, 700), 4, "V2.3.4 build 7"), {"V2.3.4 build 7", 1, 700}},
        {"version text to the end of a short file", "v.bin", WithText(Le(0xAABBCCDD, 4), 4, "R9"), {"R9", 1, 6}},
        {"version text cut to 31", "v.bin", WithText(Le(0xAABBCCDD, 4), 4, forty), {std::string(31, 'n'), 1, 44}},
        {"QRV name without a header", kQrv, Bytes(1234, 0x41), {"4444444444_1234", 1, 1234}},
        {"QRV name in other case", "qrv4410_D1111111111D2222222222D3333333333D4444444444.UP", Bytes(10, 1),
         {"4444444444_10", 1, 10}},
        {"QRV name one character short", kQrv.substr(1), Bytes(10, 1), {kQrv.substr(1, 31), 3, 10}},
        {"Y3 head", "p.dat", Head({0x9A, 0x01, 0xAB, 0x00, 'Y', '3', 0x10, 0xFF, 0x55}, 300),
         {"9a01ab00593310ff", 3, 300}},
        {"0x15 5 head of 8 bytes", "p.dat", Head({1, 2, 3, 4, 0x15, '5', 0x9A, 8}, 8), {"010203041535" "9a08", 3, 8}},
        {"0x15 5 head of 7 bytes", "p.dat", Head({1, 2, 3, 4, 0x15, '5', 0x9A}, 7), {"p.dat", 3, 7}},
        {"plain name of 40", forty, Bytes(77, 7), {std::string(31, 'n'), 3, 77}},
        {"empty file", "e.bin", {}, {"e.bin", 3, 0}},
        {"a .SW name", "Firmware_V2.SW", Bytes(500, 3), {"Firmware_V_500", 3, 500}},
        {"a long .sw name keeps its size", std::string(40, 's') + ".sw", Bytes(123456, 3),
         {std::string(24, 's') + "_123456", 3, 123456}},
    };
    TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = dir.file(r.fileName);
        Write(path, r.content);
        uint8_t raw[40];
        // Filled with a non-zero value, so a byte the library leaves unwritten cannot pass for a
        // terminator or a zero size.
        std::memset(raw, 0xCC, sizeof raw);
        ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo(path.c_str(), raw));
        EXPECT_EQ(r.want, Read(raw));
        const std::u16string wide = Utf8ToUtf16(path);
        // Filled again, or the narrow call's result could pass for the wide one's.
        std::memset(raw, 0xCC, sizeof raw);
        ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfoW(wide.c_str(), raw));
        EXPECT_EQ(r.want, Read(raw)) << "wide";
        std::remove(path.c_str());
    }
}

TEST(PackageInfo, ShortHeadsFallThroughToTheName) {
    // A parameter head cut to 0..8 bytes: only all 8 name bytes make rule 3.
    const Bytes full = {0xA1, 0xB2, 0xC3, 0xD4, 'Y', '3', 0x9A, 0x0F};
    TempDir dir;
    const std::string path = dir.file("head.prm");
    // From the empty file to the whole head. At 6 and 7 bytes the 'Y', '3' mark is already there,
    // yet the file name must still be used.
    for (size_t n = 0; n <= 8; ++n) {
        Write(path, Bytes(full.begin(), full.begin() + static_cast<long>(n)));
        uint8_t raw[40];
        ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo(path.c_str(), raw));
        const Info want = n == 8 ? Info{"a1b2c3d45933" "9a0f", 3, 8} : Info{"head.prm", 3, static_cast<uint32_t>(n)};
        EXPECT_EQ(want, Read(raw)) << n;
    }
}

TEST(PackageInfo, MissingFilesAndSeparators) {
    TempDir dir;
    uint8_t raw[40];
    // Neither opens: kind 3, size 0, the name after the last separator.
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo((dir.path() + "/none\\pkg.bin").c_str(), raw));
    EXPECT_EQ((Info{"pkg.bin", 3, 0}), Read(raw));
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfoW(u"C:\\up\\dev\\pkg.bin", raw));
    EXPECT_EQ((Info{"pkg.bin", 3, 0}), Read(raw));
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo("pkg2.bin", raw));
    EXPECT_EQ((Info{"pkg2.bin", 3, 0}), Read(raw));
    // A narrow "\" is a separator for the name, yet the file opens as named.
    const std::string odd = dir.file("x\\y.bin");
    // Size 5 in the result shows that the file was opened under its full name, while the recorded
    // name starts behind the "\".
    Write(odd, Bytes(5, 1));
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo(odd.c_str(), raw));
    EXPECT_EQ((Info{"y.bin", 3, 5}), Read(raw));
    // A folder is no package.
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo(dir.path().c_str(), raw));
    // Only the size is checked for a folder.
    EXPECT_EQ(0u, Read(raw).size);
    // The file exists, so the 1 comes from the null output pointer alone.
    EXPECT_EQ(1, QUORLIN_GetDevUpgradeFileInfo(odd.c_str(), nullptr));
}

TEST(PackageInfo, ChineseNamesInTheAnsiCodePage) {
    // The code page is a setting for the whole process, so it is kept here and put back at the
    // end.
    const std::string page = GetAnsiCodePage();
    SetAnsiCodePage("CP936");
    TempDir dir;
    const std::u16string name = u"\u5347\u7EA7\u5305.bin";  // 升级包.bin
    const std::string path = dir.file(Utf16ToUtf8(name));
    Write(path, Bytes(20, 0));
    // The same name in CP936: two bytes for each of the three characters and four for ".bin", 10
    // in all.
    const std::string gbk = "\xC9\xFD\xBC\xB6\xB0\xFC.bin";
    uint8_t raw[40];
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfoW(Utf8ToUtf16(path).c_str(), raw));
    EXPECT_EQ((Info{gbk, 3, 20}), Read(raw));
    // The narrow path goes in as UTF-8, yet the record's name comes out in the code page.
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfo(path.c_str(), raw));
    EXPECT_EQ((Info{gbk, 3, 20}), Read(raw));
    // Cut to 31 bytes at a character boundary: 15 double-byte characters.
    std::u16string many;
    for (int i = 0; i < 20; ++i) many += u'\u5305';
    ASSERT_EQ(0, QUORLIN_GetDevUpgradeFileInfoW(many.c_str(), raw));
    // Twenty characters would need 40 bytes. 31 would split the sixteenth, so 15 * 2 = 30 remain.
    EXPECT_EQ(30u, Read(raw).name.size());
    SetAnsiCodePage(page.c_str());
}

TEST(PackageInfo, PureRulesReadOnlyWhatTheyAreGiven) {
    // The 0xAABBCCDD magic with the version cut at the head's end.
    const uint8_t head[] = {0xDD, 0xCC, 0xBB, 0xAA, 'V', '1', '2', '3'};
    DevUpgradeFileInfo info;
    // The array has 8 bytes but only 6 are declared: 4 of magic and 2 of text, so "V1".
    ClassifyPackage(head, 6, true, 9999, {"f", ".", "b"}, &info);
    EXPECT_EQ("V1", std::string(info.name));
    // Three bytes are not a whole magic, so the name decides and the kind is 3.
    ClassifyPackage(head, 3, true, 9999, {"f"}, &info);
    EXPECT_EQ("f", std::string(info.name));
    EXPECT_EQ(3, info.kind[0]);
    // Not opened: size 0 whatever was claimed.
    ClassifyPackage(nullptr, 0, false, 9999, {"g"}, &info);
    // 9999 is 0x270F and fits in the two low bytes, so checking these two is enough to show that
    // it was not stored.
    EXPECT_EQ(0, info.size[0] | info.size[1]);
}

}  // namespace
