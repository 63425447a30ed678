// The record-file download against the simulated directory and storage
// servers over loopback: the request block byte by byte, the local file
// against the served bytes, resume, reconnect, gaps, repeats, the offset
// base, bad pieces, write failures and the messages.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../net/links/LinkTestUtil.h"
#include "../net/links/StorageSimUtil.h"
#include "core/Global.h"
#include "download/IDownFile.h"
#include "support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimRecordDownload.h"
#include "tools/sim/SimStorage.h"

namespace {

// Each test shapes the shared plan, starts CIDownFile, waits in Finish until the link ends, then
// judges the result by the file on disk, the offsets the server was asked for and the logged
// messages. The server works from a pointer to the plan, so changes made after SetUp but before
// Start take effect. Messages are pairs: {3, 0} is completion, {1, 102} a failed write or piece,
// and a first value of 4 a progress report whose second value is a byte count.
const char kSession[] = "DOWN-SESSION-9";
const char kIdno[] = "DEV-8002";

sim::Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    sim::Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(gen());
    return b;
}

sim::Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return sim::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A missing file gives -1, so a wait for a minimum size simply goes on until the file appears.
int64_t SizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

_tagGPSFile Record(uint32_t base, uint32_t length) {
    _tagGPSFile f;
    // GoldenBlock copies raw bytes out of this struct, so fields not set below must be zero rather
    // than stack garbage.
    std::memset(&f, 0, sizeof f);
    std::strcpy(f.szFile, "/mnt/sd/record/ch1-20240105-101010.264");
    std::strcpy(f.szDevIDNO, kIdno);
    f.nOffsetBase = base;
    f.nWord248 = 0x11111111;
    f.nBegTime = 36610;
    f.nEndTime = 37210;
    f.nChn = 2;
    f.nFileLen = length;
    f.nFileType = 1;
    f.nLocation = 4;
    f.nSvrWord = 0xCAFE0324;
    return f;
}

// The request block from the layout table and the record's bytes at their
// own offsets (244, 268, 272, 276, 308 ...), read byte by byte.
sim::Bytes GoldenBlock(const _tagGPSFile& f, uint32_t resume) {
    const auto* r = reinterpret_cast<const uint8_t*>(&f);
    // Starts all zero, so a byte that the client fills without a matching line below makes the
    // comparison fail.
    sim::Bytes b(624, 0);
    auto copy = [&](size_t to, size_t from, size_t n) { std::memcpy(b.data() + to, r + from, n); };
    b[0] = 3;
    std::memcpy(b.data() + 4, kIdno, std::strlen(kIdno));
    std::memcpy(b.data() + 36, f.szFile, std::strlen(f.szFile));
    copy(276, 244, 4);
    copy(292, 268, 4);
    copy(296, 272, 4);
    std::memcpy(b.data() + 300, kIdno, std::strlen(kIdno));
    copy(332, 308, 4);
    copy(336, 312, 4);
    copy(340, 316, 4);
    copy(344, 320, 4);
    copy(348, 324, 4);
    // The resume offset goes out lowest byte first: 98304 is 0x18000, which puts 00 80 01 00 at
    // 356 to 359.
    for (int i = 0; i < 4; ++i) b[356 + i] = static_cast<uint8_t>(resume >> (8 * i));
    return b;
}

class DownFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok() && media.ok());
        NameStorageServer(dir, media);
        CGlobal::GetInstance()->SetSession(kSession);
        CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
        plan.file = RandomBytes(300000, 27);
        media.SetScript(server.Script());
        down = std::make_unique<CIDownFile>(5);
        down->SetMsgCB(&msgs, &MsgLog::Callback);
    }
    void TearDown() override {
        // The downloader goes first because its callback points at msgs and its link at the
        // servers, which are destroyed after it.
        down.reset();
        // The tick offset is not part of the fixture, so a shift left in place would carry over
        // into the next test.
        SetTickTestOffset(0);
    }
    // The length is fixed at the size of plan.file from SetUp; a plan with another file size needs
    // its own Record.
    int Start(const std::string& path) { return down->StartDownFile(Record(plan.base, 300000), path); }
    // Waits until the link ended by itself, then stops.
    void Finish() {
        EXPECT_TRUE(WaitFor([&] { return !down->IsRunning(); }, 20000));
        down->StopDownFile();
    }
    // Messages from index from on.
    int Count(Msg m, size_t from = 0) {
        // Counts over one snapshot, so messages that arrive meanwhile cannot change the size
        // during the loop.
        const std::vector<Msg> all = msgs.Get();
        int n = 0;
        for (size_t i = from; i < all.size(); ++i) n += all[i] == m;
        return n;
    }
    std::vector<Msg> Progress(size_t from = 0) {
        const std::vector<Msg> all = msgs.Get();
        std::vector<Msg> p;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].first == 4) p.push_back(all[i]);
        return p;
    }

    TempDir tmp;
    sim::DirServer dir;
    sim::MediaServer media;
    sim::RecordDownloadPlan plan;
    sim::RecordDownloadServer server{&plan};
    MsgLog msgs;
    std::unique_ptr<CIDownFile> down;
};

}  // namespace

TEST_F(DownFileTest, WholeFileWithProgressAtMostOnceASecond) {
    // The server keeps back the frames from this offset on, which leaves the download running at a
    // known point until the test sends them itself.
    plan.holdAt = 150000;
    const std::string path = tmp.file("whole.264");
    ASSERT_EQ(0, Start(path));
    ASSERT_TRUE(WaitFor([&] { return SizeOf(path) >= 150000; }, 20000));
    EXPECT_EQ(1, Start(path)) << "a start while running";
    ASSERT_TRUE(WaitFor([&] { return Progress().size() == 1; }, 5000));
    const std::vector<Msg> early = Progress();
    // The clock must move before the held frames go out; otherwise they could all fall within the
    // second of the first report and no further progress would come.
    AddTickTestOffset(1500);
    for (const sim::Bytes& f : server.HeldFrames()) ASSERT_TRUE(media.Send(f));
    Finish();

    EXPECT_EQ(plan.file, FileBytes(path));
    EXPECT_EQ(1, Count({3, 0}));
    const std::vector<Msg> p = Progress();
    // The first piece reports at once; one more once the second has passed.
    ASSERT_GE(p.size(), 2u);
    // A third report is allowed for a slow run in which the rest of the file takes more than
    // another real second.
    EXPECT_LE(p.size(), 3u);
    EXPECT_GT(p[1].second, 150000);
    EXPECT_LE(p.back().second, 300000);
    EXPECT_LE(early[0].second, 150000);

    const std::vector<sim::Request> reqs = media.Requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("", sim::CheckDataConnectRequest(reqs[0], kSession, GoldenBlock(Record(0, 300000), 0)));
    const std::vector<sim::Request> lookups = dir.UdpRequests();
    ASSERT_EQ(1u, lookups.size());
    EXPECT_EQ("", sim::CheckLookupRequest(lookups[0], sim::kStorageLookupSub, kSession, 2,
                                          GoldenBlock(Record(0, 300000), 0)));
}

TEST_F(DownFileTest, RestartAsksForTheLocalSize) {
    const std::string path = tmp.file("restart.264");
    {
        std::ofstream out(path, std::ios::binary);
        // The first 1000 bytes are the right ones, so the final comparison holds only if the
        // download continues at 1000 and leaves them alone.
        out.write(reinterpret_cast<const char*>(plan.file.data()), 1000);
    }
    ASSERT_EQ(0, Start(path));
    Finish();
    EXPECT_EQ(std::vector<uint32_t>{1000}, server.Resumes());
    EXPECT_EQ(plan.file, FileBytes(path));
    EXPECT_EQ(1, Count({3, 0}));
}

TEST_F(DownFileTest, ReconnectResumesFromTheFileSize) {
    plan.reconnectAt = 98304;
    const std::string path = tmp.file("reconnect.264");
    ASSERT_EQ(0, Start(path));
    Finish();
    // The first connection asks from 0. By the second one 98304 bytes are on disk, and that size
    // becomes the new offset.
    EXPECT_EQ((std::vector<uint32_t>{0, 98304}), server.Resumes());
    EXPECT_EQ(plan.file, FileBytes(path));
    EXPECT_EQ(1, Count({3, 0}));
}

// Cases whose file ends equal to the served one.
TEST_F(DownFileTest, GapsRepeatsAndTheBaseEndEqual) {
    // The skipped range is half open and empty when both ends are equal; a repeatAt of -1 means no
    // repeat.
    struct Case {
        const char* name;
        uint64_t skipFrom, skipTo;
        int64_t repeatAt;
        uint32_t base;
    };
    const Case cases[] = {
        {"gap of 100", 32768, 32868, -1, 0},
        {"repeat", 0, 0, 32768, 0},
        {"base 5000", 0, 0, -1, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plan.skipFrom = c.skipFrom;
        plan.skipTo = c.skipTo;
        plan.repeatAt = c.repeatAt;
        plan.base = c.base;
        sim::Bytes want = plan.file;
        // Bytes never served must read as zeros: for the gap case 32768 to 32867 are cleared, and
        // for the other cases the empty range changes nothing.
        std::fill(want.begin() + static_cast<long>(c.skipFrom), want.begin() + static_cast<long>(c.skipTo), 0);
        const std::string path = tmp.file(std::string(c.name) + ".264");
        // A new downloader for each case, while the servers and msgs live on. That is why requests
        // and completions are added up after the loop.
        down = std::make_unique<CIDownFile>(5);
        down->SetMsgCB(&msgs, &MsgLog::Callback);
        ASSERT_EQ(0, Start(path));
        Finish();
        EXPECT_EQ(want, FileBytes(path));
        EXPECT_EQ(0, Count({1, 102}));
    }
    EXPECT_EQ(3, Count({3, 0}));
    // The base went out in the block at 276.
    const std::vector<sim::Request> reqs = media.Requests();
    ASSERT_EQ(3u, reqs.size());
    // Index 2 is the last case. Its base 5000 is 0x1388, sent as 88 13 00 00, while the file on
    // disk still starts at its own byte 0.
    EXPECT_EQ("", sim::CheckDataConnectRequest(reqs[2], kSession, GoldenBlock(Record(5000, 300000), 0)));
}

TEST_F(DownFileTest, BadPiecesWriteNothingAndHoldTheEndBack) {
    // A base above zero makes an offset below it possible: 4990 would land at -10 in the local
    // file.
    plan.base = 5000;
    const sim::Bytes junk(10, 0xEE);
    const std::vector<sim::Bytes> bad = {
        sim::DataFrame(4990, 2, junk),                                                      // below the base
        sim::DataFrame(5000 + static_cast<uint32_t>(CIDownFile::kMaxGapBytes) + 1, 2, junk),  // past the cap
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        plan.before = {bad[i]};
        const std::string path = tmp.file("bad" + std::to_string(i) + ".264");
        // The log is shared by both cases, so the checks below look only at messages added after
        // this point.
        const size_t from = msgs.Count();
        down = std::make_unique<CIDownFile>(5);
        down->SetMsgCB(&msgs, &MsgLog::Callback);
        ASSERT_EQ(0, Start(path));
        Finish();
        // The good pieces are still written where they belong.
        EXPECT_EQ(plan.file, FileBytes(path));
        EXPECT_EQ(1, Count({1, 102}, from));
        // The file is complete and equal by now, yet one bad piece is enough to withhold both
        // completion and progress.
        EXPECT_EQ(0, Count({3, 0}, from));
        EXPECT_TRUE(Progress(from).empty());
    }
}

TEST_F(DownFileTest, StopBeforeDataLeavesNoFile) {
    // Holding from 0 means the request is answered with no file data, so the local file stays at
    // zero bytes.
    plan.holdAt = 0;
    const std::string path = tmp.file("empty.264");
    ASSERT_EQ(0, Start(path));
    ASSERT_TRUE(WaitFor([&] { return media.Requests().size() == 1; }, 20000));
    // The file is created at the start, before data comes; the stop then removes it because it is
    // still empty.
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(0, down->StopDownFile());
    EXPECT_FALSE(Exists(path));
}

TEST_F(DownFileTest, UnopenablePathSendsNothing) {
    // The parent directory is missing, so opening the file fails. The checks below show that this
    // happens before any lookup or connection.
    EXPECT_EQ(1, Start(tmp.file("no-such-dir/x.264")));
    EXPECT_FALSE(down->IsRunning());
    EXPECT_TRUE(dir.UdpRequests().empty());
    EXPECT_EQ(0, media.Connections());
}

TEST_F(DownFileTest, WidePathWithChineseCharacters) {
    const std::u16string wide = u"/\u5f55\u50cf\u6587\u4ef6.264";
    // Widens the path one byte at a time, which is right only for an ASCII temp directory.
    std::u16string full(tmp.path().begin(), tmp.path().end());
    full += wide;
    ASSERT_EQ(0, down->StartDownFileW(Record(0, 300000), full.c_str()));
    Finish();
    // The same four characters in UTF-8, the form the name must have on disk: U+5F55, for
    // instance, becomes e5 bd 95.
    EXPECT_EQ(plan.file, FileBytes(tmp.path() + "/\xe5\xbd\x95\xe5\x83\x8f\xe6\x96\x87\xe4\xbb\xb6.264"));
}

TEST_F(DownFileTest, SetServerSendsAnEmptySession) {
    down->SetRealServer("127.0.0.1", dir.udpPort());
    ASSERT_EQ(0, Start(tmp.file("set.264")));
    Finish();
    const std::vector<sim::Request> reqs = media.Requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("", sim::CheckDataConnectRequest(reqs[0], "", GoldenBlock(Record(0, 300000), 0)));
    // The value given to the constructor in SetUp survives the change of server.
    EXPECT_EQ(5, down->OpenValue());
}

// A file-size limit makes the writes fail; run in a child so the limit
// stays there. Exit code bits: 1 no (1, 102) once, 2 a progress after it,
// 4 a completion, 8 setup.
TEST(DownFileLimit, WriteFailureIsReportedOnceAndEndsReports) {
    TempDir tmp;
    const std::string path = tmp.file("limited.264");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ends a hung child by signal after 30 seconds, so the parent's waitpid returns and
        // WIFEXITED reports the failure.
        alarm(30);
        // By default this signal kills the process at the limit. Ignored, it lets the write fail
        // with an error that the downloader can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {50000, 50000};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(8);
        int code = 0;
        {
            // The servers are created after the fork because threads of the parent do not exist in
            // the child. The inner scope destroys them before _exit, which runs no destructors.
            sim::DirServer dir;
            sim::MediaServer media;
            if (!dir.ok() || !media.ok()) _exit(8);
            sim::AddrRecord rec;
            rec.client1 = "127.0.0.1";
            rec.port = media.port();
            dir.SetUdpScript([rec](const sim::Request&) { return sim::LookupAnswer(rec); });
            CGlobal::GetInstance()->SetDirSvr("127.0.0.1", dir.udpPort());
            sim::RecordDownloadPlan plan;
            plan.file = RandomBytes(200000, 3);
            sim::RecordDownloadServer server(&plan);
            media.SetScript(server.Script());
            MsgLog msgs;
            CIDownFile down(0);
            down.SetMsgCB(&msgs, &MsgLog::Callback);
            if (down.StartDownFile(Record(0, 200000), path) != 0) _exit(8);
            WaitFor([&] { return !down.IsRunning(); }, 20000);
            down.StopDownFile();
            const std::vector<Msg> m = msgs.Get();
            int failed = 0;
            bool after = false;
            for (const Msg& x : m) {
                if (x == Msg{1, 102}) ++failed;
                // Order matters here: progress before the failure is fine, but {1, 102} followed
                // by any report with first value 4 sets bit 2.
                if (failed && x.first == 4) after = true;
                if (x == Msg{3, 0}) code |= 4;
            }
            if (failed != 1) code |= 1;
            if (after) code |= 2;
        }
        // Leaving with _exit skips the child's copy of tmp, so the directory is still there when
        // the parent measures the file.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // The write that crosses the limit is cut short, not dropped, so the file ends at exactly
    // 50000 bytes.
    EXPECT_EQ(50000, SizeOf(path));
}
