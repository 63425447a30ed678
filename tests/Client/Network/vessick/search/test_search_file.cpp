// Both record-file searches against the simulated platform over loopback:
// the request blocks and bodies byte by byte, the sub commands as the
// server's own table has them, result delivery and the link's messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../net/links/LinkTestUtil.h"
#include "../net/links/StorageSimUtil.h"
#include "core/Global.h"
#include "core/HandleObject.h"
#include "core/VessickIni.h"
#include "search/ISearchFile.h"
#include "support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"
#include "tools/sim/SimSearch.h"
#include "tools/sim/SimStorage.h"

namespace {

const char kSession[] = "SEARCH-SESSION-5";
const char kIdno[] = "DEV-7001";

// A byte image built from the layout tables, field by field.
struct Image {
    // All bytes start as zero, so whatever a test does not set is checked as well: it must be zero
    // in the request.
    explicit Image(size_t n) : b(n, 0) {}
    // Writes the low byte first, whatever the byte order of the host: 0x1234 gives 34 12 00 00.
    // Offsets must lie inside the image, as nothing here checks them.
    Image& U32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    Image& U16(size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
    Image& U8(size_t at, uint8_t v) {
        b[at] = v;
        return *this;
    }
    // Copies no terminating zero; the zero fill ends the text.
    Image& Text(size_t at, const std::string& s) {
        std::memcpy(b.data() + at, s.data(), s.size());
        return *this;
    }
    // SYSTEMTIME: year, month, day of week 0, day, hour, minute, second, 0.
    Image& Time(size_t at, int y, int mo, int d, int h, int mi, int s) {
        // Eight 16-bit words take 16 bytes, which is why a begin time at 40 is followed by an end
        // time at 56.
        return U16(at, y).U16(at + 2, mo).U16(at + 4, 0).U16(at + 6, d).U16(at + 8, h).U16(at + 10, mi)
            .U16(at + 12, s).U16(at + 14, 0);
    }
    sim::Bytes b;
};

// Collects the files a search delivers. The callback copies the record under the lock and Get
// returns a copy of the list, so a test can look while another thread still delivers.
class Files {
public:
    static void Callback(const _tagGPSFile* f, void* user) {
        auto* self = static_cast<Files*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_files.push_back(*f);
    }
    std::vector<_tagGPSFile> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_files;
    }

private:
    std::mutex m_lock;
    std::vector<_tagGPSFile> m_files;
};

// A recording from 01:00 to 02:00 with a size of 10 MiB. The b247 byte is a parameter because a
// date search tells two records of one name apart by it.
sim::FoundFile Found(const std::string& name, uint8_t b247) {
    sim::FoundFile f;
    f.name = name;
    f.b247 = b247;
    f.year = 19;
    f.month = 5;
    f.day = 7;
    f.begSecond = 3600;
    f.endSecond = 7200;
    f.size = 10485760;
    f.channel = 1;
    return f;
}

// Every byte of the struct, padding included, gets a value counting up from 0xA0 before the fields
// are set. A date search sends the struct as raw memory, so the padding must arrive too. A
// directory search sends single fields, and a stray pattern byte in the zero gaps of its body
// would show.
SearchFileMoreParam MoreParam() {
    SearchFileMoreParam p;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&p);
    for (size_t i = 0; i < sizeof p; ++i) raw[i] = static_cast<uint8_t>(0xA0 + i);
    p.nValueB = 11;
    p.nBegYear = 2020;
    p.nBegMon = 2;
    p.nBegDay = 29;
    // This is 01:01:01, so a lost hour, minute or second shows in a converted time; 86399 below is
    // 23:59:59.
    p.nBegSecond = 3661;
    p.nEndYear = 2020;
    p.nEndMon = 3;
    p.nEndDay = 1;
    p.nEndSecond = 86399;
    p.nValueA = -2;
    p.nValueC = 33;
    p.nWord48 = 0x48484848;
    p.nWord52 = 0x52525252;
    p.nByte56 = 0x56;
    p.nByte57 = 0x57;
    p.nByte58 = 0x58;
    return p;
}

// Owns one search together with the two logs its callbacks write to. search is declared last and
// is therefore destroyed first, while the logs still exist. The callbacks are set before a test
// can start a run, so no early message or file is missed.
struct Search {
    explicit Search(std::unique_ptr<CISearchFile> s) : search(std::move(s)) {
        search->SetMsgCB(&msgs, &MsgLog::Callback);
        search->SetSearchFileCB(&files, &Files::Callback);
    }
    ~Search() {
        if (search) search->Stop();
    }
    // Waits for the message of the run and stops the link.
    Msg Finish() {
        // seen holds the message count after the previous run, so with several runs on one search
        // an old message does not end the wait. A timeout is reported but does not abort: the link
        // is still stopped, and the caller gets the last message, or {0, 0} if there is none.
        EXPECT_TRUE(WaitFor([&] { return msgs.Count() > seen; }, 20000));
        search->Stop();
        std::vector<Msg> m = msgs.Get();
        seen = m.size();
        return m.empty() ? Msg{0, 0} : m.back();
    }
    size_t seen = 0;
    MsgLog msgs;
    Files files;
    std::unique_ptr<CISearchFile> search;
};

// Sets state of the whole process, so each fixture calls it for its own server, and a test can
// call it again to point elsewhere.
void PointLibraryAt(uint16_t port) {
    CGlobal::GetInstance()->SetSession(kSession);
    CGlobal::GetInstance()->SetDirSvr("127.0.0.1", port);
}

// The directory server that names the storage server, and that server.
class DateSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here also skips the test body, which would otherwise wait for servers
        // that did not start.
        ASSERT_TRUE(dir.ok() && media.ok());
        NameStorageServer(dir, media);
        media.SetScript(sim::DateSearchScript({}));
        PointLibraryAt(dir.udpPort());
    }
    // Type 1 is the date search. The code 3 comes back in the request blocks, at offset 54 of the
    // plain one and at 74 of the Ex one.
    std::unique_ptr<Search> Open() { return std::make_unique<Search>(MakeSearchFile(kIdno, 1, 3)); }

    sim::DirServer dir;
    sim::MediaServer media;
};

}  // namespace

TEST_F(DateSearchTest, EachKindSendsItsOwnBlockAndNothingOfTheLast) {
    auto s = Open();
    // MoreEx first, so the plain and Ex blocks after it show the rest zeroed.
    const SearchFileMoreParam p = MoreParam();
    ASSERT_EQ(0, s->search->StartSearchFileMoreEx(p));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    // The last argument, 99 here and 98 in the Ex call, has no place in the expected blocks: a
    // date search does not send it.
    ASSERT_EQ(0, s->search->StartSearchFile(2019, 5, 7, 0x1234, 0x55, 3600, 7200, 99));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    ASSERT_EQ(0, s->search->StartSearchFileEx(2019, 5, 7, 100, 2019, 5, 9, 200, 0x4321, 0x66, 98));
    EXPECT_EQ((Msg{3, 0}), s->Finish());

    // The first word tells the kinds apart: 8 for MoreEx, 2 for plain, 7 for Ex. The device id
    // follows at 4, and from 36 on each kind has its own layout. The plain block has one date and
    // Ex has two, so offset 52 holds 0x1234 in one and the begin second 100 in the other.
    Image more(624);
    more.U32(0, 8).Text(4, kIdno);
    std::memcpy(more.b.data() + 36, &p, sizeof p);
    Image plain(624);
    plain.U32(0, 2).Text(4, kIdno).U32(36, 0x55).U32(40, 2019).U32(44, 5).U32(48, 7).U16(52, 0x1234).U16(54, 3)
        .U32(56, 3600).U32(60, 7200);
    Image ex(624);
    ex.U32(0, 7).Text(4, kIdno).U32(36, 0x66).U32(40, 2019).U32(44, 5).U32(48, 7).U32(52, 100).U32(56, 2019)
        .U32(60, 5).U32(64, 9).U32(68, 200).U16(72, 0x4321).U16(74, 3);

    const std::vector<sim::Request> reqs = media.Requests();
    ASSERT_EQ(3u, reqs.size());
    EXPECT_EQ("", sim::CheckDataConnectRequest(reqs[0], kSession, more.b));
    EXPECT_EQ("", sim::CheckDataConnectRequest(reqs[1], kSession, plain.b));
    EXPECT_EQ("", sim::CheckDataConnectRequest(reqs[2], kSession, ex.b));
    // The lookup carries the same block for storage kind 2.
    const std::vector<sim::Request> lookups = dir.UdpRequests();
    ASSERT_EQ(3u, lookups.size());
    EXPECT_EQ("", sim::CheckLookupRequest(lookups[1], sim::kStorageLookupSub, kSession, 2, plain.b));
}

TEST_F(DateSearchTest, DuplicatesAreDroppedAndTheEndIsReported) {
    DebugLines trace;
    sim::FoundFile other = Found("ch2.264", 1);
    other.idno = "";
    other.year = 0;
    // The key of a date result is its name and its b247 byte, so the second record is dropped and
    // the third, with byte 2 instead of 1, is delivered. Together with the record that has no id
    // and no year, three of the six results come through.
    media.SetScript([&](const sim::Request&) {
        sim::MediaAction a;
        for (const sim::FoundFile& f : {Found("ch1.264", 1), Found("ch1.264", 1), Found("ch1.264", 2), other})
            a.frames.push_back(sim::ResultFrame(1, sim::EncodeFoundFile(f)));
        a.frames.push_back(sim::ResultFrame(8, sim::EncodeFoundFile(Found("kind8.264", 0))));  // not a date result
        a.frames.push_back(sim::ResultFrame(1, sim::Bytes(315, 'x')));                          // too short
        a.frames.push_back(sim::EndFrame());
        return a;
    });
    auto s = Open();
    ASSERT_EQ(0, s->search->StartSearchFile(2021, 11, 30, 0, 0, 0, 86399, 0));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    const std::vector<_tagGPSFile> got = s->files.Get();
    ASSERT_EQ(3u, got.size());
    EXPECT_STREQ("ch1.264", got[0].szFile);
    EXPECT_EQ(1, got[0].nPlayByte230);
    EXPECT_EQ(2, got[1].nPlayByte230);
    EXPECT_EQ(2019u, got[0].nYear);
    EXPECT_EQ(1u, got[0].nLocation);
    EXPECT_EQ(10485760u, got[0].nFileLen);
    EXPECT_STREQ("ch2.264", got[2].szFile);
    EXPECT_STREQ(kIdno, got[2].szDevIDNO);  // empty in the record
    EXPECT_EQ(2021u, got[2].nYear);         // year byte 0: the search's date
    EXPECT_EQ(11u, got[2].nMonth);
    EXPECT_EQ(30u, got[2].nDay);
    // One line for each delivered file; the dropped and refused records leave none.
    EXPECT_EQ(3, trace.CountOf("CIDateSrchFile::CBSearchFile "));
    EXPECT_TRUE(trace.Has("CIDateSrchFile::CBSearchFile 10485760,ch1.264 time:3600,7200"));
    // The end message goes to the callback and is also queued. GetMsg returns 0 and takes it, then
    // 1 because the queue is empty.
    int kind = 0, code = 0;
    EXPECT_EQ(0, s->search->GetMsg(&kind, &code));
    EXPECT_EQ(3, kind);
    EXPECT_EQ(1, s->search->GetMsg(&kind, &code));

    // A new search starts with an empty set of keys.
    ASSERT_EQ(0, s->search->StartSearchFile(2021, 11, 30, 0, 0, 0, 86399, 0));
    s->Finish();
    // The same script runs again and adds its three files to the three of the first run. Had the
    // old keys been kept, the count would stay at 3.
    EXPECT_EQ(6u, s->files.Get().size());
}

TEST_F(DateSearchTest, RecSearchMBSizeGivesKilobytes) {
    TempDir tmp;
    // The ini file is found beside this module path under the same base name; the library file
    // itself is not created.
    SetVessickModuleFile(tmp.file("libvessick.so").c_str());
    FILE* f = std::fopen(tmp.file("libvessick.ini").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("[CONFIG]\nRecSearchMBSize=1\n", f);
    std::fclose(f);
    media.SetScript(sim::DateSearchScript({Found("a.264", 0)}));
    auto s = Open();  // read at construction
    // The module path belongs to the whole process, so it is reset as soon as the search has read
    // its setting.
    SetVessickModuleFile(nullptr);
    ASSERT_EQ(0, s->search->StartSearchFile(2021, 1, 1, 0, 0, 0, 86399, 0));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    ASSERT_EQ(1u, s->files.Get().size());
    EXPECT_EQ(10240u, s->files.Get()[0].nFileLen);
}

TEST_F(DateSearchTest, SetServerIsAskedWithAnEmptySession) {
    PointLibraryAt(1);  // the library's directory server is not asked
    auto s = Open();
    // From here the lookup goes to this server and not to the library's one. The session is then
    // sent empty, both in the lookup and to the storage server it names.
    EXPECT_EQ(0, s->search->SetRealServer("127.0.0.1", dir.udpPort()));
    ASSERT_EQ(0, s->search->StartSearchFile(2021, 1, 1, 0, 0, 0, 86399, 0));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    ASSERT_EQ(1u, dir.UdpRequests().size());
    EXPECT_EQ("", dir.UdpRequests()[0].head.session);
    ASSERT_EQ(1u, media.Requests().size());
    EXPECT_EQ("", media.Requests()[0].head.session);
    EXPECT_EQ(1, s->search->StartSearchAlarmFile(1, "x", 3, 4, 5));  // directory searches only
}

namespace {

// The directory server answering main-4 searches.
class DirSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        dir.SetClock(&LibraryTick);
        // Directory searches talk to the directory server itself over TCP, while date searches
        // only look up a storage server there over UDP.
        PointLibraryAt(dir.tcpPort());
    }
    // Keeps the answering object so that a test can read its mismatch count after the run. Each
    // call replaces it, so a count covers one search object only.
    void Answer(int type) {
        answer.reset(new sim::DirSearchAnswer(type));
        dir.SetTcpScript(answer->Script());
    }
    // Installs the default script, so a test with a script of its own must set it after this call.
    std::unique_ptr<Search> Open(int type, int code) {
        Answer(type);
        return std::make_unique<Search>(MakeSearchFile(kIdno, type, code));
    }

    sim::DirServer dir;
    std::unique_ptr<sim::DirSearchAnswer> answer;
};

}  // namespace

TEST_F(DirSearchTest, SubCommandsAsTheServersTableHasThem) {
    const SearchFileMoreParam p = MoreParam();
    // Two types, three codes and three kinds of start give 18 combinations, each on a new search
    // object. The server keeps its list of requests across them, which is why the count is taken
    // before each run.
    for (int type : {2, 4})
        for (int code : {1, 2, 5})
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(testing::Message() << type << "/" << code << "/" << kind);
                auto s = Open(type, code);
                const size_t before = dir.TcpRequests().size();
                int r = kind == 0   ? s->search->StartSearchFileEx(2020, 1, 1, 0, 2020, 1, 2, 0, 1, 2, 3)
                        : kind == 1 ? s->search->StartSearchFileMoreEx(p)
                                    : s->search->StartSearchAlarmFile(1, "alarm", 3, 4, 5);
                ASSERT_EQ(0, r);
                EXPECT_EQ((Msg{3, 0}), s->Finish());
                EXPECT_EQ(0, answer->Mismatches());
                ASSERT_EQ(before + 1, dir.TcpRequests().size());
                EXPECT_EQ(sim::SearchSubOf(type, code, kind), dir.TcpRequests().back().head.sub);
                EXPECT_EQ(4, dir.TcpRequests().back().head.main);
            }
    auto s = Open(2, 2);
    ASSERT_EQ(0, s->search->StartSearchFileMoreEx(p));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    // A literal number, so the library and the simulator cannot pass by sharing a wrong value. For
    // type 2 with code 2, MoreEx has a sub command of its own, 38, where a plain start uses 9.
    EXPECT_EQ(38, dir.TcpRequests().back().head.sub);
}

TEST_F(DirSearchTest, UnknownLocationCodeFailsAfterTwoAttempts) {
    // Code 3 is not in the sub-command table, so the request goes out with 0xFFFF. The awaited
    // reply is one higher, 0x10000, which does not fit a 16-bit field, so both attempts fail.
    auto s = Open(2, 3);
    const int before = dir.TcpConnections();
    ASSERT_EQ(0, s->search->StartSearchFile(2020, 1, 1, 0, 0, 0, 100, 0));
    EXPECT_EQ((Msg{1, 101}), s->Finish());  // the server's sub 0 is never the awaited reply
    EXPECT_EQ(2, dir.TcpConnections() - before);
    for (const sim::Request& r : dir.TcpRequests()) EXPECT_EQ(0xFFFF, r.head.sub);
    EXPECT_TRUE(s->files.Get().empty());
}

TEST_F(DirSearchTest, BodiesByteForByte) {
    auto s = Open(4, 2);
    s->search->SetCompanyID(0x0C0C);
    s->search->SetSearchLabel(std::string(200, 'L').c_str());  // 127 kept
    s->search->SetSearchParam(77);                              // sent nowhere
    // The call has one date and two seconds of the day: 3661 and 7322 become 01:01:01 and 02:02:02
    // on that date.
    ASSERT_EQ(0, s->search->StartSearchFile(2019, 5, 7, 0x0A, 0x0B, 3661, 7322, 0x0C));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    ASSERT_EQ(0, s->search->StartSearchFileEx(2019, 5, 7, 59, 2019, 5, 8, 86399, -1, 0x0B, 0x0C));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    const SearchFileMoreParam p = MoreParam();
    ASSERT_EQ(0, s->search->StartSearchFileMoreEx(p));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    ASSERT_EQ(0, s->search->StartSearchAlarmFile(0x11, std::string(50, 'T').c_str(), 0x33, 0x44, 0x55));
    EXPECT_EQ((Msg{3, 0}), s->Finish());

    Image plain(280);
    // The two values change places on the way: the fifth argument, 0x0B, goes to 32 and the
    // fourth, 0x0A, to 36.
    plain.Text(0, kIdno).U32(32, 0x0B).U32(36, 0x0A).Time(40, 2019, 5, 7, 1, 1, 1).Time(56, 2019, 5, 7, 2, 2, 2)
        .U32(72, 0x0C).U32(80, 0x0C0C).U8(84, 2).U8(85, 1).Text(88, std::string(127, 'L'));
    Image ex(280);
    // An argument of -1 fills the whole word at 36. The label and the company id belong to the
    // search, so they are sent again without being set again.
    ex.Text(0, kIdno).U32(32, 0x0B).U32(36, 0xFFFFFFFF).Time(40, 2019, 5, 7, 0, 0, 59)
        .Time(56, 2019, 5, 8, 23, 59, 59).U32(72, 0x0C).U32(80, 0x0C0C).U8(84, 2).U8(85, 1)
        .Text(88, std::string(127, 'L'));
    Image more(160);
    // Here the struct is not copied as a block: its fields go one by one to other offsets, -2 as
    // 0xFFFFFFFE at 36. The label is left out, and words of the struct stand at 88 where it would
    // begin.
    more.Text(0, kIdno).U32(32, 11).U32(36, 0xFFFFFFFE).Time(40, 2020, 2, 29, 1, 1, 1)
        .Time(56, 2020, 3, 1, 23, 59, 59).U32(72, 33).U32(80, 0x0C0C).U8(84, 2).U32(88, 0x48484848)
        .U32(92, 0x52525252).U8(96, 0x56).U8(97, 0x57).U8(98, 0x58);
    Image alarm(220);
    // The alarm body carries neither times nor label, and its text of 50 letters is cut to 35.
    alarm.Text(0, kIdno).U32(80, 0x0C0C).U8(84, 2).U32(88, 0x11).U32(92, 0x33).U32(96, 0x44).U32(100, 0x55)
        .Text(104, std::string(35, 'T'));

    const std::vector<sim::Request> reqs = dir.TcpRequests();
    ASSERT_EQ(4u, reqs.size());
    const sim::Bytes* want[] = {&plain.b, &ex.b, &more.b, &alarm.b};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*want[i], reqs[i].body);
        // The header takes 48 bytes, so a body of 280 gives a total of 328.
        EXPECT_EQ(48 + want[i]->size(), reqs[i].head.total);
        EXPECT_EQ(kSession, reqs[i].head.session);
    }
    EXPECT_EQ(5, reqs[0].head.sub);
    EXPECT_EQ(5, reqs[2].head.sub);
    EXPECT_EQ(44, reqs[3].head.sub);
}

TEST_F(DirSearchTest, ResultsOfBothLengthsAndKinds) {
    auto s = Open(2, 1);
    sim::FoundFile longer = Found("long.264", 9);
    longer.withExtra = true;
    longer.extra = "on server 3";
    longer.year = 60;
    longer.w240 = 4096;
    sim::FoundFile shorter = Found("short.264", 9);
    shorter.idno = "OTHER-DEV";
    // A directory search takes results of kind 8 and kind 2, so the first two frames are delivered
    // and the next two are passed over without ending the search.
    dir.SetTcpScript([&](const sim::Request& r) {
        sim::TcpAction a;
        a.bytes = sim::QueryReply(r, 0,
                                  {sim::ResultFrame(8, sim::EncodeFoundFile(longer)),
                                   sim::ResultFrame(2, sim::EncodeFoundFile(shorter)),
                                   sim::ResultFrame(1, sim::EncodeFoundFile(shorter)),  // not a directory result
                                   sim::ResultFrame(8, sim::Bytes(300, 'y')),           // too short
                                   sim::EndFrame()});
        return a;
    });
    ASSERT_EQ(0, s->search->StartSearchFile(2020, 1, 1, 0, 0, 0, 100, 0));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    const std::vector<_tagGPSFile> got = s->files.Get();
    ASSERT_EQ(2u, got.size());
    EXPECT_STREQ("long.264", got[0].szFile);
    EXPECT_EQ(1, got[0].bHasExtra);
    EXPECT_STREQ("on server 3", got[0].szExtra);
    EXPECT_EQ(2060u, got[0].nYear);
    EXPECT_EQ(4096u, got[0].nOffsetBase);
    EXPECT_STREQ(kIdno, got[0].szDevIDNO);
    // The short record comes second, so extra text left over from the long one would show here.
    EXPECT_EQ(0, got[1].bHasExtra);
    EXPECT_EQ(0, got[1].szExtra[0]);
    EXPECT_STREQ("OTHER-DEV", got[1].szDevIDNO);
    EXPECT_EQ(2019u, got[1].nYear);
}

TEST_F(DirSearchTest, SetServerAsksForTheQueryServerWithAnEmptySession) {
    PointLibraryAt(1);
    auto s = Open(4, 1);
    // The lookup answers with the TCP port of the same simulator, so both steps, lookup and query,
    // can be checked on dir.
    sim::AddrRecord rec;
    rec.client1 = "127.0.0.1";
    rec.port = dir.tcpPort();
    dir.SetUdpScript([rec](const sim::Request&) { return sim::LookupAnswer(rec); });
    EXPECT_EQ(0, s->search->SetRealServer("127.0.0.1", dir.udpPort()));
    ASSERT_EQ(0, s->search->StartSearchFile(2020, 1, 1, 0, 0, 0, 100, 0));
    EXPECT_EQ((Msg{3, 0}), s->Finish());
    ASSERT_EQ(1u, dir.UdpRequests().size());
    // Unlike the storage lookup of a date search, the block is all zeros: the values of the search
    // travel only in the TCP query.
    EXPECT_EQ("", sim::CheckLookupRequest(dir.UdpRequests()[0], sim::kQueryLookupSub, "", 4,
                                          sim::Bytes(sim::kRequestBlockBytes, 0)));
    ASSERT_EQ(1u, dir.TcpRequests().size());
    EXPECT_EQ("", dir.TcpRequests()[0].head.session);
    EXPECT_EQ(16, dir.TcpRequests()[0].head.sub);
}

TEST_F(DirSearchTest, StartWhileRunningIsRefused) {
    auto s = Open(2, 1);
    // A server that stays silent keeps the first run open for the second start and for Stop.
    dir.SetTcpScript([](const sim::Request&) {
        sim::TcpAction a;
        a.kind = sim::TcpAction::Silent;
        return a;
    });
    ASSERT_EQ(0, s->search->StartSearchFile(2020, 1, 1, 0, 0, 0, 100, 0));
    EXPECT_EQ(1, s->search->StartSearchFile(2020, 1, 1, 0, 0, 0, 100, 0));
    // Stop returns 1 when it ended a run and 0 when there was none. Ending a run this way delivers
    // no message.
    EXPECT_EQ(1, s->search->Stop());
    EXPECT_EQ(0, s->search->Stop());
    EXPECT_TRUE(s->msgs.Get().empty());
}

TEST(SearchHandles, CloseDestroysThroughTheRootAndKillsTheHandle) {
    // The handle table takes over the object, so closing the handle is what destroys it.
    void* h = AddHandleObject(MakeSearchFile(kIdno, 2, 1));
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(FindHandleAs<CISearchFile>(h));
    // The lookup goes by the real class of the object. Type 2 made a directory search, so asking
    // for a date search finds nothing although the handle is valid.
    EXPECT_TRUE(FindHandleAs<CIDirSrchFile>(h));
    EXPECT_FALSE(FindHandleAs<CIDateSrchFile>(h));
    EXPECT_EQ(0, CloseHandleObject(h));
    EXPECT_EQ(1, CloseHandleObject(h));
    EXPECT_FALSE(FindHandleAs<CSharedCloseObject>(h));
    EXPECT_EQ(1, CloseHandleObject(nullptr));
    EXPECT_EQ(1, CloseHandleObject(reinterpret_cast<void*>(-1)));
    // Ids are not reused.
    void* h2 = AddHandleObject(MakeSearchFile(kIdno, 1, 1));
    // An old handle therefore cannot reach an object that was added later.
    EXPECT_NE(h, h2);
    EXPECT_EQ(0, CloseHandleObject(h2));
    EXPECT_EQ(MakeSearchFile(kIdno, 3, 1), nullptr);
}
