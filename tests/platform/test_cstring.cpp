/*
 * Checks a UTF-16 string class and printf-style formatting, wide and narrow, against Microsoft's
 * conventions and against awkward input such as nulls, positions out of range and a string's own
 * text. Many tests edit one object in a chain, so an expectation depends on the calls before it
 * and lines cannot be moved or dropped singly. The larger sets are tables of result and expected
 * text, reported by row index. Format results come as finished strings through F, while
 * FormatAppend is called directly where its success flag matters. The last test changes the
 * process locale and environment and puts them back.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_set>

#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/string.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"

namespace {

// Turns a Format call into a single expression, so that it can fill a table row. The template
// hands the arguments on with their own types, which the formatter relies on when a conversion and
// its argument disagree.
template <class... A>
CString F(const WCHAR* format, const A&... args) {
    CString s;
    s.Format(format, args...);
    return s;
}

}  // namespace

TEST(CString, ConstructionAssignmentAndAccess) {
    // A typed null selects the wide-pointer overload; a bare nullptr could fit more than one.
    const WCHAR* none = nullptr;
    EXPECT_TRUE(CString(none).IsEmpty());
    EXPECT_EQ(CString(u"abc", 2), u"ab");
    EXPECT_EQ(CString(u"abc", -1), u"");
    EXPECT_EQ(CString(u'x', 3), u"xxx");
    EXPECT_EQ(CString("\xD6\xD0\xCE\xC4"), u"中文");  // from the ANSI code page
    // The length counts units and does not stop at a zero, so the embedded one survives.
    EXPECT_EQ(CString(std::u16string(u"a\0b", 3)).GetLength(), 3);

    CString s(u"hello");
    s = none;
    EXPECT_TRUE(s.IsEmpty());
    s = u"self";
    // The source points into the buffer being replaced, so the assignment must not lose the old
    // text before copying it.
    s = s.GetString();  // assignment from its own text
    EXPECT_EQ(s, u"self");
    EXPECT_EQ(s.GetAt(0), u's');
    EXPECT_EQ(s[3], u'f');
    // Reading at or past the end, or before the start, gives 0, and the SetAt at 9 below is
    // ignored instead of lengthening the text.
    EXPECT_EQ(s.GetAt(4), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
    s.SetAt(0, u'S');
    s.SetAt(9, u'!');
    EXPECT_EQ(s, u"Self");
    s.Empty();
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(static_cast<const WCHAR*>(s)[0], 0);
}

TEST(CString, JoiningAndComparison) {
    CString a(u"ab");
    CString b = a + u"cd" + u'e' + CString(u"f");
    EXPECT_EQ(b, u"abcdef");
    EXPECT_EQ(u"x" + a, u"xab");
    EXPECT_EQ(u'x' + a, u"xab");
    // The appended text is the string itself, which may move as it grows; "ab" must become "abab".
    a += a;
    a += u'!';
    a += std::u16string(u"?");
    const WCHAR* none = nullptr;
    a += none;
    EXPECT_EQ(a, u"abab!?");

    EXPECT_LT(CString(u"abc").Compare(u"abd"), 0);
    EXPECT_GT(CString(u"abd").Compare(u"abc"), 0);
    EXPECT_GT(CString(u"abc").Compare(u"ab"), 0);
    EXPECT_EQ(CString(u"").Compare(nullptr), 0);
    EXPECT_GT(CString(u"\u4E2D").Compare(u"z"), 0);  // unit order, not locale
    EXPECT_EQ(CString(u"Hello-1").CompareNoCase(u"hELLO-1"), 0);
    // By plain unit values 'a' (0x61) would come after 'B' (0x42), so this passes only if case is
    // folded before ordering.
    EXPECT_LT(CString(u"apple").CompareNoCase(u"BANANA"), 0);
    EXPECT_NE(CString(u"\u00C4").CompareNoCase(u"\u00E4"), 0);  // ASCII letters only
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_TRUE(u"a" != CString(u"b"));

    std::map<CString, int> m{{CString(u"b"), 2}, {CString(u"a"), 1}};
    EXPECT_EQ(m.begin()->second, 1);
    // The two equal strings must hash alike and compare equal to collapse into one entry, leaving
    // 2.
    std::unordered_set<CString> set{CString(u"x"), CString(u"x"), CString(u"y")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(CString, SearchAndExtraction) {
    const CString s(u"a,b,中,b");
    // The units sit at a=0, b=2, 中=4 and b=6, with commas between, for a length of 7. A negative
    // start counts as 0 and a start at or past the end finds nothing. The search for ",b" from 2
    // passes the comma at 3, as 中 follows it, and stops at 5.
    struct Find {
        int got, want;
    } finds[] = {
        {s.Find(u'b'), 2},         {s.Find(u'b', 3), 6},     {s.Find(u'b', 7), -1},
        {s.Find(u'a', -5), 0},     {s.Find(u"中"), 4},        {s.Find(u",b", 2), 5},
        {s.Find(u"", 3), 3},       {s.Find(u"x"), -1},       {s.Find(static_cast<const WCHAR*>(nullptr)), -1},
        {s.Find(u"b", 99), -1},    {s.ReverseFind(u'b'), 6}, {s.ReverseFind(u'z'), -1},
        {s.FindOneOf(u"中x"), 4},   {s.FindOneOf(u""), -1},
    };
    for (size_t i = 0; i < sizeof finds / sizeof finds[0]; ++i) EXPECT_EQ(finds[i].got, finds[i].want) << "row " << i;

    // Positions and counts are clamped, not refused: Mid(-1, 2) starts at 0 and still takes two
    // units, Mid(5, 99) stops at the end, and a negative count gives an empty string.
    struct Part {
        CString got;
        const WCHAR* want;
    } parts[] = {
        {s.Mid(2), u"b,中,b"}, {s.Mid(2, 3), u"b,中"}, {s.Mid(-1, 2), u"a,"}, {s.Mid(5, 99), u",b"},
        {s.Mid(99), u""},      {s.Mid(1, -3), u""},  {s.Left(3), u"a,b"},   {s.Left(-1), u""},
        {s.Left(99), u"a,b,中,b"}, {s.Right(3), u"中,b"}, {s.Right(0), u""},  {s.Right(99), u"a,b,中,b"},
    };
    for (size_t i = 0; i < sizeof parts / sizeof parts[0]; ++i) EXPECT_EQ(parts[i].got, parts[i].want) << "row " << i;

    CString tokens;
    // Each call builds the source text anew, so pos alone carries the progress. Runs of separators
    // yield no empty tokens, and pos turns negative only when no token is left, so "d" is still
    // added before the loop ends.
    int pos = 0;
    for (CString t = CString(u";;a;bc;;d;").Tokenize(u";", pos); pos >= 0;
         t = CString(u";;a;bc;;d;").Tokenize(u";", pos))
        tokens += t + u"|";
    EXPECT_EQ(tokens, u"a|bc|d|");
}

TEST(CString, Editing) {
    CString s(u"abc");
    // Insert returns the new length and clamps the position: -5 means the front and 99 the end.
    EXPECT_EQ(s.Insert(1, u'X'), 4);
    EXPECT_EQ(s.Insert(-5, u"<"), 5);
    EXPECT_EQ(s.Insert(99, u">"), 6);
    EXPECT_EQ(s, u"<aXbc>");
    // Six units go in after the first one, giving 12. The source lies in the very buffer that is
    // shifted, so it has to be preserved before the move.
    EXPECT_EQ(s.Insert(1, s.GetString()), 12);  // inserting its own text
    EXPECT_EQ(s, u"<<aXbc>aXbc>");
    // Delete returns the length that remains: 12 - 7 = 5, then the count of 99 is cut to the two
    // units after position 3, and a start past the end removes nothing.
    EXPECT_EQ(s.Delete(0, 7), 5);
    EXPECT_EQ(s.Delete(3, 99), 3);
    EXPECT_EQ(s.Delete(99), 3);
    EXPECT_EQ(s, u"aXb");

    CString r(u"aaaa-aa");
    // The matches start at 0, 2 and 5, hence 3 replacements.
    EXPECT_EQ(r.Replace(u"aa", u"b"), 3);  // left to right, no overlap
    EXPECT_EQ(r, u"bb-b");
    EXPECT_EQ(r.Replace(u"b", nullptr), 3);
    EXPECT_EQ(r, u"-");
    // An empty or null search text must count as no match; an empty one would otherwise match at
    // every position.
    EXPECT_EQ(r.Replace(u"", u"x"), 0);
    EXPECT_EQ(r.Replace(nullptr, u"x"), 0);
    CString c(u"a.b.c");
    EXPECT_EQ(c.Replace(u'.', u'/'), 2);
    EXPECT_EQ(c.Remove(u'/'), 2);
    EXPECT_EQ(c, u"abc");
    // The replacement contains the search text, so inserted text must not be searched again.
    EXPECT_EQ(CString(u"中a").Replace(u"中", u"中中中"), 1);

    // U+3000 is the ideographic space and is trimmed like the ASCII blanks, while the space
    // between the two characters stays. The trims work on copies, so t keeps both its edges.
    CString t(u"\u3000 \t中 文\r\n");
    EXPECT_EQ(CString(t).Trim(), u"中 文");
    EXPECT_EQ(CString(t).TrimLeft(), u"中 文\r\n");
    EXPECT_EQ(CString(t).TrimRight(), u"\u3000 \t中 文");
    EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), u"a");
    // The argument is a set of characters, not a suffix: y and then x are removed, and trimming
    // stops at a.
    EXPECT_EQ(CString(u"xyaxy").TrimRight(u"xy"), u"xya");
    EXPECT_EQ(CString(u"xyaxy").TrimLeft(u"yx"), u"axy");
    EXPECT_EQ(CString(u"   ").Trim(), u"");

    EXPECT_EQ(CString(u"Abc中Z\u00C9").MakeLower(), u"abc中z\u00C9");
    EXPECT_EQ(CString(u"Abc中z\u00E9").MakeUpper(), u"ABC中Z\u00E9");
}

TEST(CString, BufferAccess) {
    CString s(u"abc");
    WCHAR* p = s.GetBuffer(10);
    EXPECT_EQ(p[0], u'a');  // the text is kept
    const char16_t text[] = u"written";
    // The count of 8 includes the terminating zero, and it fits the 10 units asked for.
    // ReleaseBuffer without a length needs that zero to find where the text ends.
    for (size_t i = 0; i < sizeof text / 2; ++i) p[i] = text[i];
    s.ReleaseBuffer();
    EXPECT_EQ(s, u"written");
    EXPECT_EQ(s.GetLength(), 7);

    p = s.GetBuffer(2);  // smaller than the text: nothing is lost
    EXPECT_EQ(s.GetLength(), 7);
    p[0] = u'W';
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, u"Wri");
    s.ReleaseBuffer(99);  // beyond the text: clamped
    EXPECT_EQ(s, u"Wri");

    p = s.GetBufferSetLength(2);
    EXPECT_EQ(s, u"Wr");
    // With -1 the length is taken from the first zero, so this write shortens the text to one
    // unit.
    p[1] = 0;
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s, u"W");
}

TEST(CStringFormat, MsvcWideRules) {
    const WCHAR* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    // A size prefix narrows the value: 70000 - 65536 = 4464 under %hd, and 300 - 256 = 44 under
    // %hhu. Without one the argument's own width counts, so -1 under %u gives 4294967295 and a
    // 64-bit value under %d is printed whole. A negative star width means left alignment: -4 with
    // 9 gives "9   ". Zero with precision 0 prints no digits, and %p gives 16 digits without a
    // prefix.
    struct Row {
        CString got;
        const WCHAR* want;
    } rows[] = {
        // Strings: %s wide, %S narrow; the argument's own type wins.
        {F(u"%s|%S", u"wide", "narrow"), u"wide|narrow"},
        {F(u"%S", "\xD6\xD0\xCE\xC4"), u"中文"},
        {F(u"%s", "narrow in %s"), u"narrow in %s"},
        {F(u"%hs|%ls|%ws", "h", u"l", u"w"), u"h|l|w"},
        {F(u"[%s]", CString(u"cs")), u"[cs]"},
        {F(u"[%s]", std::u16string(u"u16")), u"[u16]"},
        {F(u"%s|%S", nullWide, nullNarrow), u"(null)|(null)"},
        {F(u"[%6s][%-6s][%.2s][%6.2s][%-*s]", u"abc", u"abc", u"abc", u"abc", 4, u"ab"),
         u"[   abc][abc   ][ab][    ab][ab  ]"},
        {F(u"[%*s]", -5, u"ab"), u"[ab   ]"},
        // Characters.
        {F(u"%c%c%C%c", u'中', 'A', 'b', 0x41), u"中AbA"},
        {F(u"[%3c][%-3c]", u'x', u'y'), u"[  x][y  ]"},
        // Integers.
        {F(u"%d %i %u", -5, 7, -1), u"-5 7 4294967295"},
        {F(u"[%5d][%-5d][%05d][%+d][% d][%.3d]", 42, 42, 42, 42, 42, 7), u"[   42][42   ][00042][+42][ 42][007]"},
        {F(u"[%*d][%-*d][%0*d]", 4, 1, -4, 2, 3, 3), u"[   1][2   ][003]"},
        {F(u"[%*d]", -4, 9), u"[9   ]"},
        {F(u"%x %X %#x %08X %o %#o", 255, 255, 255, 0xBEEFu, 8, 8), u"ff FF 0xff 0000BEEF 10 010"},
        {F(u"%ld %lu %lx", -123, 4000000000u, 0xFFFFFFFFu), u"-123 4000000000 ffffffff"},
        {F(u"%I64d %I64u %I64x", INT64_MIN, static_cast<int64_t>(-1), 0x123456789ABull),
         u"-9223372036854775808 18446744073709551615 123456789ab"},
        {F(u"%lld %llu %I32d", 9000000000LL, 18000000000ULL, -3), u"9000000000 18000000000 -3"},
        {F(u"%hd %hu %hhu", 70000, -1, 300), u"4464 65535 44"},
        {F(u"%d", 9000000000LL), u"9000000000"},  // never cut to 32 bits silently
        {F(u"%u", static_cast<uint16_t>(65535)), u"65535"},
        {F(u"%d|%.0d|%5.0d|", 0, 0, 0), u"0||     |"},
        {F(u"%d %d", true, static_cast<char16_t>(0x4E2D)), u"1 20013"},
        // Floating point.
        {F(u"%f|%lf|%.2f|%.0f|%10.3f|%-8.1f|", 3.14159, 2.5, 3.14159, 2.75, -1.5, 1.25),
         u"3.141590|2.500000|3.14|3|    -1.500|1.2     |"},
        {F(u"%e|%E|%g|%g|%G|%.3g", 12345.678, 0.00012, 0.0001, 1e-5, 1e20, 3.14159),
         u"1.234568e+04|1.200000E-04|0.0001|1e-05|1E+20|3.14"},
        {F(u"%+.1f|%08.2f|%#.0f|%.*f", 2.0, -3.14159, 3.0, 2, 3.14159), u"+2.0|-0003.14|3.|3.14"},
        {F(u"%f|%.1f", 7, 3u), u"7.000000|3.0"},  // integers given to %f
        {F(u"%d", 3.99), u"3"},                 // a double given to %d
        // Other.
        {F(u"100%% %s", u"done"), u"100% done"},
        {F(u"%p", reinterpret_cast<void*>(0x1234)), u"0000000000001234"},
        {F(u"no conversions"), u"no conversions"},
        {F(u""), u""},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

TEST(CStringFormat, AppendFormatAndLongResults) {
    CString s(u"n=");
    s.AppendFormat(u"%d", 1);
    s.AppendFormat(u",%s", CString(u"two"));
    EXPECT_EQ(s, u"n=1,two");
    // The argument refers to the text being replaced, so the result must be complete before the
    // old text goes.
    s.Format(u"%s", s);  // its own text as argument
    EXPECT_EQ(s, u"n=1,two");
    s.Format(nullptr);
    EXPECT_TRUE(s.IsEmpty());

    // Far past any fixed buffer.
    std::u16string big(100000, u'中');
    CString b;
    b.Format(u"<%s|%d>", big, 5);
    // The extra 4 are the two angle brackets, the bar and the digit.
    ASSERT_EQ(b.GetLength(), 100000 + 4);
    EXPECT_EQ(b.Left(2), u"<中");
    EXPECT_EQ(b.Right(3), u"|5>");
    b.Format(u"%.400f", 1e300);
    // 1e300 has 301 digits before the point, then come the point itself and 400 decimals; the
    // point therefore sits at index 301.
    EXPECT_EQ(b.GetLength(), 301 + 1 + 400);
    EXPECT_EQ(b.Left(4), u"1000");
    EXPECT_EQ(b.Find(u'.'), 301);
    b.Format(u"%1200d|", 7);
    EXPECT_EQ(b.GetLength(), 1201);
}

TEST(CStringFormat, MismatchedOrMissingArgumentsAreReportedNotMisread) {
    std::u16string out;
    EXPECT_TRUE(FormatAppend(out, u"%d-%s", 1, u"x"));
    EXPECT_EQ(out, u"1-x");
    // Each format gets the single integer 1. In the second row %s rejects it but still uses it up,
    // otherwise %c would print it as a character; only the escaped percent sign remains.
    struct Row {
        const WCHAR* format;
        const WCHAR* want;
    } missing[] = {
        {u"%d and %d", u"1 and "},
        {u"%s%%%c", u"%"},  // an integer is no string
    };
    for (const auto& r : missing) {
        out.clear();
        EXPECT_FALSE(FormatAppend(out, r.format, 1)) << Utf16ToUtf8(r.format);
        EXPECT_EQ(out, r.want);
    }
    out.clear();
    // Every argument has the wrong kind for its conversion; the brackets show that each one prints
    // nothing while the surrounding text stays.
    EXPECT_FALSE(FormatAppend(out, u"[%d][%s][%f]", u"text", 5, "x"));
    EXPECT_EQ(out, u"[][][]");
    out.clear();
    int target = 7;
    // %n must not store a count through the pointer, so target keeps its 7 and the conversion
    // vanishes from the output.
    EXPECT_FALSE(FormatAppend(out, u"a%nb", &target));
    EXPECT_EQ(out, u"ab");
    EXPECT_EQ(target, 7);
    out.clear();
    EXPECT_FALSE(FormatAppend(out, u"%y|%5", 1));  // unknown and cut conversions stay as written
    EXPECT_EQ(out, u"%y|%5");
    out.clear();
    EXPECT_FALSE(FormatAppend(out, static_cast<const WCHAR*>(nullptr)));
    EXPECT_TRUE(out.empty());
}

TEST(NarrowFormat, MsvcNarrowRules) {
    EXPECT_EQ(FormatA("%s|%S|%hs|%ls", "n", u"中文", "h", u"l"), "n|\xD6\xD0\xCE\xC4|h|l");
    EXPECT_EQ(FormatA("%s", CString(u"cs")), "cs");
    EXPECT_EQ(FormatA("%c%C%lc", 'a', u'b', u'c'), "abc");
    // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2. 1 << 40 needs more than
    // 32 bits, which shows that %I64d keeps the full value.
    EXPECT_EQ(FormatA("%5.1f|%-4d|%I64d", 2.25, 3, static_cast<int64_t>(1) << 40), "  2.2|3   |1099511627776");
}

// A decimal-comma locale must not change a formatted number.
TEST(CStringFormat, NumbersIgnoreTheProcessLocale) {
    // The locale is built in a temporary folder, so the test does not depend on which locales are
    // installed.
    TempDir dir;
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") + " >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // Exit status 1 is accepted because localedef uses it when it gave warnings but still wrote
    // the locale.
    if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) > 1) GTEST_SKIP() << "localedef is not available";
    // Must come before setlocale, which looks for the locale in this folder.
    setenv("LOCPATH", dir.path().c_str(), 1);
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!set) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "no decimal-comma locale";
    }
    char probe[16];
    // Proves that the comma locale is really active; without this the checks below could pass for
    // the wrong reason.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the C library itself does follow the locale
    EXPECT_EQ(F(u"%.1f|%g|%e", 1.5, 0.25, 1.5), u"1.5|0.25|1.500000e+00");
    EXPECT_EQ(FormatA("%.2f", 1234.5), "1234.50");
    // The locale and LOCPATH belong to the whole process, so later tests would inherit them. The
    // checks above use EXPECT, which does not return early, so this cleanup is reached even when
    // one fails.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}
