/*
 * Loads copies of the base library from a temporary folder with dlopen, drives the log writer
 * through their exported C functions, and checks the log files that result. LogCopy lays out the
 * folder so that INI files and logs both stay below the test's own root. LogFiles, Messages and
 * ParseName then turn the log folder back into sorted names, message texts and comparable seconds.
 * Time is moved with the tick and clock test offsets, which the fixture resets around each test.
 * The LogHelpers tests at the end call two helpers directly, without a loaded copy.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/LogWriter.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/time.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Cuts after the last slash and before the last dot, so "/x/a.b.c" gives "a.b". Without a slash,
// npos + 1 wraps to 0 and the whole string is kept.
std::string ExeBaseName() {
    const std::string exe = GetModuleFilePath(nullptr);
    std::string name = exe.substr(exe.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Binary mode keeps CR LF as two bytes, which the size checks and Messages depend on. A file that
// can't be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces the old content entirely, so a test can rewrite LOG.INI while a copy is loaded.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A sparse file of the given size with the given last-write time.
void MakeOldFile(const std::string& path, uint64_t size, const SYSTEMTIME& when) {
    { std::ofstream f(path, std::ios::binary); }
    // The stream is closed by now, so its close can't disturb the write time set below. Growing
    // the empty file sets its length without writing the data.
    fs::resize_file(path, size);
    FILETIME ft;
    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // goes on.
    ASSERT_TRUE(SystemTimeToFileTime(&when, &ft));
    ASSERT_TRUE(SetFileLastWriteTime(path.c_str(), &ft));
}

// A copy of a base library in root/Bin/ whose application path is root/
// (AppPath.INI beside it), so its log folder is root/Log/.
class LogCopy {
public:
    // APPEND=../ leads from Bin up to root, which is why the LOG.INI files are written one level
    // above the library. A failed load isn't reported here: m_handle stays null and the test has
    // to check ok() before it calls anything else.
    LogCopy(const std::string& source, const std::string& root, const std::string& name,
            const char* appPathIni = "[APPPATH]\r\nSRC_TYPE=1\r\nAPPEND=../\r\n") {
        const std::string bin = root + "/Bin";
        fs::create_directories(bin);
        WriteBytes(bin + "/AppPath.INI", appPathIni);
        m_path = bin + "/" + name;
        if (!fs::exists(m_path)) fs::copy_file(source, m_path);
        // Each name is a separate file, so the loader maps it as a separate library with its own
        // static writer state. RTLD_LOCAL keeps the equal export names of two copies apart, and
        // RTLD_NOW turns an unresolved symbol into a failed load instead of a later crash.
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LogCopy() { Unload(); }
    // Clearing the handle lets a test unload early, to have the library's exit work done before it
    // reads the files, without a second dlclose in the destructor.
    void Unload() {
        if (m_handle) dlclose(m_handle);
        m_handle = nullptr;
    }
    bool ok() const { return m_handle != nullptr; }
    // The caller must give the exact signature, since dlsym knows only the name. With a null
    // handle glibc would search the program's global scope instead, so ok() must hold first.
    template <class F>
    F Fn(const char* name) const {
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }
    // The result is 1 for a line that was written and 0 for one the level filtered out.
    int Log(int level, const std::string& text) const { return Fn<int (*)(int, const char*)>("BaseLib_Log")(level, text.c_str()); }
    int Level() const { return Fn<int (*)()>("BaseLib_LogLevel")(); }
    int Size() const { return Fn<int (*)()>("BaseLib_LogSize")(); }
    // Returns a copy as std::string, so a name taken earlier stays usable after later log calls
    // change the library's own text.
    std::string Text(const char* fn) const { return Fn<const char* (*)()>(fn)(); }
    std::string FileName() const { return Text("BaseLib_LogFileName"); }

private:
    std::string m_path;
    void* m_handle = nullptr;
};

struct LogFile {
    std::string name;
    std::string bytes;
};

// Directory order is unspecified, hence the sort. Names begin with program and module, so files of
// one program come out in module order. A missing folder gives an empty list, and subfolders are
// left out.
std::vector<LogFile> LogFiles(const std::string& folder) {
    std::vector<LogFile> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) out.push_back({e.path().filename().string(), ReadBytes(e.path().string())});
    std::sort(out.begin(), out.end(), [](const LogFile& a, const LogFile& b) { return a.name < b.name; });
    return out;
}

// Matches exactly 24 characters: 10 for the date, 3 spaces, 8 for the time and 3 more spaces. The
// digits are checked for form, not for range.
const std::regex kLine(R"(\d{4}-\d{2}-\d{2}   \d{2}:\d{2}:\d{2}   )");

// The messages of a log file, checking each line's prefix and ending.
std::vector<std::string> Messages(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "unterminated line";
        // EXPECT doesn't stop the function, so the loop has to end here; otherwise npos + 2 would
        // wrap to 1 and the scan would start over.
        if (end == std::string::npos) break;
        const std::string line = bytes.substr(at, end - at);
        EXPECT_GE(line.size(), 24u);
        EXPECT_TRUE(std::regex_match(line.substr(0, 24), kLine)) << line.substr(0, 24);
        // A line shorter than the prefix is kept whole, because substr(24) would throw past its
        // end.
        out.push_back(line.size() >= 24 ? line.substr(24) : line);
        at = end + 2;
    }
    return out;
}

// When ok is false the other fields keep their defaults, so tests check it before they compare
// times.
struct NameTimes {
    bool ok = false;
    std::string exe, module;
    int64_t open = 0, last = 0;  // as UTC seconds of the local fields
};

NameTimes ParseName(const std::string& name) {
    static const std::regex re(
        R"((.+)----(.+)----(\d{4})-(\d{2})-(\d{2}) (\d{2})-(\d{2})-(\d{2})----(\d{4})-(\d{2})-(\d{2}) (\d{2})-(\d{2})-(\d{2})\.log)");
    std::smatch m;
    NameTimes t;
    if (!std::regex_match(name, m, re)) return t;
    // Reads six consecutive groups starting at i: 3 to 8 hold the first time in the name, 9 to 14
    // the second.
    auto at = [&](int i) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(std::stoi(m[i]));
        st.wMonth = static_cast<WORD>(std::stoi(m[i + 1]));
        st.wDay = static_cast<WORD>(std::stoi(m[i + 2]));
        st.wHour = static_cast<WORD>(std::stoi(m[i + 3]));
        st.wMinute = static_cast<WORD>(std::stoi(m[i + 4]));
        st.wSecond = static_cast<WORD>(std::stoi(m[i + 5]));
        // Local fields are converted as if they were UTC, so no time zone rule enters and the
        // difference of two names is simply the difference of the fields written in them.
        return UtcSystemTimeToTime64(st);
    };
    t.ok = true;
    t.exe = m[1];
    t.module = m[2];
    t.open = at(3);
    t.last = at(9);
    return t;
}

class LogWriterTest : public ::testing::Test {
protected:
    // The offsets outlive a single test, so they are cleared on both sides. TearDown also runs
    // after a failed ASSERT, which keeps a shifted clock from reaching the next test.
    void SetUp() override {
        SetTickTestOffset(0);
        SetClockTestOffset(0);
    }
    void TearDown() override {
        SetTickTestOffset(0);
        SetClockTestOffset(0);
    }
    TempDir root;
    std::string Log() const { return root.file("Log"); }
};

}  // namespace

// The first existing file in the order library, program, LOG.INI supplies both values, and later
// files are not consulted for missing keys: the last row gets 2 and 5 although LOG.INI says 9 and
// 9. Sizes outside the accepted range fall back to 5, as with -7 and 1025, while 1024 is still
// taken. Section and key names match in either case.
TEST_F(LogWriterTest, LevelAndSizeFromTheFirstOfThreeFiles) {
    const std::string exe = ExeBaseName();
    struct {
        const char* what;
        const char* libIni;  // Bin/LOG(liblog.so).INI
        const char* exeIni;  // LOG(<program>).INI in the application path
        const char* appIni;  // LOG.INI in the application path
        int level, size;
        const char* used;  // which file the writer names
    } cases[] = {
        {"no file: defaults", nullptr, nullptr, nullptr, 2, 5, "LOG.INI"},
        {"LOG.INI alone", nullptr, nullptr, "[LOG]\nLEVEL=3\nSIZE=6\n", 3, 6, "LOG.INI"},
        {"program's file first", nullptr, "[LOG]\nLEVEL=4\nSIZE=1024\n", "[LOG]\nLEVEL=3\nSIZE=6\n", 4, 1024, "exe"},
        {"library's file before all", "[log]\nlevel=1\nsize=1025\n", "[LOG]\nLEVEL=4\n", "[LOG]\nLEVEL=3\n", 1, 5,
         "lib"},
        {"size 5 stays 5", "[LOG]\nSIZE=5\n", nullptr, nullptr, 2, 5, "lib"},
        {"size below range", nullptr, nullptr, "[LOG]\nLEVEL=0\nSIZE=-7\n", 0, 5, "LOG.INI"},
        {"an existing file without the keys wins", nullptr, "; nothing\n", "[LOG]\nLEVEL=9\nSIZE=9\n", 2, 5, "exe"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps INI files of earlier rows from being found.
        const std::string site = root.file("site" + std::to_string(n++));
        fs::create_directories(site + "/Bin");
        if (c.libIni) WriteBytes(site + "/Bin/LOG(liblog.so).INI", c.libIni);
        if (c.exeIni) WriteBytes(site + "/LOG(" + exe + ").INI", c.exeIni);
        if (c.appIni) WriteBytes(site + "/LOG.INI", c.appIni);
        for (const char* lib : {BASELIB_NARROW, BASELIB_WIDE}) {
            LogCopy copy(lib, site, "liblog.so");
            ASSERT_TRUE(copy.ok()) << dlerror();
            EXPECT_EQ(copy.Level(), c.level) << lib;
            EXPECT_EQ(copy.Size(), c.size) << lib;
            // With no INI file at all the writer still names LOG.INI in the application path, so
            // the first row expects a path that doesn't exist.
            const std::string used = std::string(c.used) == "lib"   ? site + "/Bin/LOG(liblog.so).INI"
                                     : std::string(c.used) == "exe" ? site + "/LOG(" + exe + ").INI"
                                                                    : site + "/LOG.INI";
            EXPECT_EQ(copy.Text("BaseLib_LogIniPath"), used) << lib;
        }
    }
}

TEST_F(LogWriterTest, ChangedLevelIsPickedUpAfterTheReReadInterval) {
    WriteBytes(root.file("LOG.INI"), "[LOG]\r\nLEVEL=3\r\n");
    LogCopy copy(BASELIB_NARROW, root.path(), "liblevel.so");
    ASSERT_TRUE(copy.ok());
    // A line is written when its level is at least the configured one: with LEVEL=3, 2 is dropped
    // and 3 is kept.
    EXPECT_EQ(copy.Log(2, "dropped"), 0);
    EXPECT_EQ(copy.Log(3, "kept"), 1);
    WriteBytes(root.file("LOG.INI"), "[LOG]\r\nLEVEL=1\r\n");
    AddTickTestOffset(30000);
    EXPECT_EQ(copy.Log(2, "still dropped"), 0);
    // Offsets add up, so this call comes 60001 ms after the start plus the test's own run time. At
    // 30000 ms the old level 3 still applied; now LEVEL=1 has been read and level 2 passes.
    AddTickTestOffset(30001);
    EXPECT_EQ(copy.Log(2, "now kept"), 1);
    EXPECT_EQ(copy.Level(), 1);
    const auto files = LogFiles(Log());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Messages(files[0].bytes), (std::vector<std::string>{"kept", "now kept"}));
}

TEST_F(LogWriterTest, FileAboveOneMiBIsClosedAndRenamed) {
    LogCopy copy(BASELIB_NARROW, root.path(), "libroll.so");
    ASSERT_TRUE(copy.ok());
    // 24 prefix + 998 + CR LF = 1024 bytes a line: 1024 lines are exactly 1 MiB.
    const std::string body(998, 'x');
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(copy.Log(5, body), 1);
    // At exactly 1 MiB the file is still open, because only a size above the limit closes it. A
    // non-empty name shows that.
    const std::string first = copy.FileName();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::file_size(first), 0x100000u);
    const NameTimes open = ParseName(first.substr(first.rfind('/') + 1));
    ASSERT_TRUE(open.ok);
    EXPECT_EQ(open.exe, ExeBaseName());
    EXPECT_EQ(open.module, "libroll");
    // While a file is open, its name carries the opening time twice; the second one is replaced
    // when the file is closed.
    EXPECT_EQ(open.open, open.last);

    // The line that goes above 1 MiB is written a day and an hour later.
    AddClockTestOffset((86400 + 3600) * 1000LL);
    ASSERT_EQ(copy.Log(5, "crossing"), 1);
    // The crossing line still goes into the old file, and the size is judged after the write. The
    // file is closed at once, so no current name is left until the next line opens a new file.
    EXPECT_EQ(copy.FileName(), "");
    auto files = LogFiles(Log());
    ASSERT_EQ(files.size(), 1u);
    const NameTimes closed = ParseName(files[0].name);
    ASSERT_TRUE(closed.ok);
    EXPECT_EQ(closed.open, open.open);
    EXPECT_GE(closed.last - closed.open, 86400 + 3600);
    // The jump is 90000 seconds; the two extra seconds allow for run time and for times cut to
    // whole seconds.
    EXPECT_LE(closed.last - closed.open, 86400 + 3600 + 2);
    // 24 for the prefix, 8 for "crossing" and 2 for CR LF make 1048576 + 34 = 1048610 bytes.
    EXPECT_EQ(files[0].bytes.size(), 0x100000u + 24 + 8 + 2);
    EXPECT_EQ(Messages(files[0].bytes).back(), "crossing");

    ASSERT_EQ(copy.Log(5, "next"), 1);
    files = LogFiles(Log());
    ASSERT_EQ(files.size(), 2u);
    const std::string second = copy.FileName();
    const NameTimes fresh = ParseName(second.substr(second.rfind('/') + 1));
    ASSERT_TRUE(fresh.ok);
    EXPECT_GE(fresh.open, closed.last);
    EXPECT_LE(fresh.open, closed.last + 1);
    EXPECT_EQ(Messages(ReadBytes(second)), std::vector<std::string>{"next"});
}

TEST_F(LogWriterTest, OpeningAFileTrimsTheFolderOldestFirst) {
    fs::create_directories(Log() + "/sub");
    WriteBytes(root.file("LOG.INI"), "[LOG]\nSIZE=10\n");
    // Twelve files of 1 MiB; names and ages in different orders.
    const int ageRank[12] = {7, 2, 11, 0, 5, 9, 1, 10, 3, 8, 6, 4};
    for (int i = 0; i < 12; ++i) {
        // The fields are year, month, day of week, day, hour, minute, second and millisecond. The
        // rank becomes the minute, so rank 0 is 08:00 and the oldest. The day of week is ignored
        // in the conversion.
        SYSTEMTIME when{2020, 3, 0, 10, 8, static_cast<WORD>(ageRank[i]), 0, 0};
        // Extensions alternate, so the check also shows that trimming goes by age and not by file
        // type.
        MakeOldFile(Log() + "/old" + std::to_string(i) + (i % 2 ? ".log" : ".txt"), 1048576, when);
    }
    LogCopy copy(BASELIB_NARROW, root.path(), "libcap.so");
    ASSERT_TRUE(copy.ok());
    ASSERT_EQ(copy.Log(5, "opened"), 1);
    // 12 MiB to below 10 MiB: the three oldest (ranks 0, 1, 2) go.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fs::exists(Log() + "/old" + std::to_string(i) + (i % 2 ? ".log" : ".txt")), ageRank[i] > 2) << i;
    // Removing two files would leave 10 MiB, which is not below the limit, so a third has to go.
    // The subfolder is not touched.
    EXPECT_TRUE(fs::is_directory(Log() + "/sub"));
    EXPECT_TRUE(fs::exists(copy.FileName()));
}

TEST_F(LogWriterTest, CleanupSkipsAnotherLibrarysOpenFile) {
    WriteBytes(root.file("LOG.INI"), "[LOG]\nSIZE=6\n");
    LogCopy a(BASELIB_NARROW, root.path(), "liba.so");
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.Log(5, "a1"), 1);
    const std::string aFile = a.FileName();
    // a's open file is the oldest of all.
    SYSTEMTIME ancient{2000, 1, 0, 1, 0, 0, 0, 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&ancient, &ft));
    // Must happen before b opens its file, since that opening starts the trim. By age alone a's
    // file would now be the first to go.
    ASSERT_TRUE(SetFileLastWriteTime(aFile.c_str(), &ft));
    for (int i = 0; i < 8; ++i) {
        SYSTEMTIME when{2020, 3, 0, 10, 8, static_cast<WORD>(i), 0, 0};
        MakeOldFile(Log() + "/old" + std::to_string(i), 1048576, when);
    }
    LogCopy b(BASELIB_NARROW, root.path(), "libb.so");
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b.Log(5, "b1"), 1);
    EXPECT_TRUE(fs::exists(aFile));
    // 8 MiB to below 6: old0, old1 and old2 go, a's file stays.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fs::exists(Log() + "/old" + std::to_string(i)), i > 2) << i;
    // Linux lets a process go on writing to a deleted file, so a result of 1 alone would prove
    // little. Reading both lines back through the path shows that the file is still in the folder.
    ASSERT_EQ(a.Log(5, "a2"), 1);
    EXPECT_EQ(Messages(ReadBytes(aFile)), (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(LogWriterTest, TwoLibrariesWriteSeparateFiles) {
    LogCopy a(BASELIB_NARROW, root.path(), "libfirst.so");
    LogCopy b(BASELIB_WIDE, root.path(), "libsecond.so");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.Log(2, "from first"), 1);
    EXPECT_EQ(b.Log(2, "from second"), 1);
    // No INI file exists here, so the default level 2 applies and level 1 is dropped.
    EXPECT_EQ(a.Log(1, "filtered"), 0);
    EXPECT_EQ(a.Log(2, "first again"), 1);
    // Both libraries are unloaded before the folder is read, so the check covers the files as they
    // are left after the writers have gone.
    a.Unload();
    b.Unload();
    const auto files = LogFiles(Log());
    ASSERT_EQ(files.size(), 2u);
    const NameTimes t0 = ParseName(files[0].name), t1 = ParseName(files[1].name);
    ASSERT_TRUE(t0.ok && t1.ok);
    EXPECT_EQ(t0.module, "libfirst");
    EXPECT_EQ(t1.module, "libsecond");
    EXPECT_EQ(Messages(files[0].bytes), (std::vector<std::string>{"from first", "first again"}));
    EXPECT_EQ(Messages(files[1].bytes), std::vector<std::string>{"from second"});
}

TEST_F(LogWriterTest, WideBuildWritesTheAnsiCodePageAndBothFormatNumbers) {
    LogCopy wide(BASELIB_WIDE, root.path(), "libwide.so");
    LogCopy narrow(BASELIB_NARROW, root.path(), "libnarrow.so");
    ASSERT_TRUE(wide.ok());
    ASSERT_TRUE(narrow.ok());
    ASSERT_EQ(wide.Log(2, "北京 ok"), 1);
    auto numbers = [](const LogCopy& c) { return c.Fn<int (*)(int, int, int64_t)>("BaseLib_LogNumbers"); };
    // 123456789012 doesn't fit 32 bits, so a format that read b as an int would show a different
    // number.
    ASSERT_EQ(numbers(wide)(2, -5, 123456789012LL), 1);
    ASSERT_EQ(numbers(narrow)(2, 7, -1), 1);
    // Narrow text goes out as it is.
    ASSERT_EQ(narrow.Log(2, "北京"), 1);
    // The wide build converts to the ANSI code page, here two bytes for each Chinese character, so
    // the expected text is given as raw bytes.
    EXPECT_EQ(Messages(ReadBytes(wide.FileName())),
              (std::vector<std::string>{"\xB1\xB1\xBE\xA9 ok", "a=-5 b=123456789012 end"}));
    EXPECT_EQ(Messages(ReadBytes(narrow.FileName())), (std::vector<std::string>{"a=7 b=-1 end", "北京"}));
}

// The limit is 10240 - 1 - 24 - 2 = 10213 message bytes: the buffer less terminator, prefix and CR
// LF. The line "after" shows that a cut line still gets its ending and doesn't run into the next
// one.
TEST_F(LogWriterTest, LongLinesAreCutToTheBuffer) {
    LogCopy narrow(BASELIB_NARROW, root.path(), "libn.so");
    LogCopy wide(BASELIB_WIDE, root.path(), "libw.so");
    ASSERT_TRUE(narrow.ok());
    ASSERT_TRUE(wide.ok());
    ASSERT_EQ(narrow.Log(2, std::string(20000, 'y')), 1);
    ASSERT_EQ(narrow.Log(2, "after"), 1);
    std::string han;
    for (int i = 0; i < 20000; ++i) han += "北";
    ASSERT_EQ(wide.Log(2, han), 1);
    ASSERT_EQ(wide.Log(2, "after"), 1);

    const auto n = Messages(ReadBytes(narrow.FileName()));
    ASSERT_EQ(n.size(), 2u);
    // The whole line, CR LF and terminator included, fits 10240 bytes.
    EXPECT_EQ(n[0], std::string(10240 - 1 - 24 - 2, 'y'));
    EXPECT_EQ(n[1], "after");
    const auto w = Messages(ReadBytes(wide.FileName()));
    ASSERT_EQ(w.size(), 2u);
    EXPECT_LE(w[0].size(), 10240u - 1 - 24 - 2);
    // 10213 is odd and each character takes two bytes, so one byte may stay unused. Together with
    // the even-size check below, this leaves 10212 bytes, or 5106 characters.
    EXPECT_GE(w[0].size(), 10240u - 1 - 24 - 2 - 1);
    ASSERT_EQ(w[0].size() % 2, 0u);  // no character split
    for (size_t i = 0; i < w[0].size(); i += 2) ASSERT_EQ(w[0].substr(i, 2), "\xB1\xB1") << i;
    EXPECT_EQ(w[1], "after");
}

// Text and dump are joined by two spaces, and each byte gives two hex digits and a space. Without
// text the two spaces are dropped as well; without data they stay, even though the length says 3.
// When the text fills the line, the dump is left out and the text is kept whole.
TEST_F(LogWriterTest, WriteLogDataLineWithHexDump) {
    LogCopy copy(BASELIB_NARROW, root.path(), "libdata.so");
    ASSERT_TRUE(copy.ok());
    auto data = copy.Fn<int (*)(int, const void*, int, const char*)>("BaseLib_LogData");
    const unsigned char bytes[] = {0x01, 0x02, 0xAB};
    ASSERT_EQ(data(2, bytes, 3, "x"), 1);
    ASSERT_EQ(data(2, bytes, 3, nullptr), 1);
    ASSERT_EQ(data(2, nullptr, 3, "text only"), 1);
    EXPECT_EQ(data(1, bytes, 3, "filtered"), 0);
    // A text that leaves no room for the dump.
    ASSERT_EQ(data(2, bytes, 3, std::string(10200, 't').c_str()), 1);
    const auto m = Messages(ReadBytes(copy.FileName()));
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0], "x  01 02 AB ");
    EXPECT_EQ(m[1], "01 02 AB ");
    EXPECT_EQ(m[2], "text only  ");
    EXPECT_EQ(m[3], std::string(10200, 't') + "  ");
}

TEST_F(LogWriterTest, ModuleNameCanBeReplaced) {
    LogCopy copy(BASELIB_NARROW, root.path(), "libquorlin.so");
    ASSERT_TRUE(copy.ok());
    // Set before the first line is logged, because that line opens the file and fixes the module
    // part of its name.
    copy.Fn<void (*)(const char*)>("BaseLib_SetModuleName")("quorlin");
    ASSERT_EQ(copy.Log(2, "named"), 1);
    const std::string name = copy.FileName();
    EXPECT_EQ(ParseName(name.substr(name.rfind('/') + 1)).module, "quorlin");
}

// LEVEL=0 would let level 5 through, and 8 MiB is above SIZE=6, so an active writer would both
// open a file and trim. A count of exactly 8 after unloading shows that neither happened.
TEST_F(LogWriterTest, DisabledWriterOpensNothingAndCleansNothing) {
    fs::create_directories(Log());
    WriteBytes(root.file("LOG.INI"), "[LOG]\nLEVEL=0\nSIZE=6\n");
    for (int i = 0; i < 8; ++i) {
        SYSTEMTIME when{2020, 3, 0, 10, 8, static_cast<WORD>(i), 0, 0};
        MakeOldFile(Log() + "/old" + std::to_string(i), 1048576, when);
    }
    LogCopy copy(BASELIB_WIDE, root.path(), "libplugin.so");
    ASSERT_TRUE(copy.ok());
    copy.Fn<void (*)()>("BaseLib_LogDisable")();
    EXPECT_EQ(copy.Log(5, "never"), 0);
    copy.Unload();
    EXPECT_EQ(LogFiles(Log()).size(), 8u);
}

// The rows fit size / 3 - 1 entries of three characters: 9 gives 2, 6 gives 1 and 5 gives 0,
// although 5 bytes could hold one entry and its terminator. Length limits the count too, and zero
// or negative lengths give an empty string.
TEST(LogHelpers, FormatHexDumpStaysInsideTheBuffer) {
    const unsigned char data[] = {0x01, 0x02, 0xAB, 0xFF, 0x10, 0x00, 0x7E, 0x80, 0x55};
    struct {
        int size;
        int length;
        const char* expect;  // nullptr: the buffer is left untouched
    } cases[] = {
        {9, 5, "01 02 "},
        {-1, 5, nullptr},
        {0, 5, nullptr},
        {1, 5, ""},
        {5, 5, ""},
        {6, 5, "01 "},
        {40, 9, "01 02 AB FF 10 00 7E 80 55 "},
        {40, 0, ""},
        {40, -4, ""},
    };
    for (const auto& c : cases) {
        char buf[48];
        // The fill character makes a write past the given size, or into a buffer of size 0 or
        // below, visible.
        std::memset(buf, '#', sizeof buf);
        const int n = FormatHexDump(buf, c.size, data, c.length);
        if (!c.expect) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(buf[0], '#') << c.size;
            continue;
        }
        EXPECT_STREQ(buf, c.expect) << c.size << " " << c.length;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expect)));
        // Nothing written at or beyond the size given.
        for (int i = c.size; i < static_cast<int>(sizeof buf); ++i) ASSERT_EQ(buf[i], '#') << c.size;
    }
    char buf[4] = {'#', '#', '#', '#'};
    // Null data returns 0 but still terminates the buffer, unlike a size of 0 or below.
    EXPECT_EQ(FormatHexDump(buf, 4, nullptr, 3), 0);
    EXPECT_EQ(buf[0], 0);
}

TEST(LogHelpers, DebugTraceGoesToTheDebugSinkCut) {
    std::vector<std::string> got;
    // The lambda captures nothing so that it can convert to a plain function pointer; the vector
    // travels through the user argument.
    SetDebugOutputSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                       &got);
    DebugTrace("link %d to %s", 3, "10.0.0.1");
    DebugTrace("%s", std::string(600, 'z').c_str());
    DebugTrace(nullptr);
    // Removed before the checks, so a failing ASSERT can't leave the sink pointing at a destroyed
    // vector. The null format adds no entry, and 600 characters are cut to 510 plus the newline.
    SetDebugOutputSink(nullptr, nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "link 3 to 10.0.0.1\n");
    EXPECT_EQ(got[1], std::string(510, 'z') + "\n");
}
