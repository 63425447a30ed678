// libzephtal_common.so as the host loads it, with the "L<n>" language file,
// brenlow's marker store and a region database: the area text, the marker
// and area rows, the driver identity and the driver card, and area texts
// made while another thread replaces the markers.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../AlarmPluginFixture.h"
#include "../PluginFleet.h"
#include "../PluginHarness.h"
#include "../../../brenlow/model/map/region_tables.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "Client/brenlow/model/map/MyMapInfomation.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

namespace {
// Marker ids, small enough for the 16-bit info field as well as the 32-bit parameters.
constexpr int kLine = 501, kPoint = 502;
// A region's area id is 100000 minus its district id. 99000 does not fit the 16-bit info field, so
// the rows that carry the area there use 30000, which leads to district 70000.
constexpr int kRegionArea = 99000, kShortRegionArea = 30000;  // 100000 - districts 1000 and 70000

// Turns the library's string into one that gtest can compare by content.
std::u16string S(const CString& s) { return std::u16string(s.GetString()); }
// Expected speeds go through brenlow's own formatter, so the rows do not fix its number format or
// unit text.
std::u16string Speed(double v) { return S(FormatSpeedToString(static_cast<float>(v))); }
std::u16string TypeText(int type) { return S(CVMgrMyMapInfomation::GetInstance()->GetMarkerTypeFromTypeID(type)); }

_tagGPSMapMarker Head(int id, int type, const char* name) {
    // Clearing the whole record and copying at most one byte less than the field leaves the name
    // terminated.
    _tagGPSMapMarker m;
    std::memset(&m, 0, sizeof m);
    m.SetId(id);
    m.SetType(type);
    std::strncpy(m.Name, name, sizeof m.Name - 1);
    return m;
}

// The rows below fill this by position, so the order of the fields is part of every case: type,
// info, four parameters, two texts, speed word, flag. Reordering fields of like type would still
// compile and shift the values.
struct Alarm {
    int16_t r = 0, info = 0;
    int32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    const char* text1 = "";
    const char* text2 = "";
    uint32_t speedWord = 0;
    uint8_t areaFlag = 0;
};

_tagGPSAlarmInfo Record(const Alarm& c) {
    _tagGPSAlarmInfo a{};
    a.SetAlarmType(c.r);
    a.SetInfo(c.info);
    // Parameters count from 0 here and in the case names, so P0 is the third value of a row.
    const int32_t p[] = {c.p0, c.p1, c.p2, c.p3};
    for (int k = 0; k < 4; ++k) a.SetParam(k, p[k]);
    a.SetText1(c.text1);
    a.SetText2(c.text2);
    a.Gps.SetSpeedFuelWord(c.speedWord);
    a.AreaFlag = c.areaFlag;
    return a;
}

struct Case {
    const char* what;
    Alarm alarm;
    std::u16string detail;
};

// "app.db" beside the executable, where brenlow looks for it; each test
// process writes its own copy and renames it into place.
void InstallRegions() {
    const std::string folder = Utf16ToUtf8(CMgrConfig::GetInstance()->GetAppPath().View());
    // The process id keeps test programs that run at the same time from writing one temporary
    // file.
    const std::string tmp = folder + "app.db." + std::to_string(getpid());
    // A file left by an earlier process with the same id would otherwise be opened with its old
    // contents.
    std::remove(tmp.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tmp.c_str(), &db), SQLITE_OK);
    // The tables come first, then the rows from the top down: city 5 names province 100001, and
    // both districts name city 5.
    const std::string sql = std::string(kRegionTables) +
                            "INSERT INTO AdminRegion_Province VALUES (100001, '省一', '省一', '省一');"
                            "INSERT INTO AdminRegion_City VALUES (5, '市五', '市五', '市五', 100001);"
                            "INSERT INTO AdminRegion_District VALUES "
                            "(1000, '区一千', '区一千', '区一千', 'a', 'b', 'c', 5),"
                            "(70000, '区七万', '区七万', '区七万', 'a', 'b', 'c', 5);";
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // Freed after the message above has used it; a null pointer is allowed.
    sqlite3_free(err);
    sqlite3_close(db);
    // Closing first and renaming within one folder means another process finds either the previous
    // database or this complete one, not a half-written file.
    ASSERT_EQ(std::rename(tmp.c_str(), (folder + "app.db").c_str()), 0);
    std::filesystem::create_directories(Utf16ToUtf8(CMgrConfig::GetInstance()->GetUserAppDataPath().View()));
    CLocalDatabaseMgr::GetInstance()->InitLocalDatabase(1);
}

// Runs alarm records through the loaded plug-in and compares the detail text it writes. The
// markers, the regions and brenlow's texts live in process-wide instances, while the plug-in's
// "L<n>" texts come from the harness folder. A plug-in text can therefore be told from a brenlow
// text by its first letter, L or B.
class AreaDetails : public AlarmPluginFixture {
protected:
    void SetUp() override {
        AlarmPluginFixture::SetUp();
        // All three settings are on, and the server mode is the default for vehicles and people.
        Conditions(1, 1, 1);
        // brenlow's own texts: the marker type names and the speed unit.
        BrenlowTexts({{u"69109", u"B69109"}, {u"69110", u"B69110"}, {u"84124", u"B84124"}, {u"84125", u"B84125"}});
        InstallRegions();
        CVMgrMyMapInfomation* store = CVMgrMyMapInfomation::GetInstance();
        // The marker names in this source are UTF-8, so the store is told so before they are
        // added.
        store->SetFormatUtf8(1);
        store->AddMapMarker(Head(kLine, 4, "线路一"));
        store->AddMapMarker(Head(kPoint, 1, "点二"));
        // No language files are passed, because the whole file is written below, before the
        // library is opened and set up.
        h.reset(new PluginHarness(ZEPHTAL_COMMON_SO, {}));
        std::map<int, std::string> extra;
        // These ids lie outside the ranges WriteIdLanguage fills; 84241, for example, is just past
        // the last one, 84240. Rows that expect them need these entries.
        for (int id : {10005, 10006, 32100, 32101, 84241, 84242, 84243, 84244}) extra[id] = "L" + std::to_string(id);
        WriteIdLanguage(h->LanguagePath("english"), extra);
        ASSERT_TRUE(h->Open());
        int r[3];
        h->SetUp(u"english", r);
        // The third result is that of PA_Initialize.
        ASSERT_EQ(r[2], 0);
        // The pointer leads into the loaded library and is valid until h is reset.
        format = h->Fn<PFN_PA_FormatAlarmString>("PA_FormatAlarmString");
    }
    void TearDown() override {
        // The plug-in is unloaded before the stores and settings it works with are put back. The
        // markers must go because the store outlives the test.
        h.reset();
        CVMgrMyMapInfomation::GetInstance()->DeleteAllMarker();
        AlarmPluginFixture::TearDown();
    }
    std::u16string Detail(const _tagGPSAlarmInfo& a) {
        AlarmNameOut name{};
        // The '#' filling means an expected empty detail passes only when the call itself has
        // ended the text at the start.
        std::vector<WCHAR> buf(1024, u'#');
        EXPECT_EQ(format(&a, 0, &name, buf.data(), static_cast<int>(buf.size())), 0);
        return std::u16string(buf.data());
    }
    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Detail(Record(c.alarm)), c.detail);
        }
    }
    std::unique_ptr<PluginHarness> h;
    PFN_PA_FormatAlarmString format = nullptr;
};

// TEXT1 is used as the name unless it is empty or bit 0 of the flag is set; then P1 is looked up
// as a marker or a region. The flag 0xFE has bit 0 clear, so the name stays. An id that is
// neither, such as 77, is printed as a number. In row 308, P2 0 or 1 adds 84139 or 84140, and P2 2
// empties the whole text.
TEST_F(AreaDetails, AreaText) {
    // Without this check, missing texts could go unnoticed, since the expected strings ask the
    // same function.
    ASSERT_EQ(TypeText(10), u"B84124");  // brenlow's texts are in
    // Type 4 takes label 84153, where points and regions take 84152.
    const std::u16string line = u"L84153(线路一),L84120(" + TypeText(4) + u")";
    const std::u16string point = u"L84152(点二),L84120(" + TypeText(1) + u")";
    // A region has its own type text, 84155, which row 308 keeps although it puts 84156 in place
    // of the marker types.
    const std::u16string region = u"L84152(区一千),L84120(L84155)";
    // Row 333 is the area text of (TEXT1, P1, P0); 308 adds label 84156.
    Run({
        {"no name: a line marker", {333, 0, 0, kLine}, line},
        {"id flag over a name: a point marker", {333, 0, 2, kPoint, 0, 0, "名字", "", 0, 1}, point},
        {"no name: a region", {333, 0, 0, kRegionArea}, region},
        {"id flag: a region", {333, 0, 0, kRegionArea, 0, 0, "名字", "", 0, 1}, region},
        {"no name: neither", {333, 0, 0, 77}, u"L84121(77),L84120(L84123)"},
        {"other flag bits leave the name", {333, 0, 2, kLine, 0, 0, "名字", "", 0, 0xFE},
         u"L84152(名字),L84120(" + TypeText(2) + u")"},
        {"a name of kind 1: the type text of 10", {333, 0, 1, kLine, 0, 0, "中文名"}, u"L84152(中文名),L84120(B84124)"},
        {"a name of kind 4", {333, 0, 4, 0, 0, 0, "中文名"}, u"L84153(中文名),L84120(B69110)"},
        {"a name of kind 0: no type text", {333, 0, 0, 0, 0, 0, "中文名"}, u"L84152(中文名),L84120()"},
        {"label: line marker", {308, 0, 0, kLine, 0}, u"L84153(线路一),L84120(L84156), L84139"},
        {"label: point marker", {308, 0, 0, kPoint, 1}, u"L84152(点二),L84120(L84156), L84140"},
        {"label: region keeps 84155", {308, 0, 0, kRegionArea, 0}, region + u", L84139"},
        {"label: a name of kind 4", {308, 0, 4, 0, 1, 0, "中文名"}, u"L84153(中文名),L84120(L84156), L84140"},
        {"label: P2 2", {308, 0, 4, 0, 2, 0, "中文名"}, u""},
    });
}

// The area id moves between rows: P0 in 27 to 34, P1 in 300 to 333, and info in 232 to 234, where
// TEXT1 is not used. For an unknown id, 33 gives nothing while 32 still prints its label and
// speeds.
TEST_F(AreaDetails, MarkerAndAreaRows) {
    const std::u16string line = u"L84153(线路一),L84120(" + TypeText(4) + u")";
    // Rows 29 and 32 work in tenths: 800 is 80 and 455 is 45.5. The speed word 0xC000 | 605 counts
    // as 60.5, so its top two bits are not part of the speed. Rows 221, 300 and 310 take P2 as
    // whole km/h and cut the tenths from the speed word: 655 prints 65.
    Run({
        {"27: marker name", {27, 0, kLine}, u"L31052线路一"},
        {"28: a region name through the marker name", {28, 0, kRegionArea}, u"L31052区一千"},
        {"33: no name", {33, 0, 4242}, u""},
        {"34", {34, 0, kPoint}, u"L31052点二"},
        {"29: three speeds", {29, 0, kLine, 800, 455, 0, "", "", 0xC000u | 605},
         u"L31052线路一 L31110:" + Speed(60.5) + u", L31111:" + Speed(80) + u", L31112:" + Speed(45.5)},
        {"32: no name", {32, 0, 4242, 0, 0}, u"L31052 L31110:" + Speed(0) + u", L31111:" + Speed(0) + u", L31112:" + Speed(0)},
        {"221: speed pair behind the area text", {221, 0, 2, 7, 80, 0, "区", "", 655},
         u"L84152(区),L84120(" + TypeText(2) + u"), L32101(80km/h), L32100(65km/h)"},
        {"300", {300, 0, 0, kLine, 60, 0, "", "", 601}, line + u", L32101(60km/h), L32100(60km/h)"},
        {"310", {310, 0, 0, 77, 60}, u"L84121(77),L84120(L84123), L32101(60km/h), L32100(0km/h)"},
        {"232: I is the area", {232, kLine, 4, 0, 0, 0, "名字"}, line},
        {"233: I a region", {233, kShortRegionArea}, u"L84152(区七万),L84120(L84155)"},
        {"234: I sign-extended, neither", {234, -12345}, u"L84121(-12345),L84120(L84123)"},
        {"302: P2 0", {302, 0, 0, kLine, 0}, line + u", L84130(L84131)"},
        {"302: P2 1", {302, 0, 0, kLine, 1}, line + u", L84130(L84132)"},
        {"303: P2 2", {303, 0, 0, kLine, 2}, u""},
        {"333", {333, 0, 0, kPoint}, u"L84152(点二),L84120(" + TypeText(1) + u")"},
    });
}

// P0 selects the form. With 6 and P1 2, P3 picks the prefix (1 or 2, otherwise none) and P2 the
// reason: 1, 3 and 4 have texts of their own, 9 gets the general one, and 0 goes on to the driver
// items. With P0 1, info picks the prefix and empty items are skipped. With P0 0, all five items
// are printed, empty or not.
TEST_F(AreaDetails, DriverIdentity) {
    // Items are not printed in their TEXT1 order: "n;l;q;c;x" comes out as n, q, l, c, x, and a
    // sixth item is dropped. The number that starts TEXT2 sets the closing result: none or 1 gives
    // 10005, while 0 or a non-number gives 10006. Its second item goes in brackets after the first
    // driver item, even when that item is empty.
    Run({
        {"6/2, P3 1, reason 3", {116, 0, 6, 2, 3, 1, "n;l"}, u"L84219;L84243"},
        {"6/2, P3 1, other reason", {116, 0, 6, 2, 9, 1}, u"L84219;L84240"},
        {"6/2, P3 2, reason 1", {116, 0, 6, 2, 1, 2}, u"L84220;L84241"},
        {"6/2, P3 3: no prefix", {116, 0, 6, 2, 4, 3}, u"L84244"},
        {"6/2, P3 2, every item empty: short form", {116, 0, 6, 2, 0, 2}, u"L84220;L84231:L10005"},
        {"6/2, P3 2, item 3: full form", {116, 0, 6, 2, 0, 2, ";;q"},
         u"L84220;L84209:,L84210:q,L84212:,L84211:,L84232:,L84231:L10005"},
        {"6/2, P3 2, only item 5 stays short", {116, 0, 6, 2, 0, 2, ";;;;x", "0"}, u"L84220;L84231:L10006"},
        {"list form, I 1, empty items skipped", {116, 1, 1, 0, 0, 0, "n;;q;;x"}, u"L84219,L84209:n,L84210:q,L84232:x"},
        {"list form, I 0", {116, 0, 1, 0, 0, 0, "n;l"}, u"L84220,L84209:n,L84212:l"},
        {"list form, no items", {116, 0, 1}, u"L84220"},
        {"full form, no prefix", {116, 0, 0, 0, 0, 0, "n;l;q;c;x"},
         u"L84209:n,L84210:q,L84212:l,L84211:c,L84232:x,L84231:L10005"},
        {"TEXT2 0;x", {116, 0, 0, 0, 0, 0, "n;l;q;c;x", "0;x"},
         u"L84209:n(x),L84210:q,L84212:l,L84211:c,L84232:x,L84231:L10006"},
        {"TEXT2 with no item 2", {116, 0, 0, 0, 0, 0, "n", "1"},
         u"L84209:n,L84210:,L84212:,L84211:,L84232:,L84231:L10005"},
        {"TEXT2 0; empty item 2", {116, 0, 0, 0, 0, 0, "n", "0;"},
         u"L84209:n,L84210:,L84212:,L84211:,L84232:,L84231:L10006"},
        {"TEXT2 x: not a number", {116, 0, 0, 0, 0, 0, "n", "x;y"},
         u"L84209:n(y),L84210:,L84212:,L84211:,L84232:,L84231:L10006"},
        {"item 2 of TEXT2 on an empty item 1", {116, 1, 1, 0, 0, 0, "", "2;y"}, u"L84219,L84209:(y)"},
        {"TEXT1 ending with ;", {116, 0, 0, 0, 0, 0, "n;l;q;c;"},
         u"L84209:n,L84210:q,L84212:l,L84211:c,L84232:,L84231:L10005"},
        {"more than five items", {116, 1, 1, 0, 0, 0, "a;b;c;d;e;f"},
         u"L84219,L84209:a,L84210:c,L84212:b,L84211:d,L84232:e"},
    });
}

// The items appear only when TEXT1 has at least four, and the third is not printed. A closing
// semicolon does not count as a further item, so "a;b;c;" still has three.
TEST_F(AreaDetails, DriverCard) {
    // The comma belongs to the item before it: an empty second item takes its comma away, while an
    // empty fourth leaves the one after the second.
    Run({
        {"I 1, four items", {443, 1, 0, 0, 0, 0, "a;b;c;d"}, u"L84225 L84222:a,L84223:b,L84224:d"},
        {"I 2, item 2 empty", {443, 2, 0, 0, 0, 0, "a;;c;d"}, u"L84226 L84222:a,L84224:d"},
        {"I 5: no lead", {443, 5, 0, 0, 0, 0, "a;b;c;d;"}, u"L84222:a,L84223:b,L84224:d"},
        {"I 1, three items: lead only", {443, 1, 0, 0, 0, 0, "a;b;c"}, u"L84225 "},
        {"I 5, three items", {443, 5, 0, 0, 0, 0, "a;b;c;"}, u""},
        {"item 4 empty", {443, 2, 0, 0, 0, 0, "a;b;c;;e"}, u"L84226 L84222:a,L84223:b,"},
    });
}

// The area text reads a copy of the marker: replacing and deleting it on
// another thread leaves every text whole.
TEST_F(AreaDetails, MarkersReplacedWhileFormatting) {
    constexpr int kId = 601, kRounds = 2000;
    // The third text is the gap between deletion and the next insertion, when id 601 is neither a
    // marker nor a region. Any mixture, such as one marker's name with the other's type, is not in
    // the set.
    const std::set<std::u16string> allowed = {
        u"L84153(甲),L84120(" + TypeText(4) + u")",
        u"L84152(乙),L84120(" + TypeText(1) + u")",
        u"L84121(601),L84120(L84123)",
    };
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        CVMgrMyMapInfomation* store = CVMgrMyMapInfomation::GetInstance();
        // The loop ends by itself after kRounds, or earlier once the reader is done.
        for (int k = 0; k < kRounds && !stop; ++k) {
            store->AddMapMarker(Head(kId, 4, "甲"));
            store->DelMapMarkerEx(kId);
            // The next round adds the line over this point without a deletion, so replacing in
            // place is covered too.
            store->AddMapMarker(Head(kId, 1, "乙"));
        }
    });
    // Wrong texts are counted and checked once at the end, which gives one failure instead of up
    // to 2000.
    int bad = 0;
    for (int k = 0; k < kRounds; ++k)
        if (!allowed.count(Detail(Record({333, 0, 0, kId, 0, 0, "", "", 0, 1})))) ++bad;
    // The writer holds references to local variables, so it has to be stopped and joined before
    // the test returns.
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0);
}
}  // namespace
