// The file uploads and the device upgrade against the simulated directory
// and data servers on loopback, through the library's exports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "login/DirLogin.h"
#include "platform/string.h"
#include "platform/time.h"
#include "quorlin_api.h"
#include "tests/Client/Network/vessick/net/links/LinkTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDataServer.h"
#include "tools/sim/SimDirServer.h"
#include "upload/Upload.h"

namespace {

using sim::Bytes;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Fills n bytes from a 32-bit linear congruential generator, so the same n and seed give the same
// bytes in each run. Bits 16 to 23 of the state are used because the low bits of such a generator
// repeat after short cycles.
Bytes Pattern(size_t n, uint32_t seed = 7) {
    Bytes b(n);
    for (auto& v : b) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// The ASSERT macros return from this helper alone, so a failed write is recorded but the calling
// test goes on unless it checks for it.
void WriteFile(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // An empty vector may have a null data pointer, so an empty file is made by the open and close
    // alone.
    if (!b.empty()) {
        ASSERT_EQ(b.size(), std::fwrite(b.data(), 1, b.size(), f));
    }
    std::fclose(f);
}

// Returns what the command prints on standard output, read in pieces of up to 256 bytes until a
// read yields nothing. A pipe that cannot be opened gives an empty string. The text goes through a
// shell, so paths in it have to pass through Quote first.
std::string Run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Inside single quotes the shell treats every character but the single quote as plain. Such a
// quote therefore closes the text, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// md5sum's digest of a file (32 lowercase digits).
std::string Md5Sum(const std::string& path) { return Run("md5sum " + Quote(path)).substr(0, 32); }

// Python's hashlib over bytes written to a file of their own.
std::string PythonMd5(const TempDir& dir, const Bytes& b) {
    // The name is fixed, so each call in the same folder overwrites the bytes of the call before.
    const std::string path = dir.file("collected.bin");
    WriteFile(path, b);
    return Run("python3 -c 'import hashlib,sys; print(hashlib.md5(open(sys.argv[1],\"rb\").read()).hexdigest())' " +
               Quote(path))
        .substr(0, 32);
}

// Copies the text without a terminator and grows the buffer with zeros if it is too short. Fields
// end in a zero only because the buffers handed in are zero beyond the text.
void PutAt(Bytes& b, size_t at, const std::string& text) {
    if (b.size() < at + text.size()) b.resize(at + text.size(), 0);
    std::memcpy(b.data() + at, text.data(), text.size());
}

// Stores the value with its low byte first, whatever the host's byte order: 10000 is 0x2710 and
// becomes 10 27 00 00.
void PutU32At(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 364 content bytes after the block's head (offsets from 40).
Bytes Content() { return Bytes(364, 0); }

// A DevUpgradeFileInfo built by its layout.
Bytes InfoRecord(const std::string& name, uint32_t kind, uint32_t size) {
    // The name has bytes 0 to 31, the kind 32 to 35 and the size 36 to 39. A name must stay below
    // 32 characters to keep its terminating zero, and a longer one would be partly overwritten by
    // the kind.
    Bytes b(40, 0);
    PutAt(b, 0, name);
    PutU32At(b, 32, kind);
    PutU32At(b, 36, size);
    return b;
}

// Holds one directory server and one data server for a test, with the directory answering lookups
// with the data server's port. The library writes to a message log through a raw pointer, so a
// handle has to be closed before the log it was given goes out of scope.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok() && m_data.ok());
        m_data.SetClock([] { return static_cast<uint32_t>(GetTickCount()); });
        // Tests that make a data server of their own replace this script, or the lookup would lead
        // to m_data instead.
        m_dir.SetUdpScript(sim::DataLookupScript({{sim::LookupOutcome::Record, m_data.port(), 0}}));
        ASSERT_EQ(0, QUORLIN_SetUserSvrInfo("127.0.0.1", m_dir.udpPort()));
        // The retry count and the code page live in the library and not in the fixture, so they
        // outlast a test. SetUp gives them known values and TearDown puts them back.
        SetRecntCount(2);
        m_page = GetAnsiCodePage();
        // The block test expects a wide Chinese file name as GBK bytes, which depends on this code
        // page.
        SetAnsiCodePage("CP936");
    }
    void TearDown() override {
        SetAnsiCodePage(m_page.c_str());
        SetRecntCount(2);
        DeleteDirLogin();
    }
    // Progress messages dropped, for the checks on the end.
    static std::vector<Msg> Ends(const std::vector<Msg>& all) {
        // Messages are pairs of a kind and a value. Kind 3 is progress with a percentage, kind 2
        // ends a run well with 0, and kind 1 ends it with the server's result code, so whatever is
        // not kind 3 counts as an end.
        std::vector<Msg> out;
        for (const Msg& m : all)
            if (m.first != 3) out.push_back(m);
        return out;
    }
    static std::vector<Msg> Progress(const std::vector<Msg>& all) {
        std::vector<Msg> out;
        for (const Msg& m : all)
            if (m.first == 3) out.push_back(m);
        return out;
    }
    // A parameter-file upload of path, started and run to its end message.
    void UploadParamFile(const std::string& path, void** h) {
        // The handle is left open for the caller to close. As a failed ASSERT leaves only this
        // helper, callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(h, path.c_str()));
        ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(*h, &m_msgs, &MsgLog::Callback));
        ASSERT_EQ(0, QUORLIN_ULStartUpload(*h));
        ASSERT_TRUE(WaitEnd(m_msgs));
        // Leaves time for a surplus message after the end, so that comparisons of the whole log
        // would show it.
        SleepMs(50);
    }
    bool WaitEnd(MsgLog& log, int ms = 10000) {
        // Polls the log until something other than progress is in it, and returns false once ms
        // milliseconds have passed without that.
        return WaitFor([&] { return !Ends(log.Get()).empty(); }, ms);
    }

    sim::DirServer m_dir;
    sim::DataServer m_data;
    TempDir m_tmp;
    MsgLog m_msgs;
    std::string m_page;
};

// One kind of upload: how its handle is opened and the block the servers should then receive. The
// open function is given the path of the plain file, but rows about names or without file data
// ignore it and use what they captured.
struct BlockRow {
    const char* what;
    std::function<void*(const std::string& path)> open;  // the file's path
    bool fileUpload;                                    // started by ULStartUpload
    Bytes want;                                         // the whole 404-byte block
};

TEST_F(UploadTest, EachClassFillsItsBlock) {
    const Bytes data = Pattern(10000);
    const std::string plain = m_tmp.file("plain.bin");
    WriteFile(plain, data);
    // md5sum puts a backslash before the digest when the file name contains one, which would shift
    // the 32 characters taken. The digest is therefore read from the plainly named file, and the
    // other two hold the same bytes.
    const std::string md5 = Md5Sum(plain);
    // Catches a missing md5sum, whose empty output would otherwise end up in the expected blocks.
    ASSERT_EQ(32u, md5.size());
    const std::string backslashed = m_tmp.file("in\\named.txt");
    WriteFile(backslashed, data);
    const std::string chinese = m_tmp.file("\xE5\x8D\x87\xE7\xBA\xA7.bin");  // 升级.bin
    WriteFile(chinese, data);
    const Bytes info = InfoRecord("PKG-NAME", 1, 10000);
    Bytes hostInfo(232);
    // The values run from 0x40 to 0x71 and are never zero, so a byte the library clears or
    // overwrites with zero differs from the host's.
    for (size_t i = 0; i < hostInfo.size(); ++i) hostInfo[i] = static_cast<uint8_t>(0x40 + i % 50);
    Bytes changed(364);
    // The pattern contains zeros, the first at index 73 (73 * 7 + 1 = 512), so a copy that stopped
    // at a zero as text copies do would not match.
    for (size_t i = 0; i < changed.size(); ++i) changed[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string text300(300, 't');
    const std::string name40(40, 'm');

    // The open functions capture by reference and run in the loop further down. They may use the
    // locals of the test body, but not those of the inner braces, which are gone by then; the
    // expected blocks are copied into the rows.
    std::vector<BlockRow> rows;
    {
        Bytes c = Content();
        std::copy(info.begin(), info.end(), c.begin());
        rows.push_back({"upgrade package", [&](const std::string& p) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_ULOpenDevUpgradeFile(&h, info.data(), p.c_str()));
                            // The ID has 33 characters, and the expected block is built from the
                            // same uncut text.
                            EXPECT_EQ(0, QUORLIN_ULSetDevIDNO(h, "DEV-UP-0123456789-0123456789-0123"));
                            return h;
                        },
                        true, sim::UploadBlock(1, "DEV-UP-0123456789-0123456789-0123", 0, c)});
        rows.push_back({"changed upgrade package", [&](const std::string& p) {
                            void* h = nullptr;
                            const std::u16string w = Utf8ToUtf16(p);
                            EXPECT_EQ(0, QUORLIN_ULOpenDevUpgradeFileW(&h, info.data(), w.c_str()));
                            EXPECT_EQ(0, QUORLIN_ULSetDevIDNO(h, "DEV-9"));
                            // The change replaces all 364 content bytes, the info record given at
                            // the open included, and turns the block's type from 1 to 9.
                            EXPECT_EQ(0, QUORLIN_DUChangeUpgradeFile(h, changed.data()));
                            return h;
                        },
                        true, sim::UploadBlock(9, "DEV-9", 0, changed)});
    }
    {
        Bytes c = Content();
        // The only content of a parameter upload is the file size in its first word.
        PutU32At(c, 0, 10000);
        rows.push_back({"parameter file", [&](const std::string& p) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_ULOpenDevParamFile(&h, p.c_str()));
                            EXPECT_EQ(0, QUORLIN_ULSetDevIDNO(h, "DEV-P"));
                            return h;
                        },
                        true, sim::UploadBlock(3, "DEV-P", 0, c)});
    }
    {
        Bytes c = Content();
        // A Linux file name may contain a backslash, so the file is really called in\named.txt on
        // disk, while the block carries only what follows the backslash.
        PutAt(c, 0, "named.txt");
        PutU32At(c, 128, 10000);
        PutAt(c, 132, md5);
        // The value -2 given to the open call, as a 32-bit two's complement word.
        PutU32At(c, 196, 0xFFFFFFFE);
        rows.push_back({"file to the server, name after the last backslash", [&](const std::string&) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_ULOpenFile2SvrMD5(&h, backslashed.c_str(), -2));
                            return h;
                        },
                        true, sim::UploadBlock(6, "", 0, c)});
        Bytes w = Content();
        PutAt(w, 0, "\xC9\xFD\xBC\xB6.bin");  // the GBK bytes
        PutU32At(w, 128, 10000);
        PutAt(w, 132, md5);
        PutU32At(w, 196, 5);
        rows.push_back({"file to the server, wide Chinese name", [&](const std::string&) {
                            void* h = nullptr;
                            const std::u16string wide = Utf8ToUtf16(chinese);
                            EXPECT_EQ(0, QUORLIN_ULOpenFile2SvrMD5W(&h, wide.c_str(), 5));
                            EXPECT_EQ(0, QUORLIN_ULSetDevIDNO(h, "DEV-W"));
                            return h;
                        },
                        true, sim::UploadBlock(6, "DEV-W", 0, w)});
    }
    {
        Bytes c = Content();
        std::copy(hostInfo.begin(), hostInfo.end(), c.begin());
        // The size and digest replace the host's bytes 64 to 107: four for the size, then 40 for
        // the digest, whose 32 digits are padded with eight zeros. The host's bytes before 64 and
        // from 108 to 231 have to arrive unchanged.
        PutU32At(c, 64, 10000);
        PutAt(c, 68, md5 + std::string(8, '\0'));
        rows.push_back({"file with MD5 information", [&](const std::string& p) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_ULOpenFile2SvrMD5Ex(&h));
                            EXPECT_EQ(0, QUORLIN_ULSetFileInfoMD5Ex(h, p.c_str(), hostInfo.data()));
                            return h;
                        },
                        true, sim::UploadBlock(7, "", 0, c)});
        rows.push_back({"file for an FTP server", [&](const std::string& p) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_ULOpenFile2FtpSvrMD5(&h));
                            const std::u16string w = Utf8ToUtf16(p);
                            EXPECT_EQ(0, QUORLIN_ULSetFileInfoMD5ExW(h, w.c_str(), hostInfo.data()));
                            EXPECT_EQ(0, QUORLIN_ULSetDevIDNO(h, "DEV-F"));
                            return h;
                        },
                        true, sim::UploadBlock(8, "DEV-F", 0, c)});
    }
    {
        Bytes c = Content();
        // The path field is 260 bytes, so 300 characters are cut to 259 and byte 259 stays zero.
        // The info record follows directly at 260.
        PutAt(c, 0, text300.substr(0, 259));
        std::copy(info.begin(), info.end(), c.begin() + 260);
        rows.push_back({"upgrade request", [&](const std::string&) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_DUOpenDevUpgrade(&h, "DEV-U", info.data(), 31, text300.c_str()));
                            return h;
                        },
                        false, sim::UploadBlock(2, "DEV-U", 31, c)});
        Bytes u = Content();
        PutAt(u, 0, "ftp://x/y");
        PutU32At(u, 328, 11);
        // The name field runs from 332 to the end of the content at 364, which is 32 bytes. The 40
        // characters are cut to 31 to leave the terminator.
        PutAt(u, 332, name40.substr(0, 31));
        rows.push_back({"device upload file", [&](const std::string&) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_DUOpenDevUploadFile(&h, "DEV-D", 11, name40.c_str(), 22, "ftp://x/y"));
                            return h;
                        },
                        false, sim::UploadBlock(5, "DEV-D", 22, u)});
        Bytes n = Content();
        // An empty name and a null address both leave their fields zero.
        PutU32At(n, 328, 1);
        rows.push_back({"device upload file without a name", [&](const std::string&) {
                            void* h = nullptr;
                            EXPECT_EQ(0, QUORLIN_DUOpenDevUploadFile(&h, "DEV-E", 1, "", 2, nullptr));
                            return h;
                        },
                        false, sim::UploadBlock(5, "DEV-E", 2, n)});
    }

    // Counts the lookups so far. The directory server is shared by all rows and keeps its
    // requests, while each row gets a new data server, whose first request is always the row's
    // own.
    size_t seen = 0;
    for (const BlockRow& r : rows) {
        SCOPED_TRACE(r.what);
        sim::DataServer server;
        ASSERT_TRUE(server.ok());
        m_dir.SetUdpScript(sim::DataLookupScript({{sim::LookupOutcome::Record, server.port(), 0}}));
        // A file upload ends on the upload result record, while the runs without file data end on
        // the plain result frame.
        server.SetOnEnd({r.fileUpload ? sim::UploadResultFrame(0, "dest", 1) : sim::ResultFrame(0)});
        MsgLog msgs;
        void* h = r.open(plain);
        ASSERT_NE(nullptr, h);
        ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(h, &msgs, &MsgLog::Callback));
        ASSERT_EQ(0, r.fileUpload ? QUORLIN_ULStartUpload(h) : QUORLIN_DUStartDevUpgrade(h));
        ASSERT_TRUE(WaitEnd(msgs));
        // Each start has to make exactly one lookup, or the index used below would point at
        // another row's request.
        ASSERT_EQ(seen + 1, m_dir.UdpRequests().size());
        // The same block travels twice, in the lookup to the directory server and in the send
        // request to the data server, and both copies are compared in full.
        EXPECT_EQ("", sim::CheckDataLookup(m_dir.UdpRequests()[seen], "", r.want));
        ++seen;
        ASSERT_EQ(1u, server.Requests().size());
        EXPECT_EQ("", sim::CheckSendRequest(server.Requests()[0], "", r.want));
        EXPECT_EQ(Ends(msgs.Get()), (std::vector<Msg>{{2, 0}}));
        if (r.fileUpload) {
            EXPECT_TRUE(server.Collected() == data);
            EXPECT_EQ(md5, PythonMd5(m_tmp, server.Collected()));
            EXPECT_EQ(0, QUORLIN_ULStopUpload(h));
        } else {
            // Frames of type 16 carry file data, and these runs have none to send.
            EXPECT_TRUE(server.FramesOfType(16).empty());
            EXPECT_EQ(0, QUORLIN_DUStopDevUgprade(h));
        }
        EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
    }
}

TEST_F(UploadTest, EndToEndWithResultAndFtpInformation) {
    const Bytes data = Pattern(20000, 99);
    const std::string path = m_tmp.file("up.bin");
    WriteFile(path, data);
    // Fields filled to the brim: the host still gets terminated texts.
    const std::string longName(256, 'd');
    // Each text fills its field completely and so arrives without a terminator. The FTP record
    // comes before the upload result because the result ends the run.
    m_data.SetOnEnd({sim::FtpInfoFrame(std::string(32, 'a'), 2121, std::string(32, 'u'), std::string(32, 'p'),
                                       std::string(260, 'q')),
                     sim::UploadResultFrame(0, longName, 4242)});
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_ULOpenFile2FtpSvrMD5(&h));
    ASSERT_EQ(0, QUORLIN_ULSetFileInfoMD5Ex(h, path.c_str(), Bytes(232, 0).data()));
    ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(h, &m_msgs, &MsgLog::Callback));
    ASSERT_EQ(0, QUORLIN_ULStartUpload(h));
    EXPECT_EQ(1, QUORLIN_ULStartUpload(h));  // the file is open
    ASSERT_TRUE(WaitEnd(m_msgs));
    SleepMs(50);
    // Data goes out in pieces of 4096 bytes, and each percentage is taken at the start of a piece
    // and rounded down: 4096 of 20000 is 20.48 and gives 20, 12288 gives 61, 16384 gives 81. The
    // value 100 therefore never appears, and the end message stands for it.
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{3, 0}, {3, 20}, {3, 40}, {3, 61}, {3, 81}, {2, 0}}));
    EXPECT_TRUE(m_data.Collected() == data);
    EXPECT_EQ(1, QUORLIN_ULSetDevIDNO(h, "LATE"));  // the block is the worker's until the stop

    int value = -1;
    char name[256 + 16];
    // The buffers are larger than their fields and filled with X, so a missing terminator or a
    // write past the field becomes visible.
    std::memset(name, 'X', sizeof name);
    ASSERT_EQ(0, QUORLIN_ULGetDestFileName(h, &value, name));
    // The last of the 256 bytes is given up for the terminator, leaving 255 characters.
    EXPECT_EQ(std::string(255, 'd'), std::string(name));
    EXPECT_EQ(0, value);  // the first word of the simulator's record
    int id = 0;
    ASSERT_EQ(0, QUORLIN_ULGetDestFileID(h, &id));
    EXPECT_EQ(4242, id);
    char addr[32 + 8], user[32 + 8], pass[32 + 8], fpath[260 + 8];
    int port = 0;
    std::memset(addr, 'X', sizeof addr);
    std::memset(fpath, 'X', sizeof fpath);
    ASSERT_EQ(0, QUORLIN_ULGetDestFileFtpInfo(h, addr, &port, user, pass, fpath));
    EXPECT_EQ(std::string(31, 'a'), std::string(addr));
    EXPECT_EQ(2121, port);
    EXPECT_EQ(std::string(31, 'u'), std::string(user));
    EXPECT_EQ(std::string(31, 'p'), std::string(pass));
    EXPECT_EQ(std::string(259, 'q'), std::string(fpath));
    // The terminator belongs at index 259, the last byte of the 260-byte field, and index 260 must
    // be untouched.
    EXPECT_EQ('X', fpath[260]);
    // Each output may be null, which skips that value without failing the call.
    EXPECT_EQ(0, QUORLIN_ULGetDestFileFtpInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr));
    // A run that ended by itself still has to be stopped: this first stop succeeds, the second
    // finds nothing to stop, and only after it can the device ID be set again.
    EXPECT_EQ(0, QUORLIN_ULStopUpload(h));
    EXPECT_EQ(1, QUORLIN_ULStopUpload(h));
    EXPECT_EQ(0, QUORLIN_ULSetDevIDNO(h, "AFTER-STOP"));
    EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
}

TEST_F(UploadTest, ShortResultAndFtpFramesAreDropped) {
    const std::string path = m_tmp.file("s.bin");
    WriteFile(path, Pattern(100));
    // The last argument sets the record length. The FTP fields take 32 + 4 + 32 + 32 + 260 = 360
    // bytes, so 359 is one byte short.
    m_data.SetOnEnd({sim::UploadResultFrame(0, "short", 9, 267), sim::FtpInfoFrame("h", 21, "u", "p", "/", 359),
                     sim::ResultFrame(0)});
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(&h, path.c_str()));
    ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(h, &m_msgs, &MsgLog::Callback));
    ASSERT_EQ(0, QUORLIN_ULStartUpload(h));
    // Frame type 14 marks the end of the file data and triggers the server's answers. The pause
    // after it gives the client time to handle all three.
    ASSERT_TRUE(WaitFor([&] { return !m_data.FramesOfType(14).empty(); }));
    SleepMs(150);
    // Neither the short records nor the type-19 frame end a file upload.
    EXPECT_EQ(Ends(m_msgs.Get()), std::vector<Msg>{});
    // The values set beforehand show that the calls write empty results when no record was taken,
    // rather than leave the buffers alone.
    char name[256] = "unset";
    int id = -1;
    char addr[32] = "unset";
    ASSERT_EQ(0, QUORLIN_ULGetDestFileName(h, nullptr, name));
    ASSERT_EQ(0, QUORLIN_ULGetDestFileID(h, &id));
    ASSERT_EQ(0, QUORLIN_ULGetDestFileFtpInfo(h, addr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("", std::string(name));
    EXPECT_EQ(0, id);
    EXPECT_EQ("", std::string(addr));
    // The link must still be open after the dropped frames. A full record with result 17 now ends
    // the run, and the nonzero code comes back as the value of a kind 1 message.
    ASSERT_TRUE(m_data.Send(sim::UploadResultFrame(17, "n", 1)));
    ASSERT_TRUE(WaitEnd(m_msgs));
    SleepMs(50);
    EXPECT_EQ(Ends(m_msgs.Get()), (std::vector<Msg>{{1, 17}}));
    EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
}

TEST_F(UploadTest, ResumesAtTheServersOffset) {
    const Bytes data = Pattern(20000, 3);
    const std::string path = m_tmp.file("r.bin");
    WriteFile(path, data);
    m_data.SetScript([](const sim::Request&, int) {
        sim::SendAnswer a;
        // The server claims to hold the first 8192 bytes already, which is two pieces of 4096.
        a.offset = 8192;
        return a;
    });
    m_data.SetOnEnd({sim::UploadResultFrame(0, "r", 1)});
    void* h = nullptr;
    ASSERT_NO_FATAL_FAILURE(UploadParamFile(path, &h));
    EXPECT_EQ(m_msgs.Get(), (std::vector<Msg>{{3, 40}, {3, 61}, {3, 81}, {2, 0}}));
    const auto frames = m_data.FramesOfType(16);
    // The remaining 11808 bytes make pieces of 4096, 4096 and 3616.
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(8192u, frames[0].offset);
    EXPECT_EQ(0u, frames[0].tag);
    const Bytes got = m_data.Collected();
    ASSERT_EQ(data.size(), got.size());
    // The first 8192 bytes were never sent, so only the part after them can be compared, though
    // the collected size covers the whole file.
    EXPECT_TRUE(std::equal(data.begin() + 8192, data.end(), got.begin() + 8192));
    EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
}

TEST_F(UploadTest, ADropAt8192ResumesThere) {
    const Bytes data = Pattern(40000, 5);
    const std::string path = m_tmp.file("d.bin");
    WriteFile(path, data);
    // The server closes the first connection once it has 8192 bytes. The client has to connect
    // again by itself and go on from the offset the server then reports.
    m_data.DropAfterPayload(8192);
    m_data.SetOnEnd({sim::UploadResultFrame(0, "d", 1)});
    void* h = nullptr;
    ASSERT_NO_FATAL_FAILURE(UploadParamFile(path, &h));
    EXPECT_EQ(2, m_data.Connections());
    EXPECT_TRUE(m_data.Collected() == data);
    // Starts at the largest value, so the check below also fails if the second connection carried
    // no data at all.
    uint32_t first = 0xFFFFFFFF;
    for (const sim::SentFrame& f : m_data.FramesOfType(16))
        if (f.connection == 2) first = std::min(first, f.offset);
    EXPECT_EQ(8192u, first);
    // Progress from 0, again from 8192 (20 %) after the drop, never 100.
    const std::vector<Msg> p = Progress(m_msgs.Get());
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(0, p.front().second);
    // 8192 of 40000 is 20.48, so 20 is reported once on each connection. No other piece rounds to
    // it, as its neighbours give 10 and 30.
    EXPECT_EQ(2, std::count(p.begin(), p.end(), Msg(3, 20)));
    for (const Msg& m : p) EXPECT_LT(m.second, 100);
    EXPECT_EQ(Ends(m_msgs.Get()), (std::vector<Msg>{{2, 0}}));
    EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
}

TEST_F(UploadTest, OffsetsOutsideTheFileSendOnlyTheEnd) {
    const std::string path = m_tmp.file("o.bin");
    WriteFile(path, Pattern(5000));
    // The first offset is one past the 5000-byte file. The other two are negative when read as
    // signed 32-bit numbers, so a signed comparison with the size would take them for valid.
    for (int64_t offset : {int64_t{5001}, int64_t{0x80000000}, int64_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(offset);
        sim::DataServer data;
        ASSERT_TRUE(data.ok());
        m_dir.SetUdpScript(sim::DataLookupScript({{sim::LookupOutcome::Record, data.port(), 0}}));
        data.SetScript([offset](const sim::Request&, int) {
            sim::SendAnswer a;
            a.offset = offset;
            return a;
        });
        data.SetOnEnd({sim::UploadResultFrame(0, "o", 1)});
        MsgLog msgs;
        void* h = nullptr;
        ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(&h, path.c_str()));
        ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(h, &msgs, &MsgLog::Callback));
        ASSERT_EQ(0, QUORLIN_ULStartUpload(h));
        ASSERT_TRUE(WaitEnd(msgs));
        EXPECT_TRUE(data.FramesOfType(16).empty());
        EXPECT_EQ(1u, data.FramesOfType(14).size());
        // With no piece to send there is no progress message either, and the run still ends well.
        EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{2, 0}}));
        EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
    }
}

TEST_F(UploadTest, AStartAfterAStopResumesAtTheServersOffset) {
    const Bytes data = Pattern(12000, 11);
    const std::string path = m_tmp.file("again.bin");
    WriteFile(path, data);
    void* h = nullptr;
    ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(&h, path.c_str()));
    ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(h, &m_msgs, &MsgLog::Callback));
    ASSERT_EQ(0, QUORLIN_ULStartUpload(h));
    // No answer is set for the end yet, so the first run has sent everything and is waiting for a
    // result when it is stopped. A stop by the host must not produce an end message.
    ASSERT_TRUE(WaitFor([&] { return !m_data.FramesOfType(14).empty(); }));
    EXPECT_EQ(0, QUORLIN_ULStopUpload(h));
    EXPECT_EQ(Ends(m_msgs.Get()), std::vector<Msg>{});
    // The server holds the whole file: the second run sends only the end.
    m_data.SetOnEnd({sim::UploadResultFrame(0, "again", 2)});
    ASSERT_EQ(0, QUORLIN_ULStartUpload(h));
    ASSERT_TRUE(WaitEnd(m_msgs));
    SleepMs(50);
    EXPECT_EQ(2, m_data.Connections());
    // Data frames may come only from the first connection. The second run is told an offset equal
    // to the file size and has nothing left to send.
    for (const sim::SentFrame& f : m_data.FramesOfType(16)) EXPECT_EQ(1, f.connection);
    // One end frame for each run, as the second sends its own even without data.
    EXPECT_EQ(2u, m_data.FramesOfType(14).size());
    EXPECT_EQ(Ends(m_msgs.Get()), (std::vector<Msg>{{2, 0}}));
    EXPECT_TRUE(m_data.Collected() == data);
    EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
}

// Makes a file whose path is n characters long (folders of at most 100
// characters), with content.
std::string DeepPath(const std::string& root, size_t n, const Bytes& content) {
    std::string path = root;
    // Adds folders of 100 characters, slash included, while more than 101 are missing, so the last
    // name gets between 1 and 100. From a root of 20 characters and n = 300 the path grows to 120
    // and 220, then gets a slash and 79 letters. The root must be at least two characters shorter
    // than n. Short parts keep each name below the file system's limit for a single name.
    while (path.size() + 1 + 100 < n) {
        path += "/" + std::string(100 - 1, 'f');
        // The result is not read because the folder may exist already: the 600-character path goes
        // through the folders made for the 300-character one.
        mkdir(path.c_str(), 0700);
    }
    path += "/" + std::string(n - path.size() - 1, 'z');
    WriteFile(path, content);
    return path;
}

TEST_F(UploadTest, PathsHeldByTheirFields) {
    const Bytes data = Pattern(3000);
    const std::string p300 = DeepPath(m_tmp.path(), 300, data);
    ASSERT_EQ(300u, p300.size());
    const std::string p600 = DeepPath(m_tmp.path(), 600, data);
    ASSERT_EQ(600u, p600.size());
    struct Row {
        std::string path;
        bool wide;
        bool starts;
    } rows[] = {{p300, true, true}, {p600, true, false}, {p300, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.path.size()) + (r.wide ? " wide" : " narrow"));
        sim::DataServer data2;
        ASSERT_TRUE(data2.ok());
        m_dir.SetUdpScript(sim::DataLookupScript({{sim::LookupOutcome::Record, data2.port(), 0}}));
        data2.SetOnEnd({sim::UploadResultFrame(0, "deep", 3)});
        MsgLog msgs;
        void* h = nullptr;
        const std::u16string w = Utf8ToUtf16(r.path);
        // Opening succeeds even when the path does not fit, and the refusal comes from the start.
        ASSERT_EQ(0, r.wide ? QUORLIN_ULOpenDevParamFileW(&h, w.c_str()) : QUORLIN_ULOpenDevParamFile(&h, r.path.c_str()));
        ASSERT_EQ(0, QUORLIN_ULSetUploadMsgCB(h, &msgs, &MsgLog::Callback));
        if (r.starts) {
            ASSERT_EQ(0, QUORLIN_ULStartUpload(h));
            ASSERT_TRUE(WaitEnd(msgs));
            EXPECT_TRUE(data2.Collected() == data);
        } else {
            EXPECT_EQ(1, QUORLIN_ULStartUpload(h));
            SleepMs(50);
            EXPECT_TRUE(msgs.Get().empty());
            // A refused start has to leave the network alone, so no connection may appear.
            EXPECT_EQ(0, data2.Connections());
        }
        EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
    }
}

// The parameter upload with its block and length readable.
struct ParamPeek : CULDevParamFile {
    using CULDevParamFile::CULDevParamFile;
    uint32_t BlockWord(size_t at) {
        const uint8_t* b = Block();
        // Joins four bytes with the lowest first. The top byte is widened to unsigned before the
        // shift, as shifting it by 24 as an int could run into the sign bit.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    }
};

TEST_F(UploadTest, FilesThatDoNotOpen) {
    const std::string missing = m_tmp.file("missing.bin");
    ParamPeek param(missing.c_str(), nullptr);
    // The block's type is set even though the file is missing. Its size word, at 40 where the
    // content begins, stays 0 while Length() gives 1.
    EXPECT_EQ(3u, param.BlockWord(0));
    EXPECT_EQ(0u, param.BlockWord(40));
    EXPECT_EQ(1u, param.Length());
    param.SetMsgCallBack(&m_msgs, &MsgLog::Callback);
    EXPECT_EQ(1, param.StartUpload());
    EXPECT_EQ(1, param.StopUpload());
    // The MD5 uploads set nothing; a file made later does not start them.
    void* md5 = nullptr;
    void* ex = nullptr;
    void* up = nullptr;
    // The open and set calls return 0 for a missing file, and the failure shows only at the start.
    ASSERT_EQ(0, QUORLIN_ULOpenFile2SvrMD5(&md5, missing.c_str(), 1));
    ASSERT_EQ(0, QUORLIN_ULOpenFile2SvrMD5Ex(&ex));
    ASSERT_EQ(0, QUORLIN_ULSetFileInfoMD5Ex(ex, missing.c_str(), Bytes(232, 1).data()));
    ASSERT_EQ(0, QUORLIN_ULOpenDevUpgradeFile(&up, InfoRecord("x", 1, 0).data(), missing.c_str()));
    // The file exists from here on, but the MD5 uploads took their size and digest before that, so
    // their starts must still fail.
    WriteFile(missing, Pattern(10));
    EXPECT_EQ(1, QUORLIN_ULStartUpload(md5));
    EXPECT_EQ(1, QUORLIN_ULStartUpload(ex));
    // Removed again so that the upgrade upload, which is refused at its start, finds no file at
    // that moment.
    std::remove(missing.c_str());
    EXPECT_EQ(1, QUORLIN_ULStartUpload(up));
    // A folder is not a file to upload.
    void* dir = nullptr;
    ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(&dir, m_tmp.path().c_str()));
    EXPECT_EQ(1, QUORLIN_ULStartUpload(dir));
    SleepMs(50);
    EXPECT_TRUE(m_msgs.Get().empty());
    // The refused starts must not even have asked the directory server.
    EXPECT_TRUE(m_dir.UdpRequests().empty());
    for (void* h : {md5, ex, up, dir}) EXPECT_EQ(0, QUORLIN_ULCloseUpload(h));
}

TEST_F(UploadTest, NoDataLinksEndWithOneMessage) {
    // Both kinds of run are tried with a zero and a nonzero result, where zero maps to {2, 0} and
    // any other code to {1, code}.
    struct Row {
        bool upgrade;
        uint32_t result;
        Msg want;
    } rows[] = {{true, 0, {2, 0}}, {true, 44, {1, 44}}, {false, 0, {2, 0}}, {false, 7, {1, 7}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.upgrade ? "upgrade " : "upload file ") + std::to_string(r.result));
        sim::DataServer data;
        ASSERT_TRUE(data.ok());
        m_dir.SetUdpScript(sim::DataLookupScript({{sim::LookupOutcome::Record, data.port(), 0}}));
        // Progress of 1 out of 4 becomes 25 percent. The upload result is not for these runs and
        // must be passed over, the first plain result ends the run, and the second must not cause
        // another message.
        data.SetOnEnd({sim::ProgressFrame(4, 1), sim::UploadResultFrame(9, "ignored", 1), sim::ResultFrame(r.result),
                       sim::ResultFrame(5)});
        MsgLog msgs;
        void* h = nullptr;
        if (r.upgrade) {
            // A null info record is accepted here, as is a null name in the other branch.
            ASSERT_EQ(0, QUORLIN_DUOpenDevUpgrade(&h, "DEV", nullptr, 0, ""));
            ASSERT_EQ(0, QUORLIN_DUSetDevUpMsgCB(h, &msgs, &MsgLog::Callback));
            ASSERT_EQ(0, QUORLIN_DUStartDevUpgrade(h));
        } else {
            ASSERT_EQ(0, QUORLIN_DUOpenDevUploadFile(&h, "DEV", 0, nullptr, 0, ""));
            ASSERT_EQ(0, QUORLIN_DUSetDevUploadFileMsgCB(h, &msgs, &MsgLog::Callback));
            ASSERT_EQ(0, QUORLIN_DUStartDevUploadFile(h));
        }
        ASSERT_TRUE(WaitEnd(msgs));
        // Gives the second result frame time to arrive, so that the exact comparison below can
        // catch an extra message.
        SleepMs(100);
        EXPECT_EQ(msgs.Get(), (std::vector<Msg>{{3, 25}, r.want}));
        // Not file uploads: the upload calls refuse them.
        EXPECT_EQ(1, QUORLIN_ULStartUpload(h));
        EXPECT_EQ(1, QUORLIN_ULGetDestFileID(h, nullptr));
        EXPECT_EQ(r.upgrade ? 1 : 1, QUORLIN_DUChangeUpgradeFile(h, Bytes(364, 0).data()));  // held by its run
        EXPECT_EQ(0, r.upgrade ? QUORLIN_DUStopDevUgprade(h) : QUORLIN_DUStopDevUploadFile(h));
        // Once stopped, the upgrade accepts a new content, while the device upload file refuses it
        // in either state because it is the wrong kind of handle.
        EXPECT_EQ(r.upgrade ? 0 : 1, QUORLIN_DUChangeUpgradeFile(h, Bytes(364, 0).data()));
        EXPECT_EQ(0, r.upgrade ? QUORLIN_DUCloseDevUpgrade(h) : QUORLIN_DUCloseDevUploadFile(h));
    }
}

TEST(UploadHandles, NullAndForeignHandles) {
    // A real library object that is no upload, so its handle exists but has the wrong type for the
    // calls below.
    struct Probe : CQuorlinObject {};
    void* other = nullptr;
    ASSERT_EQ(0, CheckHandle(&other, new Probe));
    char text[300];
    int v = 0;
    // Null, the all-ones pointer and the foreign object must each be refused with 1 by every call
    // that takes an upload handle.
    for (void* h : {static_cast<void*>(nullptr), reinterpret_cast<void*>(-1), other}) {
        EXPECT_EQ(1, QUORLIN_ULSetFileInfoMD5Ex(h, "x", nullptr));
        EXPECT_EQ(1, QUORLIN_ULSetFileInfoMD5ExW(h, u"x", nullptr));
        EXPECT_EQ(1, QUORLIN_ULSetDevIDNO(h, "x"));
        EXPECT_EQ(1, QUORLIN_ULStartUpload(h));
        EXPECT_EQ(1, QUORLIN_ULStopUpload(h));
        EXPECT_EQ(1, QUORLIN_ULGetDestFileName(h, &v, text));
        EXPECT_EQ(1, QUORLIN_ULGetDestFileID(h, &v));
        EXPECT_EQ(1, QUORLIN_ULGetDestFileFtpInfo(h, text, &v, text, text, text));
        EXPECT_EQ(1, QUORLIN_DUChangeUpgradeFile(h, text));
    }
    // The open calls have nowhere to store a handle when given null, and have to report that with
    // 1.
    EXPECT_EQ(1, QUORLIN_ULOpenDevUpgradeFile(nullptr, nullptr, "x"));
    EXPECT_EQ(1, QUORLIN_ULOpenDevUpgradeFileW(nullptr, nullptr, u"x"));
    EXPECT_EQ(1, QUORLIN_ULOpenDevParamFile(nullptr, "x"));
    EXPECT_EQ(1, QUORLIN_ULOpenDevParamFileW(nullptr, u"x"));
    EXPECT_EQ(1, QUORLIN_ULOpenFile2SvrMD5(nullptr, "x", 0));
    EXPECT_EQ(1, QUORLIN_ULOpenFile2SvrMD5W(nullptr, u"x", 0));
    EXPECT_EQ(1, QUORLIN_ULOpenFile2SvrMD5Ex(nullptr));
    EXPECT_EQ(1, QUORLIN_ULOpenFile2FtpSvrMD5(nullptr));
    EXPECT_EQ(1, QUORLIN_DUOpenDevUpgrade(nullptr, "d", nullptr, 0, ""));
    EXPECT_EQ(1, QUORLIN_DUOpenDevUploadFile(nullptr, "d", 0, "", 0, ""));
    // The MD5 Ex calls take the FTP upload too, and no other.
    void* param = nullptr;
    // The file need not exist, since opening a parameter upload does not fail on a missing one.
    ASSERT_EQ(0, QUORLIN_ULOpenDevParamFile(&param, "none"));
    EXPECT_EQ(1, QUORLIN_ULSetFileInfoMD5Ex(param, "none", nullptr));
    EXPECT_EQ(1, QUORLIN_DUChangeUpgradeFile(param, text));
    EXPECT_EQ(0, QUORLIN_ULCloseUpload(param));
    // The foreign object is released through the library, which has held it since CheckHandle
    // registered it.
    EXPECT_EQ(0, QUORLIN_Close(other));
}

}  // namespace
