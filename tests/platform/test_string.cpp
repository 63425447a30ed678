/*
 * Checks the conversions between UTF-8, UTF-16 and the ANSI code page, and the integer parsers,
 * against fixed tables and two independent codecs written here. EncodeUtf8 builds the input for
 * the full round trip, and ReferenceDecode gives the expected result for random mixtures of good
 * and broken sequences. The code page is shared by the whole process, so the tests that change it
 * use a fixture that puts CP936 back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/string.h"
#include "support/U16Printers.h"

namespace {

// Restores the process code page after a test that changes it.
class CodePage : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the next test starts from CP936, which the first
    // conversion test expects on entry.
    void TearDown() override { SetAnsiCodePage("CP936"); }
};

// Independent UTF-8 encoder for the round-trip check.
std::string EncodeUtf8(char32_t cp) {
    std::string s;
    // The limits are what 7, 11 and 16 payload bits can hold; each further byte carries 6 bits.
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+4E2D gives E0|4 = E4, then 80|38 = B8, then 80|2D = AD.
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+1F600 gives F0, 80|1F = 9F, 80|18 = 98 and 80.
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

}  // namespace

// A cut sequence counts as one error as far as its bytes could still begin a valid character: E4
// B8 gives one U+FFFD. ED A0 80 gives three, because A0 may not follow ED and the two remaining
// bytes are then lone continuations.
TEST(Utf8, DecodesValidAndReplacesEachMaximalInvalidSubpart) {
    struct Row {
        std::string in;
        std::u16string out;
    } rows[] = {
        {"", u""},
        {"plain ASCII text, long enough for the fast path", u"plain ASCII text, long enough for the fast path"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},          // non-BMP: surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},          // U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // zero kept
        {"\x80", u"\xFFFD"},                              // lone continuation
        {"\xC0\x80", u"\xFFFD\xFFFD"},                    // overlong NUL
        {"\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD"},          // overlong
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},          // encoded surrogate
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
        {"\xF5\x80", u"\xFFFD\xFFFD"},
        {"\xFF", u"\xFFFD"},
        {"\xE4\xB8", u"\xFFFD"},                          // cut at the end
        {"\xE4\xB8" "A", u"\xFFFD" "A"},                  // cut by another character
        {"\xF0\x9F\x98" "\xE4\xB8\xAD", u"\xFFFD中"},
        {"ab\xC3", u"ab\xFFFD"},
    };
    for (const auto& r : rows) EXPECT_EQ(Utf8ToUtf16(r.in), r.out) << "input of " << r.in.size() << " bytes";
}

// EF BF BD is U+FFFD in UTF-8. The last row sits on the length limits: U+07FF is the last two-byte
// character, U+0800 the first of three bytes, and U+FFFF the last of three.
TEST(Utf8, EncodesPairsAndReplacesLoneSurrogates) {
    struct Row {
        std::u16string in;
        std::string out;
    } rows[] = {
        {u"", ""},
        {u"ASCII only", "ASCII only"},
        {u"中文abc", "\xE4\xB8\xAD\xE6\x96\x87" "abc"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"\xD83D", "\xEF\xBF\xBD"},            // high surrogate at the end
        {u"\xD83D" "a", "\xEF\xBF\xBD" "a"},    // high surrogate without low
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // reversed pair
        {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& r : rows) EXPECT_EQ(Utf16ToUtf8(r.in), r.out);
}

TEST(Utf8, EveryScalarValueRoundTrips) {
    std::string utf8;
    std::u16string utf16;
    for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and have no valid UTF-8 form, so they could not
        // round-trip.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        utf8 += EncodeUtf8(cp);
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is F600: its upper bits 3D give D83D, its lower ten bits
            // 200 give DE00.
            utf16 += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(cp);
        }
    }
    // A plain comparison, since EXPECT_EQ would print both strings, over a million characters
    // each, on a mismatch.
    EXPECT_TRUE(Utf8ToUtf16(utf8) == utf16);
    EXPECT_TRUE(Utf16ToUtf8(utf16) == utf8);
}

TEST_F(CodePage, AnsiConversionsFollowTheCodePage) {
    EXPECT_EQ(GetAnsiCodePage(), "CP936");
    struct Row {
        std::u16string wide;
        std::string ansi;
    } both[] = {
        {u"", ""},
        {u"ASCII", "ASCII"},
        {u"中文", "\xD6\xD0\xCE\xC4"},
        {u"车辆A1", "\xB3\xB5\xC1\xBE" "A1"},
        {u"\u3000", "\xA1\xA1"},
    };
    for (const auto& r : both) {
        EXPECT_EQ(Utf16ToAnsi(r.wide), r.ansi);
        EXPECT_EQ(AnsiToUtf16(r.ansi), r.wide);
    }
    // Unmappable characters become one '?' each (a pair counts as one).
    EXPECT_EQ(Utf16ToAnsi(u"a\u0E01b\xD83D\xDE00" "c"), "a?b?c");
    EXPECT_EQ(Utf16ToAnsi(u"x\xD83D"), "x?");
    // Invalid bytes become U+FFFD, one per byte.
    EXPECT_EQ(AnsiToUtf16("a\xFF" "b"), u"a\xFFFD" "b");
    // D6 opens a two-byte character in CP936; with no second byte it is replaced like any invalid
    // byte.
    EXPECT_EQ(AnsiToUtf16("a\xD6"), u"a\xFFFD");

    SetAnsiCodePage("ISO-8859-1");
    EXPECT_EQ(GetAnsiCodePage(), "ISO-8859-1");
    // ISO-8859-1 holds U+00E9 as the single byte E9 but has no Chinese characters, hence the '?'.
    EXPECT_EQ(Utf16ToAnsi(u"\u00E9中"), "\xE9?");
    EXPECT_EQ(AnsiToUtf16("\xE9"), u"\u00E9");
    // An unknown charset leaves the code page as it was.
    SetAnsiCodePage("NO-SUCH-CHARSET");
    EXPECT_EQ(GetAnsiCodePage(), "ISO-8859-1");
    SetAnsiCodePage(nullptr);
    EXPECT_EQ(GetAnsiCodePage(), "ISO-8859-1");
}

TEST_F(CodePage, ThreadsConvertConcurrentlyAndSeeACodePageChange) {
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is never resized, so the counters need no
    // lock; they are read after the joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 500; ++i) {
                if (Utf16ToAnsi(u"中文") != "\xD6\xD0\xCE\xC4") ++bad[t];
                if (AnsiToUtf16("\xD6\xD0\xCE\xC4") != u"中文") ++bad[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;

    // A thread that converted before the change converts by the new page after it.
    std::string before, after;
    std::thread worker([&] {
        before = Utf16ToAnsi(u"\u00E9");
        SetAnsiCodePage("ISO-8859-1");
        after = Utf16ToAnsi(u"\u00E9");
    });
    worker.join();
    // CP936 writes U+00E9 as two bytes and ISO-8859-1 as one, so the result shows which page was
    // in use.
    EXPECT_EQ(before, "\xA8\xA6");
    EXPECT_EQ(after, "\xE9");
    // This thread did not make the change but converts by the new page too.
    EXPECT_EQ(Utf16ToAnsi(u"\u00E9"), "\xE9");
}

// Parsing stops at the first character that is not a digit, so "3.9" gives 3 and "- 5" gives 0.
// Values out of range are clamped, not wrapped: 2147483648 is one past INT_MAX and yields INT_MAX.
TEST(WideInteger, AtoiRules) {
    struct Row {
        const char* text;
        int value;
    } rows[] = {
        {"", 0},        {"42", 42},      {"  \t\n-12x", -12},          {"+7", 7},
        {"abc", 0},     {"- 5", 0},      {"2147483647", INT_MAX},      {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},        {"-2147483649", INT_MIN},      {"99999999999999999999", INT_MAX},
        {"007", 7},     {"3.9", 3},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Atoi(r.text), r.value) << r.text;
        // Widening char by char is correct only because the rows are pure ASCII.
        std::u16string w(r.text, r.text + std::char_traits<char>::length(r.text));
        EXPECT_EQ(Wtoi(w.c_str()), r.value) << r.text;
    }
    EXPECT_EQ(Atoi(nullptr), 0);
    EXPECT_EQ(Wtoi(nullptr), 0);
    EXPECT_EQ(Wtoi(u"\u3000" "5"), 0);  // only ASCII blanks are skipped
}

namespace {

// Plain byte-by-byte decoder of the same rules, for comparison with the
// fast paths: one U+FFFD for each maximal invalid subpart.
std::u16string ReferenceDecode(const std::string& in) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0, n = in.size();
    while (i < n) {
        unsigned c = s[i];
        int need;
        // These bounds apply to the second byte alone; later bytes may be anything from 80 to BF.
        unsigned lo = 0x80, hi = 0xBF, cp;
        if (c < 0x80) { out += static_cast<char16_t>(c); ++i; continue; }
        // C0 and C1 could only start overlong forms, so leads begin at C2. The narrowed second
        // byte does the rest: E0 needs A0 or more and F0 needs 90 or more against overlong forms,
        // ED stops at 9F before the surrogates, and F4 at 8F, the end of Unicode.
        if (c >= 0xC2 && c <= 0xDF) { need = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { need = 2; cp = c & 0x0F; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
        else if (c >= 0xF0 && c <= 0xF4) { need = 3; cp = c & 0x07; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
        else { out += u'\xFFFD'; ++i; continue; }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned lo2 = k == 0 ? lo : 0x80, hi2 = k == 0 ? hi : 0xBF;
            if (j >= n || s[j] < lo2 || s[j] > hi2) { ok = false; break; }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        // Decoding resumes at the byte that did not fit, not after the expected length. For E4 B8
        // 41, j stops at 2: one U+FFFD covers E4 B8, and 41 is then read as 'A'. Since j is at
        // least i + 1, the loop always advances.
        if (!ok) { out += u'\xFFFD'; i = j; continue; }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i = j;
    }
    return out;
}

}  // namespace

TEST(Utf8, FastPathsAgreeWithAPlainDecoderOnMixedInput) {
    // Fragments chosen to put every kind of sequence, broken ones included,
    // at every offset of the eight-byte blocks.
    const std::string frags[] = {"a",    "abcdefgh", "\xE4\xB8\xAD", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                 "\xE4", "\xB8",     "\xED\xA0\x80", "\xC0",     "\xF4\x90",
                                 "\xFF", "\xE0\xA0", " 12 "};
    // The fixed seed makes every run produce the same inputs, so a reported round number is enough
    // to reproduce a failure.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string in;
        // Between 0 and 23 fragments, so empty input occurs as well.
        int pieces = static_cast<int>(next() % 24);
        for (int k = 0; k < pieces; ++k) in += frags[next() % (sizeof frags / sizeof frags[0])];
        ASSERT_EQ(Utf8ToUtf16(in), ReferenceDecode(in)) << "round " << round;
    }
}
