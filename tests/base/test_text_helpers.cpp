/*
 * Table-driven checks of the text helpers: splitting, conversion between GBK, UTF-8 and UTF-16,
 * joining, URL encoding, two fixed-text tests and the CStringSTL class. The larger tests walk
 * through rows that hold an input and the exact result, so a new case is normally one more row.
 * Narrow builds compile only the string splitter; the rest depends on BASE_WIDE. Much of the
 * expected behaviour concerns the edges: null against empty text, zero or negative lengths, and
 * buffers with exactly enough room or one unit too few.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/StringSTL.h"
#include "base/TextHelpers.h"
#include "platform/string.h"
#include "support/U16Printers.h"

namespace {

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    // The brackets make empty pieces visible: no piece at all gives "", one empty piece gives
    // "[]".
    for (const auto& x : v) s += "[" + x + "]";
    return s;
}

}  // namespace

// Each splitter keeps or drops empty pieces by its own rule; results are
// appended to what the container already holds.
TEST(TextSplit, EachSplitterHasItsOwnRuleForEmptyPieces) {
    // The enumerators exist in both builds, but the rows and cases of all except Strings are
    // compiled only with BASE_WIDE. Strings keeps each empty piece, so "1;;2;" gives four.
    // WStrings drops just the one after a final separator, so "a;;" gives "a" and one empty piece.
    // The integer forms drop all empty pieces.
    enum Fn { Strings, WStrings, IntVector, IntSetWide, IntSetAnsi };
    struct Row {
        Fn fn;
        const char* text;  // null: a null text
        const char* want;  // pieces as [..], after the pre-filled [pre] where given
        bool prefilled;
    } rows[] = {
        {Strings, "1;;2;", "[1][][2][]", false},
        {Strings, "", "[]", false},
        {Strings, ";a", "[][a]", false},
        {Strings, "abc", "[abc]", false},
        {Strings, "x;y", "[pre][x][y]", true},
        {Strings, nullptr, "", false},
#if BASE_WIDE
        {WStrings, "a;;b;", "[a][][b]", false},
        {WStrings, "", "", false},
        {WStrings, ";a", "[][a]", false},
        {WStrings, "中;文", "[中][文]", false},
        {WStrings, "a;;", "[a][]", false},
        {WStrings, "x", "[pre][x]", true},
        {WStrings, nullptr, "", false},
        {IntVector, ";12;;7;", "[12][7]", false},
        {IntVector, "5", "[5]", false},
        {IntVector, " -3;x;4y;99999999999", "[-3][0][4][2147483647]", false},
        {IntVector, "", "", false},
        {IntVector, "8;9", "[pre][8][9]", true},
        {IntVector, nullptr, "", false},
        {IntSetWide, "3;1;3;;2;", "[1][2][3]", false},
        {IntSetWide, "7", "[5][7]", true},
        {IntSetAnsi, "3;1;3;;2;", "[1][2][3]", false},
        {IntSetAnsi, "\xD6\xD0;4", "[0][4]", false},  // a GBK piece that is no number
        {IntSetAnsi, nullptr, "", false},
#endif
    };
    for (const auto& r : rows) {
        std::vector<std::string> got;
        switch (r.fn) {
            case Strings: {
                std::vector<std::string> v;
                if (r.prefilled) v.push_back("pre");
                SplitToStringVector(r.text, ';', v);
                got = v;
                break;
            }
#if BASE_WIDE
            case WStrings: {
                std::vector<std::u16string> v;
                if (r.prefilled) v.push_back(u"pre");
                std::u16string w = r.text ? Utf8ToUtf16(r.text) : u"";
                SplitToWStringVector(r.text ? w.c_str() : nullptr, u';', v);
                for (const auto& x : v) got.push_back(Utf16ToUtf8(x));
                break;
            }
            case IntVector: {
                std::vector<int> v;
                // -99 marks the entry that was there before and is shown as "pre" below, so no row
                // may contain -99 as a real number.
                if (r.prefilled) v.push_back(-99);
                std::u16string w = r.text ? Utf8ToUtf16(r.text) : u"";
                SplitToIntVector(r.text ? w.c_str() : nullptr, u';', v);
                // Pieces are read as leading integers: "x" gives 0, "4y" gives 4, and 99999999999
                // is held at the int maximum 2147483647.
                for (int x : v) got.push_back(x == -99 ? "pre" : std::to_string(x));
                break;
            }
            case IntSetWide:
            case IntSetAnsi: {
                std::map<int, int> m;
                // The pieces become map keys, which sorts them and merges duplicates: "3;1;3;;2;"
                // leaves 1, 2 and 3. The value 9 shows that an entry already present keeps its
                // value, while new keys get 0.
                if (r.prefilled) m[5] = 9;
                if (r.fn == IntSetWide) {
                    // There is no null branch here, unlike in the vector cases, so a row with a
                    // null text belongs to IntSetAnsi.
                    std::u16string w = Utf8ToUtf16(r.text);
                    SplitToIntSet(w.c_str(), u';', m);
                } else {
                    SplitToIntSet(r.text, ';', m);
                }
                for (const auto& kv : m) {
                    got.push_back(std::to_string(kv.first));
                    EXPECT_EQ(kv.second, kv.first == 5 && r.prefilled ? 9 : 0);
                }
                break;
            }
#else
            // Without BASE_WIDE the other enumerators have no case, and no row uses them.
            default:
                break;
#endif
        }
        std::string want = r.want;
        EXPECT_EQ(Join(got), want) << "splitter " << r.fn << " on " << (r.text ? r.text : "(null)");
    }
}

#if BASE_WIDE

// Every conversion: its null, length and buffer rules.
TEST(TextConversion, EveryFormKeepsItsNullLengthAndBufferRules) {
    // One row type serves all twelve forms, and a form reads only the columns it needs; the others
    // hold fillers. Names ending in Std pass a std::string, while the Buf forms write into a
    // caller's buffer and are the only ones that use buffer and ret.
    enum Fn {
        AnsiToW, Utf8ToW, Utf8ToWStd, WToAnsi, WToAnsiStd, WToUtf8, Utf8ToAnsiStr, Utf8ToAnsiStd,
        Utf8ToWBuf, WToAnsiBuf, WToUtf8Buf, Utf8ToAnsiBufFn
    };
    // The same two characters take 2 UTF-16 units, 4 GBK bytes or 6 UTF-8 bytes. With the
    // terminator that gives the exact fits 3, 5 and 7 in the buffer rows; one less returns 0 and
    // leaves an empty text.
    const std::u16string kWideCn = u"中文";
    const std::string kGbkCn = "\xD6\xD0\xCE\xC4";
    const std::string kUtf8Cn = "\xE4\xB8\xAD\xE6\x96\x87";
    struct Row {
        const char* what;
        Fn fn;
        bool null;              // pass a null text
        std::string narrowIn;   // for narrow inputs
        std::u16string wideIn;  // for wide inputs
        // Counted in units of the input: bytes for narrow text, UTF-16 units for wide text. A
        // length of 4 on the 6-byte UTF-8 text therefore cuts into the second character and gives
        // one replacement character. A length of 0 or below -1 gives an empty result.
        int length;             // length argument (-1: to the terminator)
        int buffer;             // buffer size for the buffer forms
        std::string narrowOut;
        std::u16string wideOut;
        int ret;                // return value of the buffer forms
    } rows[] = {
        {"ascii", AnsiToW, false, "Bus 7", u"", -1, 0, "", u"Bus 7", 0},
        {"gbk", AnsiToW, false, kGbkCn, u"", -1, 0, "", kWideCn, 0},
        {"gbk cut by length", AnsiToW, false, kGbkCn + "x", u"", 2, 0, "", u"中", 0},
        {"embedded zero kept by length", AnsiToW, false, std::string("a\0b", 3), u"", 3, 0, "",
         std::u16string(u"a\0b", 3), 0},
        {"zero length", AnsiToW, false, "abc", u"", 0, 0, "", u"", 0},
        {"bad length", AnsiToW, false, "abc", u"", -2, 0, "", u"", 0},
        {"null", AnsiToW, true, "", u"", -1, 0, "", u"", 0},
        {"utf8", Utf8ToW, false, kUtf8Cn + "A", u"", -1, 0, "", u"中文A", 0},
        {"non-BMP", Utf8ToW, false, "\xF0\x9F\x98\x80", u"", -1, 0, "", u"\xD83D\xDE00", 0},
        {"invalid utf8", Utf8ToW, false, "a\xC0\xAF" "b", u"", -1, 0, "", u"a\xFFFD\xFFFD" "b", 0},
        {"utf8 length mid-character", Utf8ToW, false, kUtf8Cn, u"", 4, 0, "", u"中\xFFFD", 0},
        {"null", Utf8ToW, true, "", u"", -1, 0, "", u"", 0},
        {"std empty", Utf8ToWStd, false, "", u"", -1, 0, "", u"", 0},
        {"std with zero", Utf8ToWStd, false, std::string("x\0y", 3), u"", -1, 0, "", std::u16string(u"x\0y", 3), 0},
        {"gbk", WToAnsi, false, "", kWideCn, -1, 0, kGbkCn, u"", 0},
        {"unmappable", WToAnsi, false, "", u"a\u0E01\xD83D\xDE00", -1, 0, "a??", u"", 0},
        {"length", WToAnsi, false, "", u"中文", 1, 0, "\xD6\xD0", u"", 0},
        {"null", WToAnsi, true, "", u"", -1, 0, "", u"", 0},
        {"std", WToAnsiStd, false, "", u"车A", -1, 0, "\xB3\xB5" "A", u"", 0},
        {"utf8", WToUtf8, false, "", u"中文\xD83D\xDE00", -1, 0, kUtf8Cn + "\xF0\x9F\x98\x80", u"", 0},
        {"lone surrogate", WToUtf8, false, "", u"\xDC00", -1, 0, "\xEF\xBF\xBD", u"", 0},
        {"null", WToUtf8, true, "", u"", -1, 0, "", u"", 0},
        {"utf8 to gbk", Utf8ToAnsiStr, false, kUtf8Cn, u"", -1, 0, kGbkCn, u"", 0},
        {"utf8 to gbk by length", Utf8ToAnsiStr, false, kUtf8Cn, u"", 3, 0, "\xD6\xD0", u"", 0},
        {"empty", Utf8ToAnsiStr, false, "", u"", -1, 0, "", u"", 0},
        {"null", Utf8ToAnsiStr, true, "", u"", -1, 0, "", u"", 0},
        {"std", Utf8ToAnsiStd, false, kUtf8Cn, u"", -1, 0, kGbkCn, u"", 0},
        // Buffer forms: the count includes the terminator.
        {"exact fit", Utf8ToWBuf, false, kUtf8Cn, u"", -1, 3, "", kWideCn, 3},
        {"too small", Utf8ToWBuf, false, kUtf8Cn, u"", -1, 2, "", u"", 0},
        {"room for nothing", Utf8ToWBuf, false, kUtf8Cn, u"", -1, 0, "", u"", 0},
        {"null text", Utf8ToWBuf, true, "", u"", -1, 4, "", u"", 0},
        {"non-BMP fits", Utf8ToWBuf, false, "\xF0\x9F\x98\x80", u"", -1, 3, "", u"\xD83D\xDE00", 3},
        {"exact fit", WToAnsiBuf, false, "", kWideCn, -1, 5, kGbkCn, u"", 5},
        {"too small", WToAnsiBuf, false, "", kWideCn, -1, 4, "", u"", 0},
        {"unmappable", WToAnsiBuf, false, "", u"\u0E01x", -1, 8, "?x", u"", 3},
        {"null text", WToAnsiBuf, true, "", u"", -1, 4, "", u"", 0},
        {"exact fit", WToUtf8Buf, false, "", kWideCn, -1, 7, kUtf8Cn, u"", 7},
        {"too small", WToUtf8Buf, false, "", kWideCn, -1, 6, "", u"", 0},
        {"one byte", WToUtf8Buf, false, "", u"", -1, 1, "", u"", 1},
        // UTF8ToAnsiBuf cuts to size - 1, at a character boundary, and counts
        // the bytes copied.
        {"fits", Utf8ToAnsiBufFn, false, kUtf8Cn, u"", -1, 8, kGbkCn, u"", 4},
        {"exact fit", Utf8ToAnsiBufFn, false, kUtf8Cn, u"", -1, 5, kGbkCn, u"", 4},
        {"cut between characters", Utf8ToAnsiBufFn, false, kUtf8Cn, u"", -1, 4, "\xD6\xD0", u"", 2},
        {"cut never splits a character", Utf8ToAnsiBufFn, false, "a" + kUtf8Cn, u"", -1, 3, "a", u"", 1},
        {"size one", Utf8ToAnsiBufFn, false, "abc", u"", -1, 1, "", u"", 0},
        {"null text", Utf8ToAnsiBufFn, true, "", u"", -1, 4, "", u"", 0},
    };
    const char kCanary = 0x5A;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " (form " + std::to_string(r.fn) + ")");
        // The pointers stay valid for the whole pass because they point into the row itself.
        const char* nIn = r.null ? nullptr : r.narrowIn.c_str();
        const WCHAR* wIn = r.null ? nullptr : r.wideIn.c_str();
        // Buffers with a canary area behind the stated size.
        std::vector<char> nb(static_cast<size_t>(r.buffer) + 16, kCanary);
        // The 16 extra elements are real memory, so a small overrun changes a canary that the
        // loops below check instead of damaging something else.
        std::vector<WCHAR> wb(static_cast<size_t>(r.buffer) + 16, WCHAR(0x5A5A));
        switch (r.fn) {
            case AnsiToW: EXPECT_EQ(AnsiToUnicode(nIn, r.length), r.wideOut); break;
            case Utf8ToW: EXPECT_EQ(UTF8ToUnicode(nIn, r.length), r.wideOut); break;
            // The std::string forms take the size from the string, so a zero inside is kept; the
            // length column is not used.
            case Utf8ToWStd: EXPECT_EQ(UTF8ToUnicode(r.narrowIn), r.wideOut); break;
            case WToAnsi: EXPECT_EQ(UnicodeToAnsi(wIn, r.length), r.narrowOut); break;
            case WToAnsiStd: EXPECT_EQ(UnicodeToAnsi(r.wideIn), r.narrowOut); break;
            case WToUtf8: EXPECT_EQ(UnicodeToUTF8(wIn, r.length), r.narrowOut); break;
            case Utf8ToAnsiStr: EXPECT_EQ(UTF8ToAnsi(nIn, r.length), r.narrowOut); break;
            case Utf8ToAnsiStd: EXPECT_EQ(UTF8ToAnsi(r.narrowIn), r.narrowOut); break;
            case Utf8ToWBuf: {
                EXPECT_EQ(UTF8ToUnicodeBuf(nIn, wb.data(), r.buffer), r.ret);
                // With size 0 there is not even room for a terminator, so the content is not read,
                // and the canary loop then covers the whole vector from index 0.
                if (r.buffer > 0) {
                    EXPECT_EQ(std::u16string(wb.data()), r.wideOut);
                }
                for (size_t i = static_cast<size_t>(r.buffer); i < wb.size(); ++i) ASSERT_EQ(wb[i], 0x5A5A) << i;
                break;
            }
            case WToAnsiBuf:
            case WToUtf8Buf:
            case Utf8ToAnsiBufFn: {
                // These three forms share their checks because all of them write narrow text; only
                // the last one also reads narrow text.
                int got = r.fn == WToAnsiBuf  ? UnicodeToAnsiBuf(wIn, nb.data(), r.buffer)
                          : r.fn == WToUtf8Buf ? UnicodeToUTF8Buf(wIn, nb.data(), r.buffer)
                                               : UTF8ToAnsiBuf(nIn, nb.data(), r.buffer);
                EXPECT_EQ(got, r.ret);
                // A null text is treated differently here: the other buffer forms leave an empty
                // string behind, while UTF8ToAnsiBuf leaves the buffer as it was.
                if (r.null && r.fn == Utf8ToAnsiBufFn) {
                    EXPECT_EQ(nb[0], kCanary);  // nothing written at all
                } else if (r.buffer > 0) {
                    // strnlen keeps the read inside the vector when no terminator was written; the
                    // canaries picked up on the way then make the comparison fail.
                    EXPECT_EQ(std::string(nb.data(), strnlen(nb.data(), nb.size())), r.narrowOut);
                }
                for (size_t i = static_cast<size_t>(r.buffer); i < nb.size(); ++i) ASSERT_EQ(nb[i], kCanary) << i;
                if (r.fn == Utf8ToAnsiBufFn && !r.null) {  // zero padding to the end of the buffer
                    // For size 4 there is room for 3 bytes, but the second GBK character would end
                    // at byte 4. So 2 bytes are copied and bytes 2 and 3 must both be zero, not
                    // just the first one after the text.
                    for (size_t i = r.narrowOut.size(); i < static_cast<size_t>(r.buffer); ++i) EXPECT_EQ(nb[i], 0);
                }
                break;
            }
        }
    }
    // Null buffers are refused without touching anything.
    EXPECT_EQ(UTF8ToUnicodeBuf("a", nullptr, 4), 0);
    EXPECT_EQ(UnicodeToAnsiBuf(u"a", nullptr, 4), 0);
    EXPECT_EQ(UnicodeToUTF8Buf(u"a", nullptr, 4), 0);
    EXPECT_EQ(UTF8ToAnsiBuf("a", nullptr, 4), 0);
}

TEST(TextJoin, ConcatStringsTakesEachPairByItsLength) {
    std::string out = "old";
    // A length of -1 takes the whole text, and 2 takes "cd" from "cdef". The call returns the
    // pointer it was given, which is also why the null output at the end returns null.
    EXPECT_EQ(ConcatStrings2(&out, "ab", -1, "cdef", 2), &out);
    EXPECT_EQ(out, "abcd");  // out is emptied first
    // The first argument after the output is the number of pairs. The cast gives the null text the
    // same pointer type as the other texts.
    ConcatStrings(&out, 4, "x", -1, "ab\0cd", 5, "zz", 0, static_cast<const char*>(nullptr), 3);
    EXPECT_EQ(out, "xab");  // stops at a zero; 0 appends nothing; null skipped
    ConcatStrings(&out, 1, "first", -1, "second", -1);
    EXPECT_EQ(out, "first");  // count below the pairs given
    ConcatStrings(&out, 5, "only", 2);
    EXPECT_EQ(out, "on");  // count beyond the pairs given is cut to them
    // No pairs at all still empties the output.
    ConcatStrings(&out, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ConcatStrings2(nullptr, "a", -1, "b", -1), nullptr);
}

TEST(TextUrl, KeepsSixtySixBytesAndEncodesTheRest) {
    const std::string kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-._";
    // Guards the list itself against a slip: 26 + 26 + 10 + 4 characters.
    ASSERT_EQ(kept.size(), 66u);
    std::u16string all;
    std::u16string want;
    // Starts at 1 because a zero would end the text handed over by c_str(). All the other ASCII
    // codes go through in a single call.
    for (int c = 1; c < 128; ++c) {
        all.push_back(static_cast<char16_t>(c));
        if (kept.find(static_cast<char>(c)) != std::string::npos) {
            want.push_back(static_cast<char16_t>(c));
        } else if (c == ' ') {
            want += u"+";
        } else {
            // A percent sign, two upper-case hex digits and the terminator fill the four bytes
            // exactly; a tab gives "%09".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            want += Utf8ToUtf16(hex);
        }
    }
    EXPECT_EQ(UrlEncode(all.c_str()), want);
    // Characters beyond ASCII are escaped byte by byte in UTF-8: U+00E9 gives the two escapes
    // %C3%A9, and a surrogate pair is joined first and gives four.
    struct Row {
        const WCHAR* in;
        const WCHAR* out;
    } rows[] = {
        {u"a b&c", u"a+b%26c"},
        {u"\t", u"%09"},
        {u"\u00E9", u"%C3%A9"},
        {u"中", u"%E4%B8%AD"},
        {u"\xD83D\xDE00", u"%F0%9F%98%80"},
        {u"~/?=", u"%7E%2F%3F%3D"},
        {u"", u""},
    };
    for (const auto& r : rows) EXPECT_EQ(UrlEncode(r.in), r.out);
    EXPECT_EQ(UrlEncode(nullptr), u"");
}

// The notify text has to match as a whole, so one extra character at the end fails. The other test
// looks only at the start, but the equals sign is part of it: "sbac=1" passes and "SBAC" does not.
// Both ignore case, and both return 0 for null.
TEST(TextFixed, NotifyEventAndSbacTexts) {
    struct Row {
        const char* text;
        int notify, sbac;
    } rows[] = {
        {"@@NOTIFY_EVENT@@", 1, 0}, {"@@notify_event@@", 1, 0}, {"@@NOTIFY_EVENT@@x", 0, 0},
        {"@@NOTIFY_EVENT", 0, 0},   {"SBAC=", 0, 1},            {"sbac=1", 0, 1},
        {"SbAc=xyz", 0, 1},         {"SBA", 0, 0},              {"SBAC", 0, 0},
        {"", 0, 0},                 {nullptr, 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(IsNotifyEventText(r.text), r.notify) << (r.text ? r.text : "(null)");
        EXPECT_EQ(IsSBACText(r.text), r.sbac) << (r.text ? r.text : "(null)");
    }
}

// Zeros are trimmed from the end of the fraction, but one digit stays after the point: "%.3f" of
// 3.0 prints "3.000" and becomes "3.0". Text without a point keeps its zeros, otherwise 100 would
// shrink to 1. The exponent form is left as printed.
TEST(StringSTL, DoubleConstructorTrimsOnlyFractionZeros) {
    struct Row {
        double value;
        const char* format;
        const char* want;
    } rows[] = {
        {0.0, nullptr, "0.0"},     {1.25, nullptr, "1.25"},     {2.0, nullptr, "2.0"},
        {2.5, nullptr, "2.5"},     {100.0, nullptr, "100.0"},   {-0.5, nullptr, "-0.5"},
        {100.0, "%.0lf", "100"},   {10.0, "%.0f", "10"},        {1.50, "%.2lf", "1.5"},
        {3.0, "%.3f", "3.0"},      {100.0, "%e", "1.000000e+02"}, {120.0, "%g", "120"},
    };
    for (const auto& r : rows) {
        // A null format selects the constructor with one argument, so those rows test its default
        // format rather than a null passed in.
        CStringSTL s = r.format ? CStringSTL(r.value, r.format) : CStringSTL(r.value);
        EXPECT_STREQ(s.GetString(), r.want) << r.value << " " << (r.format ? r.format : "default");
    }
    EXPECT_STREQ(FormatDoubleSTL(100.0).GetString(), "100.0");
    EXPECT_STREQ(FormatDoubleSTL(12.5).GetString(), "12.5");
}

TEST(StringSTL, FormatBuildAndCompare) {
    CStringSTL s;
    // Returns the length of the new text, here the 8 characters of "speed:60".
    EXPECT_EQ(s.Format("%s:%d", "speed", 60), 8);
    EXPECT_STREQ(s.GetString(), "speed:60");
    EXPECT_EQ(s.Format(nullptr), -1);
    EXPECT_EQ(s.Format("%d", "not a number"), -1);  // refused, text unchanged
    EXPECT_STREQ(s.GetString(), "speed:60");
    // %I64d is the Windows spelling for a 64-bit integer. The text is "12.2 km/h 8589934592",
    // which is 4 + 5 + 1 + 10 = 20 characters; 2 to the power 33 would not fit into 32 bits.
    EXPECT_EQ(s.Format("%.1f km/h %I64d", 12.25, static_cast<int64_t>(1) << 33), 20);

    CStringSTL list;
    list.AddStringStatus("", ",");
    list.AddStringStatus(nullptr, ",");
    list.AddSeparator(",");
    EXPECT_TRUE(list.IsEmpty());  // nothing before the first item
    // A separator goes in only between two items that have text. The first item gets none, and the
    // empty one after it adds neither text nor separator, so the result has no double comma.
    list.AddStringStatus("ACC on", ",");
    list.AddStringStatus("", ",");
    list.AddStringStatus("GPS", ", ");
    EXPECT_STREQ(list.GetString(), "ACC on, GPS");
    list.Append(static_cast<const char*>(nullptr));
    list.Append(CStringSTL("!"));
    list.AppendChar('?');
    // "ACC on, GPS" has 11 characters, the null added nothing, and the two marks make 13.
    EXPECT_EQ(list.GetLength(), 13);
    EXPECT_EQ(list.Find("GPS"), 8);
    EXPECT_EQ(list.Find("gps"), -1);
    EXPECT_EQ(list.Find(nullptr), -1);
    list.MakeUpper();
    EXPECT_STREQ(list.GetString(), "ACC ON, GPS!?");
    list.MakeLower();
    // Counts from the end. Zero or a negative count gives an empty string, and a count beyond the
    // length gives the whole text.
    EXPECT_STREQ(list.Right(4).GetString(), "ps!?");
    EXPECT_STREQ(list.Right(0).GetString(), "");
    EXPECT_STREQ(list.Right(-2).GetString(), "");
    EXPECT_STREQ(list.Right(99).GetString(), "acc on, gps!?");
    EXPECT_EQ(list.GetAt(0), 'a');
    // The index equal to the length is already out of range; the terminator cannot be read this
    // way.
    EXPECT_THROW(list.GetAt(13), std::out_of_range);
    EXPECT_THROW(list.GetAt(-1), std::out_of_range);

    CStringSTL t("x00");
    t.TrimRight('0');
    EXPECT_STREQ(t.GetString(), "x");
    CStringSTL zeros("000");
    zeros.TrimRight('0');
    EXPECT_STREQ(zeros.GetString(), "000");  // all of it: unchanged

    EXPECT_LT(CStringSTL("abc").Compare(CStringSTL("abd")), 0);
    EXPECT_EQ(CStringSTL("abc").Compare("abc"), 0);
    EXPECT_GT(CStringSTL("\xC8").Compare(CStringSTL("A")), 0);  // bytes compare unsigned
    // Against null the result is the value of the first byte: 0 for an empty string and 65 for
    // "A".
    EXPECT_EQ(CStringSTL().Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(CStringSTL("A").Compare(static_cast<const char*>(nullptr)), 65);
    // Here the byte counts as signed, 200 - 256 = -56, so the sign is the opposite of the string
    // comparison above. Callers that sort must not mix the two.
    EXPECT_EQ(CStringSTL("\xC8").Compare(static_cast<const char*>(nullptr)), -56);
    EXPECT_TRUE(CStringSTL("a") != CStringSTL("b"));
    EXPECT_FALSE(CStringSTL("a") != "a");
    // Empty and null count as equal, in line with the Compare result of 0 above.
    EXPECT_FALSE(CStringSTL() != static_cast<const char*>(nullptr));

    // The cast picks the const char* overload. Both building from null and assigning null give an
    // empty string, and the assignment drops the earlier text.
    CStringSTL e(static_cast<const char*>(nullptr));
    EXPECT_TRUE(e.IsEmpty());
    e = "set";
    e = static_cast<const char*>(nullptr);
    EXPECT_TRUE(e.IsEmpty());
    e = std::string("std");
    e.Empty();
    EXPECT_EQ(e.GetLength(), 0);
}

#endif  // BASE_WIDE
