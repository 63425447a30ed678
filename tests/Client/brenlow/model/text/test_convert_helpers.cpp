// The conversion helpers: the server vehicle record from UTF-8 to GBK,
// number lists, hex bytes, colours, decimal degrees, the distance test and
// the marker-type combo box.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/text/ConvertHelpers.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "model_support/TestLanguage.h"
#include "platform/string.h"
#include "support/DecimalCommaLocale.h"
#include "support/U16Printers.h"

namespace {

struct Field {
    size_t offset;
    size_t width;
};

// A record whose every byte is a pattern, with UTF-8 texts at the fields.
struct DevRecord {
    _tagGPSDevInfo rec;
    DevRecord(int kind) {
        // The pattern holds only capital letters and no zero byte, so a field that was not filled
        // on purpose does not end early, and a byte moved to a wrong place is likely to show. The
        // kind is set afterwards because the pattern overwrites it too.
        for (size_t i = 0; i < sizeof rec; ++i) rec.Bytes()[i] = static_cast<uint8_t>(0x41 + i % 26);
        rec.SetKind(kind);
    }
    // Clears the full width first so no pattern byte follows the text. A text as long as the field
    // leaves no terminator.
    void Put(size_t offset, size_t width, const std::string& text) {
        std::memset(rec.Bytes() + offset, 0, width);
        std::memcpy(rec.Bytes() + offset, text.data(), std::min(text.size(), width));
    }
    // The search for the end is bounded by the width, because a full field has no zero byte of its
    // own.
    std::string At(size_t offset, size_t width) const {
        const char* f = reinterpret_cast<const char*>(rec.Bytes() + offset);
        return std::string(f, strnlen(f, width));
    }
};

const std::string kUtf8 = "车A";  // UTF-8: 4 bytes; GBK: 3
std::string Gbk(const std::u16string& s) { return Utf16ToAnsi(s); }

class ConvertDevInfo : public ::testing::Test {
protected:
    // The expected texts and the conversion both depend on the process's ANSI code page, so it is
    // fixed before either runs.
    void SetUp() override { SetAnsiCodePage("GBK"); }
};

struct Block {
    size_t offset;
    size_t count;
    size_t width;
};

// Puts a UTF-8 text into every field of the blocks; after the conversion
// each holds its GBK form (the name at 36 the join with 106), every other
// byte is unchanged.
void CheckKind(int kind, std::vector<Block> blocks) {
    const std::vector<Block> common = {{4, 1, 32}, {36, 1, 32}, {68, 1, 16}, {106, 1, 94}};
    blocks.insert(blocks.begin(), common.begin(), common.end());
    DevRecord src(kind);
    // Holds the offset of each byte inside a converted field. The last loop uses it to demand that
    // the remaining bytes equal the source.
    std::set<size_t> touched;
    std::vector<Field> fields;
    for (const Block& b : blocks)
        for (size_t i = 0; i < b.count; ++i) fields.push_back({b.offset + i * b.width, b.width});
    for (const Field& f : fields) {
        src.Put(f.offset, f.width, kUtf8);
        for (size_t i = 0; i < f.width; ++i) touched.insert(f.offset + i);
    }
    _tagGPSDevInfo dst;
    // 0xEE does not occur in the letter pattern, so a destination byte the conversion forgot to
    // copy is told apart from a copied one.
    std::memset(&dst, 0xEE, sizeof dst);
    ChangeDevInfoFromUTF8ToAsic(&dst, &src.rec);
    DevRecord view(0);
    view.rec = dst;
    for (const Field& f : fields)
        EXPECT_EQ(view.At(f.offset, f.width), Gbk(f.offset == 36 ? u"车A车A" : u"车A"))
            << "kind " << kind << " at " << f.offset;
    for (size_t i = 0; i < sizeof dst; ++i)
        if (!touched.count(i)) {
            ASSERT_EQ(dst.Bytes()[i], src.rec.Bytes()[i]) << "kind " << kind << " byte " << i;
        }
}

TEST_F(ConvertDevInfo, FieldsOfEachKind) {
    CheckKind(2, {});
    // A kind-1 text is not converted for kind 2.
    {
        DevRecord src(2);
        // Offset 236 is the first text field of kind 1. Under kind 2 its UTF-8 bytes must come
        // through as they are.
        src.Put(236, 16, kUtf8);
        _tagGPSDevInfo dst;
        ChangeDevInfoFromUTF8ToAsic(&dst, &src.rec);
        EXPECT_EQ(std::memcmp(dst.Bytes() + 236, src.rec.Bytes() + 236, 16), 0);
    }
    // The blocks follow on without a gap: 236 + 12 * 16 = 428, then 492, 620 and 684. Kinds 16 and
    // 256 are laid out from their own starting offsets, 232 and 233.
    CheckKind(1, {{236, 12, 16}, {428, 4, 16}, {492, 8, 16}, {620, 4, 16}, {684, 7, 16}});
    CheckKind(16, {{232, 16, 16}, {488, 12, 16}, {680, 4, 16}, {744, 1, 16}, {760, 1, 16}});
    CheckKind(256, {{233, 1, 19}, {252, 1, 16}, {268, 1, 64}, {332, 1, 256}});
}

TEST_F(ConvertDevInfo, LongNameRunningIntoItsContinuation) {
    // 40 Chinese characters: 120 UTF-8 bytes, 32 at 36 and the rest at 106.
    std::u16string name;
    // Steps of 7 give forty different characters, so a lost or repeated one changes the result.
    for (int i = 0; i < 40; ++i) name += static_cast<char16_t>(u'一' + i * 7);
    const std::string utf8 = Utf16ToUtf8(name);
    DevRecord src(1);
    // The first 32 bytes hold ten whole characters of 3 bytes and two bytes of the eleventh. The
    // halves must be joined before conversion, or that character is broken.
    std::memcpy(src.rec.Bytes() + 36, utf8.data(), 32);  // no zero byte: runs on
    src.Put(106, 94, utf8.substr(32));
    _tagGPSDevInfo dst;
    ChangeDevInfoFromUTF8ToAsic(&dst, &src.rec);
    DevRecord view(0);
    view.rec = dst;
    const std::string first = view.At(36, 32);
    const std::string rest = view.At(106, 94);
    // The whole name takes 80 bytes in GBK. A sixteenth character would fill the field and leave
    // no room for the terminator, so 30 bytes stay here and 50 go to the continuation.
    EXPECT_EQ(first.size(), 30u);  // 15 whole characters of 2 bytes
    EXPECT_EQ(first + rest, Gbk(name));
    // A question mark or U+FFFD would show that a character had been cut in two at the field
    // border.
    EXPECT_EQ(AnsiToUtf16(first + rest).find(u'?'), std::u16string::npos);
    EXPECT_EQ(AnsiToUtf16(first + rest).find(u'\uFFFD'), std::u16string::npos);

    // In place, and null records.
    _tagGPSDevInfo same = src.rec;
    // Source and destination are the same record here, so the name must be read in full before its
    // fields are overwritten.
    ChangeDevInfoFromUTF8ToAsic(&same, &same);
    EXPECT_EQ(std::memcmp(&same, &dst, sizeof dst), 0);
    ChangeDevInfoFromUTF8ToAsic(nullptr, &src.rec);
    ChangeDevInfoFromUTF8ToAsic(&same, nullptr);
}

TEST(SplitStringToInt, Tokens) {
    struct Case {
        const char16_t* text;
        const char16_t* delims;
        std::vector<ULONG> want;
    };
    // The slots start at 99, so a 99 in the result marks one that was not written. The comma list
    // "1,2,3" fills two slots, the dash list fills three. Without delimiters "4;5" is one token,
    // read up to the semicolon.
    const Case cases[] = {
        {u"1,2,3", u",", {1, 2, 99}},
        {u"1-2-3", u"-", {1, 2, 3}},
        {u",,7-8,9", u",", {7, 9, 99}},  // leading delimiters skipped; "7-8" reads as 7
        {u"", u",", {99, 99, 99}},
        {u"4;5", nullptr, {4, 99, 99}},
    };
    for (const Case& c : cases) {
        ULONG v[3] = {99, 99, 99};
        SplitStringToInt(c.text, c.delims, v, 3);
        EXPECT_EQ(std::vector<ULONG>(v, v + 3), c.want) << Utf16ToUtf8(c.text);
    }
    // Cut at 1023 characters: "6" is the last one read, "7" is past it.
    std::u16string big = u"5" + std::u16string(1021, u'-') + u"67" + std::u16string(76, u'8');
    // The 5 and the 1021 dashes take 1022 characters, which makes the 6 number 1023. Without the
    // cut the second value would go on into the digits after it.
    ULONG v[2] = {0, 0};
    SplitStringToInt(big.c_str(), u"-", v, 2);
    EXPECT_EQ(v[0], 5u);
    EXPECT_EQ(v[1], 6u);
    ULONG one = 42;
    SplitStringToInt(u"1-2", u"-", &one, 1);
    EXPECT_EQ(one, 1u);
    // A null text or a null output array makes the call do nothing, so the earlier 1 stays.
    SplitStringToInt(nullptr, u"-", &one, 1);
    SplitStringToInt(u"3", u"-", nullptr, 1);
    EXPECT_EQ(one, 1u);
}

TEST(HexString2CharArr, AllocatingAndCallerBuffers) {
    unsigned char* buf = nullptr;
    int len = -5;
    // A null buffer asks the function to allocate one, which the caller must release. Blanks and
    // line ends are skipped, and the nonsense length passed in is replaced by the byte count.
    EXPECT_EQ(HexString2CharArr(u"0A 1b\r\n", &buf, len), 1);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(buf[0], 0x0A);
    EXPECT_EQ(buf[1], 0x1B);
    // The allocated buffer has one zero byte past the counted length.
    EXPECT_EQ(buf[2], 0x00);
    BRENLOW_Release(buf);

    unsigned char one[2] = {0x77, 0x77};
    buf = one;
    len = 1;
    // Two bytes are needed and the caller offers one, so the call fails before writing and leaves
    // the length alone.
    EXPECT_EQ(HexString2CharArr(u"0A1B", &buf, len), 0);
    EXPECT_EQ(one[0], 0x77);
    EXPECT_EQ(len, 1);

    struct Case {
        const char16_t* text;
        std::vector<unsigned char> want;
    };
    // A pair is read up to its first character that is not a hex digit: "1z" gives 0x01, not 0x10,
    // and "zz" gives 0.
    const Case cases[] = {
        {u"zz", {0x00}},
        {u"ff0", {0xFF}},  // odd digit ignored
        {u"\t7f 80 ", {0x7F, 0x80}},
        {u"1z", {0x01}},
    };
    for (const Case& c : cases) {
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        buf = out;
        len = 4;
        EXPECT_EQ(HexString2CharArr(c.text, &buf, len), 1);
        EXPECT_EQ(std::vector<unsigned char>(out, out + len), c.want) << Utf16ToUtf8(c.text);
        // Unlike an allocated buffer, the caller's buffer gets no extra zero byte.
        EXPECT_EQ(out[len], 0xEE);
    }
    buf = nullptr;
    len = 7;
    // Text without a full digit pair succeeds but allocates nothing and keeps the old length, so a
    // return of 1 does not promise a buffer.
    EXPECT_EQ(HexString2CharArr(u" \r\n", &buf, len), 1);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(len, 7);
    EXPECT_EQ(HexString2CharArr(u"A", &buf, len), 1);
    EXPECT_EQ(buf, nullptr);
}

TEST(ConvertHelpers, ColoursDegreesDistances) {
    // The text is in red, green, blue order while the value keeps red in the lowest byte, so the
    // outer pairs change places. In "zz8001" the unreadable red counts as 0.
    EXPECT_EQ(FormatColorString2Int(CString(u"FF0000")), 0x0000FFu);
    EXPECT_EQ(FormatColorString2Int(CString(u"00FF00")), 0x00FF00u);
    EXPECT_EQ(FormatColorString2Int(CString(u"0000ff")), 0xFF0000u);
    EXPECT_EQ(FormatColorString2Int(CString(u"FFF")), 0u);
    EXPECT_EQ(FormatColorString2Int(CString(u"zz8001")), 0x018000u);

    // Degrees become whole millionths: -0.9 of a millionth is cut towards zero, and 99999 degrees
    // is held at INT_MAX. The checks sit in a lambda so they can run again under a decimal comma.
    auto degrees = [] {
        EXPECT_EQ(FormatStrToInt(u"113.5"), 113500000);
        EXPECT_EQ(FormatStrToInt(u"-0.0000009"), 0);
        EXPECT_EQ(FormatStrToInt(u"-22.123456"), -22123456);
        EXPECT_EQ(FormatStrToInt(u"abc"), 0);
        EXPECT_EQ(FormatStrToInt(u" +1.5x"), 1500000);
        EXPECT_EQ(FormatStrToInt(u"99999"), INT_MAX);
    };
    degrees();
    {
        DecimalCommaLocale comma;
        if (comma.set()) degrees();
    }

    struct Case {
        double distance;
        long time;
        int want;
    };
    // The limit is on distance per unit of time, whatever the sign: 590 in 10 is 59 and passes,
    // 600 in 10 is 60 and fails. A zero time must not be divided by: 50 still passes and 60 fails.
    const Case cases[] = {{0, 123, 1}, {0, 0, 1}, {600, 10, 0}, {590, 10, 1}, {50, 0, 1}, {-590, 10, 1}, {-600, 10, 0},
                          {60, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(IsValidDistance(c.distance, c.time), c.want) << c.distance << "/" << c.time;
}

TEST(ConvertHelpers, MarkerTypeComboBox) {
    CConfigPlenvoINI::GetInstance()->Init();
    ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(1103, 0), 1);
    TestLanguage lang{{69419, 69420, 69421, 69422, 69423, 69424, 69425, 69426, 69427, 69428, 69434, 69435}};
    CComboBox box;
    FullComboBoxMarkerType(box);
    // Index and type differ: the first entry carries -1 and the second carries 2, so code must
    // read the item data and not use the selected index as the type.
    const int want[] = {-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(box.GetCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(static_cast<int>(box.GetItemData(i)), want[i]);
        CString text;
        box.GetLBText(i, text);
        EXPECT_EQ(text, FormatStringMgr::GetMarkerTypeName(want[i])) << i;
    }
    CString text;
    box.GetLBText(1, text);
    // Ties one entry to a fixed text id. The loop above compares two functions with each other and
    // would miss a mistake they share.
    EXPECT_EQ(text, TestLanguage::L(69420));
}

}  // namespace
