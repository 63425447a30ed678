/*
 * Checks the private-profile calls, which read and edit INI files by section and key, by comparing
 * returned text, counts and the exact bytes left on disk. NarrowRulesTable runs the parsing and
 * editing rules from kCases, one temporary file per row. The tests after it cover what a table row
 * cannot express: cut lists, text encodings, changes made behind the API, and writes that fail
 * part way. WriteBytes and ReadBytes go round the API, so a fault that its reader and writer share
 * would still show in the bytes.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "support/TempDir.h"

namespace {

// Marks a row whose file must not exist. It is compared by its text, so no row may use the same
// text as real content.
const char* kMissing = "\x01missing";

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

enum class Op { Read, ReadInt, Write, List };

// One row of the rules table. Which fields count depends on op: arg, for example, is the default
// for Read and the new value for Write, where null asks for a deletion.
struct IniCase {
    const char* what;
    std::string content;  // kMissing: no file
    Op op;
    const char* section;
    const char* key;
    const char* arg;  // default text (Read) or value (Write)
    DWORD size;       // buffer size (Read, List)
    int intDefault;
    // Read/List: the text (names joined with '|'); ReadInt: the number;
    // Write: the result and the whole file afterwards.
    std::string expectText;
    long expectReturn;
    std::string expectFile;
};

// Gives the Write rows a comment, a key with blanks around it, a blank line between sections and a
// last line without a line end. A rewrite that tidied any line it was not asked to touch would
// change the expected bytes.
const std::string kWriteBase = "; top\r\n[a]\r\nx = 1\r\n  y=2 \r\n\r\n[b]\r\nz=3";

// In the row "cut never splits a character", size 3 leaves room for two bytes, "a" and the first
// byte of a three-byte character, so only "a" is returned. In "cut list returns size-2", size 6
// keeps four bytes, "abc" and its zero, and the other two hold closing zeros. Replacing a key
// rewrites its line as key=value without the old blanks, but with the old line end.
const IniCase kCases[] = {
    {"names match without case", "[Sec]\r\nKey=v\r\n", Op::Read, "sEC", "kEY", "d", 64, 0, "v", 1, ""},
    {"first duplicate key wins", "[s]\nk=1\nk=2\n", Op::Read, "s", "k", "d", 64, 0, "1", 1, ""},
    {"first duplicate section wins", "[s]\na=1\n[S]\na=2\n", Op::Read, "s", "a", "d", 64, 0, "1", 1, ""},
    {"blanks around key and value trimmed", "[s]\n \t k  =   hello world \t \n", Op::Read, "s", "k", "d", 64, 0,
     "hello world", 11, ""},
    {"one pair of double quotes removed", "[s]\nk=\"  q  \"\n", Op::Read, "s", "k", "d", 64, 0, "  q  ", 5, ""},
    {"single quotes removed", "[s]\nk='x'\n", Op::Read, "s", "k", "d", 64, 0, "x", 1, ""},
    {"only one pair removed", "[s]\nk=\"\"x\"\"\n", Op::Read, "s", "k", "d", 64, 0, "\"x\"", 3, ""},
    {"unbalanced quote kept", "[s]\nk=\"open\n", Op::Read, "s", "k", "d", 64, 0, "\"open", 5, ""},
    {"semicolon line is a comment", "[s]\n;k=1\n", Op::Read, "s", "k", "d", 64, 0, "d", 1, ""},
    {"hash line is a key", "[s]\n#k=1\n", Op::Read, "s", "#k", "d", 64, 0, "1", 1, ""},
    {"hash does not hide a key", "[s]\n#k=1\n", Op::Read, "s", "k", "d", 64, 0, "d", 1, ""},
    {"semicolon inside a value is data", "[s]\nk=a;b\n", Op::Read, "s", "k", "d", 64, 0, "a;b", 3, ""},
    {"missing file gives default", kMissing, Op::Read, "s", "k", "dflt", 64, 0, "dflt", 4, ""},
    {"missing section gives default", "[t]\nk=1\n", Op::Read, "s", "k", "dflt", 64, 0, "dflt", 4, ""},
    {"missing key gives default", "[s]\nj=1\n", Op::Read, "s", "k", "dflt", 64, 0, "dflt", 4, ""},
    {"empty value is not the default", "[s]\nk=\n", Op::Read, "s", "k", "dflt", 64, 0, "", 0, ""},
    {"null default is empty", "[s]\n", Op::Read, "s", "k", nullptr, 64, 0, "", 0, ""},
    {"trailing blanks of default dropped", "[s]\n", Op::Read, "s", "k", "dd  ", 64, 0, "dd", 2, ""},
    {"keys of another section unseen", "[s]\n[t]\nk=1\n", Op::Read, "s", "k", "d", 64, 0, "d", 1, ""},
    {"long value cut to size-1", "[s]\nk=abcdef\n", Op::Read, "s", "k", "d", 4, 0, "abc", 3, ""},
    {"value of exactly size-1 fits", "[s]\nk=abc\n", Op::Read, "s", "k", "d", 4, 0, "abc", 3, ""},
    {"cut never splits a character", "[s]\nk=a\xE5\x8C\x97\n", Op::Read, "s", "k", "d", 3, 0, "a", 1, ""},
    {"int plain", "[s]\nk=42\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", 42, ""},
    {"int plus sign", "[s]\nk=+12\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", 12, ""},
    {"int minus sign", "[s]\nk=-5\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", -5, ""},
    {"int stops at junk", "[s]\nk=12abc\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", 12, ""},
    {"int of junk is 0", "[s]\nk=abc\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", 0, ""},
    {"int overflow saturates", "[s]\nk=99999999999\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", INT_MAX, ""},
    {"int underflow saturates", "[s]\nk=-99999999999\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", INT_MIN, ""},
    {"int of quoted number", "[s]\nk=\"8\"\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", 8, ""},
    {"int of empty value is default", "[s]\nk=\n", Op::ReadInt, "s", "k", nullptr, 0, 7, "", 7, ""},
    {"int of missing key is default", "[s]\n", Op::ReadInt, "s", "k", nullptr, 0, -3, "", -3, ""},
    {"replace keeps other lines", kWriteBase, Op::Write, "A", "Y", "9", 0, 0, "", 1,
     "; top\r\n[a]\r\nx = 1\r\ny=9\r\n\r\n[b]\r\nz=3"},
    {"new key after the section's last line", kWriteBase, Op::Write, "a", "n", "v", 0, 0, "", 1,
     "; top\r\n[a]\r\nx = 1\r\n  y=2 \r\nn=v\r\n\r\n[b]\r\nz=3"},
    {"new key into an unterminated last section", kWriteBase, Op::Write, "b", "n", "v", 0, 0, "", 1,
     "; top\r\n[a]\r\nx = 1\r\n  y=2 \r\n\r\n[b]\r\nz=3\r\nn=v\r\n"},
    {"new section appended with the file's line end", "[a]\nx=1", Op::Write, "c", "k", "v w", 0, 0, "", 1,
     "[a]\nx=1\n[c]\nk=v w\n"},
    {"empty value written", "[a]\nx=1\n", Op::Write, "a", "x", "", 0, 0, "", 1, "[a]\nx=\n"},
    {"null value deletes the key", kWriteBase, Op::Write, "a", "x", nullptr, 0, 0, "", 1,
     "; top\r\n[a]\r\n  y=2 \r\n\r\n[b]\r\nz=3"},
    {"deleting a missing key changes nothing", kWriteBase, Op::Write, "a", "q", nullptr, 0, 0, "", 1, kWriteBase},
    {"null key deletes the section", kWriteBase, Op::Write, "a", nullptr, nullptr, 0, 0, "", 1,
     "; top\r\n[b]\r\nz=3"},
    {"write creates the file", kMissing, Op::Write, "s", "k", "v", 0, 0, "", 1, "[s]\r\nk=v\r\n"},
    {"line break in a value refused", "[a]\nx=1\n", Op::Write, "a", "x", "1\n[b]", 0, 0, "", 0, "[a]\nx=1\n"},
    {"section names listed once each", "[a]\n[B]\n[b]\nk=1\n", Op::List, nullptr, nullptr, nullptr, 64, 0, "a|B|",
     4, ""},
    {"key names listed", "[s]\nk1=1\n;c\nk2=\nK1=3\n", Op::List, "s", nullptr, nullptr, 64, 0, "k1|k2|", 6, ""},
    {"cut list returns size-2", "[s]\nabc=1\ndef=2\n", Op::List, "s", nullptr, nullptr, 6, 0, "abc|", 4, ""},
};

// The list as the buffer holds it, zeros shown as '|', up to the double zero.
std::string ShowList(const char* buf, DWORD size) {
    // For the bytes of k1, zero, k2, zero, zero this gives "k1|k2|": the first zero becomes a bar,
    // and the pair at the end adds one more and stops the loop. An empty list starts with two
    // zeros and gives an empty string. Without a double zero the loop ends at size, so a missing
    // terminator shows up as a different text.
    std::string s;
    for (DWORD i = 0; i < size; ++i) {
        if (buf[i] == 0) {
            if (i + 1 < size && buf[i + 1] == 0) {
                if (i > 0 && buf[i - 1] != 0) s += '|';
                break;
            }
            s += '|';
        } else {
            s += buf[i];
        }
    }
    return s;
}

}  // namespace

TEST(Ini, NarrowRulesTable) {
    TempDir dir;
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The running number gives each row its own file, so what one row writes cannot reach the
        // next.
        const std::string path = dir.file("case" + std::to_string(n++) + ".ini");
        if (c.content != kMissing) WriteBytes(path, c.content);
        switch (c.op) {
            case Op::Read: {
                // The call is told c.size and not the size of this array, so a Read or List row in
                // kCases must not ask for more than 64.
                char buf[64];
                // Filled with a visible letter so that a terminator the call forgot to write is
                // not hidden by a zero that happened to be there.
                std::memset(buf, 'X', sizeof buf);
                const DWORD r = GetPrivateProfileStringA(c.section, c.key, c.arg, buf, c.size, path.c_str());
                EXPECT_EQ(std::string(buf), c.expectText);
                // The count is the length of the text that was copied, without its terminator,
                // also when the value was cut.
                EXPECT_EQ(static_cast<long>(r), static_cast<long>(c.expectText.size()));
                break;
            }
            case Op::ReadInt:
                // The function returns an unsigned type, so -5 comes back as a large number until
                // it is cast to INT.
                EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA(c.section, c.key, c.intDefault, path.c_str())),
                          c.expectReturn);
                break;
            case Op::Write:
                EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.arg, path.c_str()), c.expectReturn);
                // Compared after refused writes as well, where the file must still hold its old
                // bytes.
                EXPECT_EQ(ReadBytes(path), c.expectFile);
                break;
            case Op::List: {
                char buf[64];
                std::memset(buf, 'X', sizeof buf);
                // A null section lists the section names, and a null key lists the keys of the
                // section. Names are separated by zeros.
                const DWORD r = GetPrivateProfileStringA(c.section, c.key, "", buf, c.size, path.c_str());
                EXPECT_EQ(ShowList(buf, c.size), c.expectText);
                EXPECT_EQ(static_cast<long>(r), c.expectReturn);
                break;
            }
        }
    }
}

TEST(Ini, CutListEndsInTwoZerosWhereItsCountSays) {
    TempDir dir;
    const std::string path = dir.file("cut.ini");
    // The second name is one three-byte character: a cut at 8 bytes cannot
    // keep it and steps back to the first name's zero.
    WriteBytes(path, "[LOG]\n[\xE5\x8C\x97x]\n");
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    // The count is size - 2 = 6, although only four bytes, "LOG" and its zero, hold a name. The
    // two bytes that would have been half a character are zeros instead, so the list still ends in
    // two zeros at the place the count gives.
    ASSERT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, 8, path.c_str()), 6u);
    EXPECT_EQ(std::string(buf, 8), std::string("LOG\0\0\0\0\0", 8));
    // The byte just past the stated size must stay untouched.
    EXPECT_EQ(buf[8], 'X');
    WCHAR wide[6];
    // Widens byte by byte, which gives the right path only while it is plain ASCII. The other
    // tests with wide paths do the same.
    const std::u16string wpath(path.begin(), path.end());
    // Counted in UTF-16 units: 6 - 2 = 4 leaves room for "LOG" and its zero, with nothing of the
    // second name to step back from.
    ASSERT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", wide, 6, wpath.c_str()), 4u);
    EXPECT_EQ(std::u16string(wide, 6), std::u16string(u"LOG\0\0\0", 6));
}

TEST(Ini, EveryCallSeesTheFileAsItIsNow) {
    TempDir dir;
    const std::string path = dir.file("live.ini");
    WriteBytes(path, "[s]\nk=1\n");
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 0, path.c_str()), 1u);
    // Changes the file behind the API and with the same length, so a copy kept from the first read
    // would still answer 1.
    WriteBytes(path, "[s]\nk=2\n");
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 0, path.c_str()), 2u);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "3", path.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 0, path.c_str()), 3u);
}

TEST(Ini, WriteFailsIntoMissingFolderOrOnFolder) {
    TempDir dir;
    const std::string missing = dir.file("no/such/x.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", missing.c_str()));
    // Deleting a key that is absent succeeds when the file can be reached, as the table shows, but
    // a missing folder is still a failure.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", nullptr, missing.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", dir.path().c_str()));
    char buf[8];
    // A folder reads as a missing file.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buf, sizeof buf, dir.path().c_str()), 1u);
    EXPECT_STREQ(buf, "d");
}

TEST(Ini, Utf16FileReadAndWrittenBackInUtf16) {
    TempDir dir;
    const std::string path = dir.file("wide.ini");
    // Turns UTF-16 into bytes with the low byte first: "[" is U+005B and becomes 5B 00. The
    // expected files are built from it and not by the code under test.
    auto le = [](const std::u16string& s) {
        std::string b;
        for (char16_t c : s) {
            b.push_back(static_cast<char>(c & 0xFF));
            b.push_back(static_cast<char>(c >> 8));
        }
        return b;
    };
    const std::string head = std::string("\xFF\xFE", 2) + le(u"[名称]\r\n北京=上海\r\n");
    // An indented comment line. It is not blank, so it counts as the section's last line, and the
    // new key must go behind it.
    const std::string tail = le(u" ;注\r\n");
    WriteBytes(dir.file("wide.ini"), head + tail);
    const std::u16string wpath(path.begin(), path.end());
    WCHAR out[32];
    EXPECT_EQ(GetPrivateProfileStringW(u"名称", u"北京", u"", out, 32, wpath.c_str()), 2u);
    EXPECT_EQ(std::u16string(out), u"上海");
    char narrow[32];
    // The narrow call takes UTF-8 names and returns UTF-8 text even though the file itself is
    // UTF-16.
    GetPrivateProfileStringA("名称", "北京", "", narrow, sizeof narrow, path.c_str());
    EXPECT_STREQ(narrow, "上海");

    ASSERT_TRUE(WritePrivateProfileStringW(u"名称", u"广州", u"值", wpath.c_str()));
    // A new key goes after the section's last line that is not blank.
    EXPECT_EQ(ReadBytes(path), head + tail + le(u"广州=值\r\n"));
    ASSERT_TRUE(WritePrivateProfileStringW(u"新", u"k", u"v", wpath.c_str()));
    EXPECT_EQ(ReadBytes(path), head + tail + le(u"广州=值\r\n[新]\r\nk=v\r\n"));
}

TEST(Ini, Utf16FileWithAnOddLastByteTakesNewLinesAligned) {
    TempDir dir;
    const std::string path = dir.file("odd.ini");
    // An unterminated last line and one stray byte behind it.
    const std::string body = std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0v\0", 16) + "x";
    WriteBytes(path, body);
    // The new lines have to start at an even offset, before the stray byte. Placed after it, each
    // character would be split across two units, and the read below would not find the section.
    ASSERT_TRUE(WritePrivateProfileStringA("New", "key", "value", path.c_str()));
    char out[32];
    EXPECT_EQ(GetPrivateProfileStringA("New", "key", "", out, sizeof out, path.c_str()), 5u);
    EXPECT_STREQ(out, "value");
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", out, sizeof out, path.c_str()), 1u);
    EXPECT_STREQ(out, "v");
    // Every line stays as it was; the stray byte ends the file.
    const std::string written = ReadBytes(path);
    // Whole units plus the one stray byte keep the size odd.
    ASSERT_EQ(written.size() % 2, 1u);
    EXPECT_EQ(written.substr(0, 15), body.substr(0, 15));
    EXPECT_EQ(written.back(), 'x');
}

TEST(Ini, AnsiCodePageFileStaysInItsCodePage) {
    TempDir dir;
    const std::string path = dir.file("gbk.ini");
    // [设置]\r\n名称=北京\r\n in CP936.
    const std::string gbk = "[\xC9\xE8\xD6\xC3]\r\n\xC3\xFB\xB3\xC6=\xB1\xB1\xBE\xA9\r\n";
    WriteBytes(path, gbk);
    const std::u16string wpath(path.begin(), path.end());
    WCHAR out[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"设置", u"名称", u"", out, 16, wpath.c_str()), 2u);
    EXPECT_EQ(std::u16string(out), u"北京");
    ASSERT_TRUE(WritePrivateProfileStringW(u"设置", u"城", u"京", wpath.c_str()));
    // 城 = B3C7, 京 = BEA9.
    EXPECT_EQ(ReadBytes(path), gbk + "\xB3\xC7=\xBE\xA9\r\n");
}

TEST(Ini, Utf8BomKeptAndUtf8WithoutBomRead) {
    TempDir dir;
    const std::string bom = dir.file("bom.ini");
    WriteBytes(bom, "\xEF\xBB\xBF[s]\nk=\xE5\x8C\x97\n");
    const std::u16string wbom(bom.begin(), bom.end());
    WCHAR out[8];
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", out, 8, wbom.c_str()), 1u);
    EXPECT_EQ(std::u16string(out), u"北");
    // The value is replaced by another three-byte character. Afterwards the mark must still be
    // there, and the line must still end in a bare line feed.
    ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"京", wbom.c_str()));
    EXPECT_EQ(ReadBytes(bom), "\xEF\xBB\xBF[s]\nk=\xE4\xBA\xAC\n");

    const std::string plain = dir.file("plain.ini");
    WriteBytes(plain, "[s]\nk=\xE5\x8C\x97\n");
    const std::u16string wplain(plain.begin(), plain.end());
    // One returned character shows that the three bytes were taken as UTF-8 although no mark
    // announces it.
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", out, 8, wplain.c_str()), 1u);
    EXPECT_EQ(std::u16string(out), u"北");
}

TEST(Ini, WideCutAndNullBuffer) {
    TempDir dir;
    const std::string path = dir.file("w.ini");
    WriteBytes(path, "[s]\nk=abcdef\n");
    const std::u16string wpath(path.begin(), path.end());
    WCHAR out[4] = {u'X', u'X', u'X', u'X'};
    // Size 4 keeps three characters and the terminator, which has to replace the last u'X' for the
    // comparison below to stop in time.
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", out, 4, wpath.c_str()), 3u);
    EXPECT_EQ(std::u16string(out), u"abc");
    // A null buffer or a size of 0 leaves nowhere to put even a terminator, so both calls return
    // 0.
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", nullptr, 4, wpath.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", out, 0, wpath.c_str()), 0u);
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"s", u"none", -9, wpath.c_str())), -9);
}

namespace {

// Sorted because readdir gives no fixed order, so two results can be compared directly. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> FolderNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs write() in a child process whose files may not grow past limit bytes
// (as on a full disk); the child's exit status is what write() returned.
int WriteInChildUnderSizeLimit(rlim_t limit, BOOL (*write)(const char*), const char* path) {
    // The limit is set in a child because lowering the hard limit cannot be undone without
    // privilege and would affect all later tests in this process.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default this signal kills the process that exceeds the limit. When it is ignored, the
        // write call fails with an error instead, which is the case to be tested.
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        // 100 is neither of the two results of a write, so a failed setup is not mistaken for a
        // refused write.
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(100);
        // _exit leaves without running exit handlers or flushing output buffers copied from the
        // parent, which would otherwise print test output twice.
        _exit(write(path) ? 1 : 0);
    }
    int status = 0;
    // A failed fork must be caught first, since waitpid with -1 would wait for any child. A child
    // killed by a signal also gives -1 and so never looks like an ordinary failure.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(Ini, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("big.ini");
    std::string content = "; settings\r\n[main]\r\n";
    // Grows the file to almost three times the 4096-byte limit used below, so writing it out again
    // in full must hit the limit part way.
    for (int i = 0; content.size() < 11785; ++i)
        content += "key" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
    content += "[tail]\r\nlast=1\r\n";
    WriteBytes(path, content);
    const auto before = FolderNames(dir.path());
    // Lambdas without captures convert to plain function pointers, so the path has to be passed in
    // as an argument.
    struct Case {
        const char* what;
        BOOL (*write)(const char*);
    } cases[] = {
        {"key write", [](const char* p) { return WritePrivateProfileStringA("main", "key3", "changed", p); }},
        {"new key", [](const char* p) { return WritePrivateProfileStringA("tail", "more", "x", p); }},
        {"key delete", [](const char* p) { return WritePrivateProfileStringA("main", "key1", nullptr, p); }},
        {"section delete", [](const char* p) { return WritePrivateProfileStringA("tail", nullptr, nullptr, p); }},
    };
    for (const auto& c : cases) {
        // Exactly 0 is expected: the write ran in the child and reported failure. The setup
        // results 100 and -1 would fail this check.
        EXPECT_EQ(WriteInChildUnderSizeLimit(4096, c.write, path.c_str()), 0) << c.what;
        EXPECT_EQ(ReadBytes(path), content) << c.what;
        EXPECT_EQ(FolderNames(dir.path()), before) << c.what << ": no temporary file is left";
    }
    EXPECT_EQ(GetPrivateProfileIntA("tail", "last", 0, path.c_str()), 1u);
    // Without the limit the same write goes through.
    EXPECT_EQ(WriteInChildUnderSizeLimit(RLIM_INFINITY, cases[0].write, path.c_str()), 1);
    char buf[16];
    GetPrivateProfileStringA("main", "key3", "", buf, sizeof buf, path.c_str());
    EXPECT_STREQ(buf, "changed");
}

TEST(Ini, ARewriteKeepsModeAndLinkAndARefusedFileStaysUnwritten) {
    TempDir dir;
    const std::string path = dir.file("mode.ini");
    WriteBytes(path, "[s]\nk=1\n");
    // 0640 differs from the 0644 that a plain create gives under the common umask 022, so a
    // rewrite that replaced the file without copying its mode would be noticed.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", path.c_str()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), "[s]\nk=2\n");

    // A new file has the mode of a plain create.
    const mode_t old = umask(022);
    const std::string fresh = dir.file("fresh.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "1", fresh.c_str()));
    // Restored before the next ASSERT can leave the test, because the umask belongs to the whole
    // process.
    umask(old);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // A plain create asks for 0666, and the umask 022 takes away the write bits of group and
    // others, leaving 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Through a link the file it names is rewritten and the link stays.
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "3", link.c_str()));
    struct stat lst;
    // lstat looks at the link itself. stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(ReadBytes(path), "[s]\nk=3\n");

    // A read-only file is not replaced behind its mode.
    if (geteuid() != 0) {
        // Root is left out because mode bits do not stop it. For other users the folder is still
        // writable, so replacing the file by a rename would succeed, and the write has to be
        // refused because of the file's own mode.
        ASSERT_EQ(chmod(path.c_str(), 0440), 0);
        EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "4", path.c_str()));
        EXPECT_EQ(ReadBytes(path), "[s]\nk=3\n");
        chmod(path.c_str(), 0640);
    }
    // Exactly these three names may remain, so neither the successful rewrites nor the refused one
    // left a temporary file behind.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"fresh.ini", "link.ini", "mode.ini"}));
}
