// The user's map objects: replacing, counting and listing, the search, the
// line records, names through both text modes and the region fallback, the
// extended-record copies, the point lists for the current map, the map
// configuration, and the store under threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/model/map/AdministrativeRegion.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/map/MyMapInfomation.h"
#include "../localdb/localdb_fixture.h"
#include "region_tables.h"
#include "model_support/TestLanguage.h"
#include "platform/string.h"

// Sets the language manager's current file directly, so a test can pick a language without loading
// one. Inside the unnamed namespace it would be a different type, which a friend declaration for
// this one would not cover.
class LangMgrTestPeer {
public:
    static void SetCurrentFile(const CString& file) { CLangMgr::GetInstance()->m_currentFile = file; }
};

namespace {

void SetSetting(int id, int value) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, value), 1) << id; }

// Builds a marker from zeroed bytes. The name is copied with one byte to spare, so a long one is
// cut and still terminated.
_tagGPSMapMarker Head(int id, int type, const std::string& name = "", int kind = 0) {
    _tagGPSMapMarker m;
    std::memset(&m, 0, sizeof m);
    m.SetId(id);
    m.SetType(type);
    m.SetKind(kind);
    std::strncpy(m.Name, name.c_str(), sizeof m.Name - 1);
    return m;
}

// The null list pointers matter: CopyGPSMarkerEx frees the lists its target already has, and stray
// pointer values would be freed too.
_tagGPSMapMarkerEx Zeroed() {
    _tagGPSMapMarkerEx e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    return e;
}

// The record holds two lists of about 110000 characters each, so it is kept on the heap and not on
// a thread's stack.
std::unique_ptr<_tagGPSMapLine> NewLine() {
    std::unique_ptr<_tagGPSMapLine> l(new _tagGPSMapLine);
    std::memset(l.get(), 0, sizeof(_tagGPSMapLine));
    return l;
}

// Takes over the array the store made: copies it, then frees it with BRENLOW_Release. A null array
// gives an empty vector whatever the count says.
std::vector<int> Ids(int* ids, int count) {
    std::vector<int> v(ids, ids + (ids ? count : 0));
    BRENLOW_Release(ids);
    return v;
}

// Reduces the returned markers to their ids, in order, and frees the array. The caller must not
// touch the pointer afterwards.
std::vector<int> Heads(_tagGPSMapMarker* heads, int count) {
    std::vector<int> v;
    for (int i = 0; heads && i < count; ++i) v.push_back(heads[i].GetId());
    BRENLOW_Release(heads);
    return v;
}

// Each test gets a store of its own, but the settings and the ANSI code page are shared by the
// process and are therefore set again every time.
class MyMap : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        SetSetting(1103, 0);
        SetAnsiCodePage("GBK");
    }
    CVMgrMyMapInfomation store;
};

TEST_F(MyMap, ReplaceForgetsLocalTextsAndCountsByAbsoluteType) {
    // The record's name is decoded by this mode, so the mode is set before names are read back.
    store.SetFormatUtf8(1);
    store.AddMapMarker(Head(5, 1, "old"));
    store.SetMapMarkerName(5, u"local");
    store.SetMapMarkerRemark(5, u"local remark");
    // Local texts hide the record's own while they exist: "local" is returned, not "old".
    EXPECT_EQ(store.GetMarkerName(5), CString(u"local"));
    EXPECT_EQ(store.GetMarkerRemark(5), CString(u"local remark"));

    _tagGPSMapMarker fresh = Head(5, 2, "new");
    std::strcpy(fresh.Remark, "own");
    // Adding an id again replaces the marker. It drops both local texts and moves the count from
    // type 1 to type 2, so the old type falls to 0.
    EXPECT_EQ(store.AddMapMarker(fresh), 1);
    EXPECT_EQ(store.GetMarkerName(5), CString(u"new"));
    EXPECT_EQ(store.GetMarkerRemark(5), CString(u"own"));
    EXPECT_EQ(store.GetMarkerTypeCount(1), 0);
    EXPECT_EQ(store.GetMarkerTypeCount(2), 1);

    store.AddMapMarker(Head(6, 3));
    store.AddMapMarker(Head(7, -3));
    // Types 3 and -3 share the count kept under 3. Asking with -3 gives 0, because the argument
    // itself is not made positive.
    EXPECT_EQ(store.GetMarkerTypeCount(3), 2);
    EXPECT_EQ(store.GetMarkerTypeCount(-3), 0);
    store.DelMapMarkerEx(7);
    // Removing the marker of type -3 lowers the same shared count, from 2 to 1.
    EXPECT_EQ(store.GetMarkerTypeCount(3), 1);
    int type = 0;
    EXPECT_EQ(store.FindMapMarkerType(7, type), 0);
    EXPECT_EQ(store.FindMapMarkerType(6, type), 1);
    EXPECT_EQ(type, 3);

    // Deleting everything keeps the local texts.
    store.SetMapMarkerName(6, u"kept");
    store.DeleteAllMarker();
    EXPECT_EQ(store.GetMarkerTypeCount(3), 0);
    // The name is still found although no marker with id 6 is left.
    EXPECT_EQ(store.GetMarkerName(6), CString(u"kept"));
}

TEST_F(MyMap, ListsByTypeAndMask) {
    const int types[] = {1, 4, 2, 3, 10, -3, 1, 4};
    // The ids are handed in falling from 100 to 93, so the rising lists below show the order is by
    // id and not by insertion.
    for (int i = 0; i < 8; ++i) store.AddMapMarker(Head(100 - i, types[i]));
    // ids: 100:1 99:4 98:2 97:3 96:10 95:-3 94:1 93:4
    int* ids = nullptr;
    int count = -1;
    int pick[] = {1, 4};
    store.GetAllMyMapMarkerExFormType(&ids, count, pick, 2);
    EXPECT_EQ(Ids(ids, count), (std::vector<int>{93, 94, 99, 100}));
    ids = nullptr;
    // No type array means no filter, so all eight ids come back.
    store.GetAllMyMapMarkerExFormType(&ids, count, nullptr, 0);
    EXPECT_EQ(Ids(ids, count), (std::vector<int>{93, 94, 95, 96, 97, 98, 99, 100}));
    ids = nullptr;
    // This mask bit leaves something out: only 95, the marker of type -3, is missing.
    store.GetAllMyMapMarkerEx(&ids, count, 1 << 29);
    EXPECT_EQ(Ids(ids, count), (std::vector<int>{93, 94, 96, 97, 98, 99, 100}));

    _tagGPSMapMarker* heads = nullptr;
    store.GetAllMyMapMarker(&heads, count);
    // This list holds neither points (type 1) nor lines (type 4), which have calls of their own.
    EXPECT_EQ(Heads(heads, count), (std::vector<int>{95, 96, 97, 98}));
    heads = nullptr;
    store.GetAllMyMapPoint(&heads, count);
    EXPECT_EQ(Heads(heads, count), (std::vector<int>{94, 100}));

    // A null array pointer still gets the count; nothing is made.
    store.GetAllMyMapPoint(nullptr, count);
    EXPECT_EQ(count, 2);
    CVMgrMyMapInfomation empty;
    // The odd pointer value is a marker that is never followed. An empty result leaves the
    // caller's pointer untouched, so callers must set it to null first or go by the count.
    heads = reinterpret_cast<_tagGPSMapMarker*>(0x1);
    empty.GetAllMyMapPoint(&heads, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(heads, reinterpret_cast<_tagGPSMapMarker*>(0x1));
}

TEST_F(MyMap, Search) {
    TestLanguage lang{{69109, 69110, 84124, 84125, 84126, 69419, 69420, 69421}};
    // There are more markers than a search returns. Marker 300 has another type and 400 another
    // kind, so that a match on a type or kind name picks out just one.
    for (int id = 1; id <= 600; ++id) store.AddMapMarker(Head(id, id == 300 ? 10 : 2, "N" + std::to_string(id),
                                                             id == 400 ? 2 : 0));
    int count = 0;
    _tagGPSMapMarker* heads = nullptr;
    // An empty text matches every marker, and the search stops after 501 hits, here ids 1 to 501.
    EXPECT_EQ(store.SearchMarker(u"", &heads, count), 501);
    std::vector<int> first501;
    for (int id = 1; id <= 501; ++id) first501.push_back(id);
    EXPECT_EQ(Heads(heads, count), first501);

    // Each row gives the text mode, the text to look for and the ids expected in rising order.
    struct Case {
        int utf8;
        const char16_t* text;
        std::vector<int> ids;
    };
    // The match is on part of a text: "n59" finds N59 and N590 to N599, but not N159, where a 1
    // follows the N. For marker 7 the local remark counts and its own "own7" does not, while
    // marker 8 has no local remark and is found by its own.
    const Case cases[] = {
        {1, u"n59", {59, 590, 591, 592, 593, 594, 595, 596, 597, 598, 599}},  // ASCII case ignored
        {0, u"n59", {}},                                                        // names only in UTF-8 mode
        {0, u"localrem", {7}},                                                  // the local remark
        {0, u"own7", {}},                                                       // ... over the record's
        {0, u"own8", {8}},
        {0, u"l84124", {300}},  // type name
        {0, u"l69420", {400}},  // kind name
    };
    _tagGPSMapMarker seven = Head(7, 2, "N7");
    std::strcpy(seven.Remark, "own7");
    store.AddMapMarker(seven);
    _tagGPSMapMarker eight = Head(8, 2, "N8");
    std::strcpy(eight.Remark, "OWN8");
    store.AddMapMarker(eight);
    // This has to come after marker 7 is added again, because adding forgets the local remark.
    store.SetMapMarkerRemark(7, u"LocalRem");
    for (const Case& c : cases) {
        store.SetFormatUtf8(c.utf8);
        heads = nullptr;
        store.SearchMarker(c.text, &heads, count);
        EXPECT_EQ(Heads(heads, count), c.ids) << Utf16ToUtf8(c.text) << " utf8=" << c.utf8;
    }
    EXPECT_EQ(store.GetMarkerType(300), TestLanguage::L(84124));
    // The name can be asked for by type alone. A type without a name, such as 5, and an unknown
    // marker id both give an empty text.
    EXPECT_EQ(store.GetMarkerTypeFromTypeID(-3), TestLanguage::L(84126));
    EXPECT_EQ(store.GetMarkerTypeFromTypeID(5), CString());
    EXPECT_EQ(store.GetMarkerType(9999), CString());
}

TEST_F(MyMap, LinesKeepTheirListsWholeAndCut) {
    auto line = NewLine();
    line->Marker = Head(1, 4);
    std::strcpy(line->Lng, "113.1,113.2");
    // The lists differ in length on purpose: two longitudes and four latitudes are stored as given
    // and not cut to pairs.
    std::strcpy(line->Lat, "22.1,22.2,22.3,22.4");
    store.AddMapLine(*line);

    auto huge = NewLine();
    huge->Marker = Head(2, 4);
    // The store must stop at the end of the field by itself. It keeps 109999 characters and uses
    // the last place for the terminator.
    std::memset(huge->Lng, '1', sizeof huge->Lng);  // no terminator at all
    std::memset(huge->Lat, '2', 5000);
    store.AddMapLine(*huge);
    store.AddMapMarker(Head(3, 1));

    auto out = NewLine();
    ASSERT_EQ(store.FindMapLine(1, *out), 1);
    EXPECT_STREQ(out->Lng, "113.1,113.2");
    EXPECT_STREQ(out->Lat, "22.1,22.2,22.3,22.4");
    ASSERT_EQ(store.FindMapLine(2, *out), 1);
    EXPECT_EQ(std::strlen(out->Lng), 109999u);
    EXPECT_EQ(std::strlen(out->Lat), 5000u);

    // A point: found, but the line record stays as it was.
    auto untouched = NewLine();
    std::memset(untouched.get(), 0x5A, sizeof(_tagGPSMapLine));
    auto probe = NewLine();
    std::memcpy(probe.get(), untouched.get(), sizeof(_tagGPSMapLine));
    // The result 1 only says that the id exists. A caller that needs the lists must also know the
    // marker is a line, since the record is not filled for a point.
    EXPECT_EQ(store.FindMapLine(3, *probe), 1);
    EXPECT_EQ(std::memcmp(probe.get(), untouched.get(), sizeof(_tagGPSMapLine)), 0);
    EXPECT_EQ(store.FindMapLine(4, *probe), 0);

    _tagGPSMapLine* lines = nullptr;
    int count = 0;
    store.GetAllMyMapLine(&lines, count);
    // Marker 3 is a point and is not listed, so the two lines are the whole result.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(lines[0].Marker.GetId(), 1);
    EXPECT_STREQ(lines[0].Lat, "22.1,22.2,22.3,22.4");
    EXPECT_EQ(std::strlen(lines[1].Lng), 109999u);
    // The lists lie inside the records, so one release frees the array and all its texts.
    BRENLOW_Release(lines);

    // The char form cuts a 200000-character list too.
    _tagGPSMapMarkerEx e = Zeroed();
    // Type -3 keeps its lists behind the pointers, as type 4 does, and so has room for far more
    // than the marker's own fields.
    e.Marker = Head(9, -3);
    const std::string big(200000, '7');
    CopyGPSMarkerEx(big.c_str(), "1", &e);
    ASSERT_NE(e.LngList, nullptr);
    EXPECT_EQ(std::strlen(e.LngList), 109999u);
    EXPECT_STREQ(e.LatList, "1");
    ReleaseGPSMarkerEx(&e);
    // Releasing also clears the pointer, so the record does not go on pointing at freed memory.
    EXPECT_EQ(e.LngList, nullptr);
}

TEST_F(MyMap, Copies) {
    _tagGPSMapMarkerEx a = Zeroed();
    a.Marker = Head(1, 4, "line");
    CopyGPSMarkerEx("1,2", "3,4", &a);

    // Onto itself: nothing changes.
    char* lng = a.LngList;
    // Source and target are the same record here. Freeing the target's lists before reading the
    // source would destroy the text being copied, so even the pointer must stay the same.
    CopyGPSMarkerEx(&a, &a);
    EXPECT_EQ(a.LngList, lng);
    EXPECT_STREQ(a.LngList, "1,2");

    // Over a record that has lists: the old ones are freed (the sanitized
    // build finds a leak otherwise), the new are its own.
    _tagGPSMapMarkerEx b = Zeroed();
    b.Marker = Head(2, -3);
    CopyGPSMarkerEx("9", "9", &b);
    CopyGPSMarkerEx(&a, &b);
    EXPECT_EQ(b.Marker.GetId(), 1);
    // The copy has lists of its own, so a and b can be released separately without freeing
    // anything twice.
    EXPECT_NE(b.LngList, a.LngList);
    EXPECT_STREQ(b.LatList, "3,4");

    // Null source lists copy as empty texts.
    _tagGPSMapMarkerEx n = Zeroed();
    n.Marker = Head(3, 4);
    CopyGPSMarkerEx(&n, &b);
    // The result is an empty text and not a null pointer, so the copied lists can be read without
    // a null check.
    ASSERT_NE(b.LngList, nullptr);
    EXPECT_STREQ(b.LngList, "");
    EXPECT_STREQ(b.LatList, "");

    // The wide form, inline for a point (255 characters at most).
    _tagGPSMapMarkerEx p = Zeroed();
    p.Marker = Head(4, 1);
    const std::u16string longList(400, u'5');
    CopyGPSMarkerEx(u"113.5", longList.c_str(), &p);
    // A point uses the fixed fields in its marker and no heap lists. The 400 characters are cut to
    // 255, which leaves one byte of the field for the terminator.
    EXPECT_EQ(p.LngList, nullptr);
    EXPECT_STREQ(p.Marker.Lng, "113.5");
    EXPECT_EQ(strnlen(p.Marker.Lat, sizeof p.Marker.Lat), 255u);
    // For a line the wide form fills the heap lists, replacing the "1,2" that was there.
    CopyGPSMarkerEx(u"1", u"2", &a);
    EXPECT_STREQ(a.LngList, "1");

    // The store keeps its own copy and refuses its own entry.
    EXPECT_EQ(store.AddMapMarkerEx(a), 1);
    _tagGPSMapMarkerEx* stored = nullptr;
    // The pointer leads into the store, which still owns the entry and its lists, so it is not
    // released here.
    ASSERT_EQ(store.FindMapMarkerEx(1, &stored), 1);
    EXPECT_NE(stored->LngList, a.LngList);
    // Replacing an entry with itself would free the lists it is about to copy, so the store
    // returns 0 and changes nothing.
    EXPECT_EQ(store.AddMapMarkerEx(*stored), 0);
    // A shallow copy of the stored entry shares its lists: read before freed.
    const _tagGPSMapMarkerEx shallow = *stored;
    EXPECT_EQ(store.AddMapMarkerEx(shallow), 1);
    ASSERT_EQ(store.FindMapMarkerEx(1, &stored), 1);
    EXPECT_STREQ(stored->LngList, "1");
    // Replacing the line counts it once, not once per call.
    EXPECT_EQ(store.GetMarkerTypeCount(4), 1);
    ASSERT_EQ(store.FindMapMarkerEx("line", &stored), 1);
    EXPECT_EQ(stored->Marker.GetId(), 1);
    // The lookup by name needs the whole name, unlike the search, which accepts a part.
    EXPECT_EQ(store.FindMapMarkerEx("lin", &stored), 0);
    // A null source empties the target and frees its lists. The cast is needed to pick this
    // overload.
    CopyGPSMarkerEx(static_cast<const _tagGPSMapMarkerEx*>(nullptr), &a);
    EXPECT_EQ(a.LngList, nullptr);

    ReleaseGPSMarkerEx(&a);
    ReleaseGPSMarkerEx(&b);
    ReleaseGPSMarkerEx(nullptr);
}

TEST_F(MyMap, PointListsForTheCurrentMap) {
    CGpsConvert* conv = CGpsConvert::GetInstance();
    const char* lng = "113.264385,114.1";
    const char* lat = "23.129112,22.5";
    // The first two fields are the map type in setting 510 and the marker's own. The last two are
    // the systems from which ConvertStr should reach the same texts.
    struct Case {
        int map;
        int markerMap;
        int source;
        int target;
    };
    // Types 3, 0 and 13 go by systems 2, 1 and 5. Type 9 counts as system 1 here, so under map 0
    // its points stay put, and type 12 under map 3 is not converted either.
    const Case cases[] = {
        {3, 3, 0, 0}, {3, 0, 1, 2}, {0, 3, 2, 1}, {0, 13, 5, 1}, {0, 9, 1, 1}, {3, 12, 2, 2},
    };
    // A point keeps its lists in the marker and a line keeps them on the heap, and both must give
    // the same result.
    for (int type : {1, 4}) {
        for (const Case& c : cases) {
            SetSetting(510, c.map);
            _tagGPSMapMarkerEx e = Zeroed();
            e.Marker = Head(1, type);
            e.Marker.SetMapType(static_cast<uint16_t>(c.markerMap));
            CopyGPSMarkerEx(lng, lat, &e);
            CString gotLng, gotLat, wantLng, wantLat;
            EXPECT_EQ(store.GetCurMapJingWeiDu(&e, gotLng, gotLat), 1);
            conv->ConvertStr(c.source, lng, lat, c.target, wantLng, wantLat);
            EXPECT_EQ(gotLng, wantLng) << c.map << "/" << c.markerMap;
            EXPECT_EQ(gotLat, wantLat) << c.map << "/" << c.markerMap;
            // Equal systems must return the original text. The other rows must differ from it, or
            // the comparison above would also pass if neither side converted anything.
            if (c.source == c.target) EXPECT_EQ(gotLng, CString(AnsiToUtf16(lng)));
            else EXPECT_NE(gotLng, CString(AnsiToUtf16(lng)));
            ReleaseGPSMarkerEx(&e);
        }
    }
    CString a, b;
    EXPECT_EQ(store.GetCurMapJingWeiDu(nullptr, a, b), 0);
    // SetUp does not write 510 itself, so the value is put back for the tests that follow.
    SetSetting(510, 0);
}

TEST_F(MyMap, UserMapConfig) {
    CUserMapConfig cfg;
    EXPECT_EQ(cfg.IsLoadUserMapConfigFinish(), 0);
    _tagUserMapConfig in;
    // The record is compared byte for byte at the end, so any padding must have known values too.
    std::memset(&in, 0, sizeof in);
    in.SetMapType(3);
    in.SetCentreLat(22500000);
    // Even a result marked as not valid ends the loading, so code that waits for the flag is not
    // held up, but the values stay at their defaults.
    cfg.SetUserMapConfig(0, &in);  // not valid: only the flag
    EXPECT_EQ(cfg.IsLoadUserMapConfigFinish(), 1);
    EXPECT_EQ(cfg.GetMapType(), 0);
    cfg.SetUserMapConfig(1, &in);
    EXPECT_EQ(cfg.GetMapType(), 3);
    // The centre is given as a pair or not at all: with the longitude still 0, the latitude
    // 22500000 is held back as well.
    EXPECT_EQ(cfg.GetCentreLat(), CString());  // no centre longitude
    EXPECT_EQ(cfg.GetCentreLong(), CString());
    in.SetCentreLng(113500000);
    cfg.SetUserMapConfig(1, &in);
    // The centre is held in millionths of a degree, so 113500000 is written as 113.500000 with six
    // decimals.
    EXPECT_EQ(cfg.GetCentreLong(), CString(u"113.500000"));
    EXPECT_EQ(cfg.GetCentreLat(), CString(u"22.500000"));
    const _tagUserMapConfig got = cfg.GetUserMapConfig();
    EXPECT_EQ(std::memcmp(&in, &got, sizeof in), 0);
}

TEST_F(MyMap, StoreUnderThreads) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto line = NewLine();
        for (int round = 0; round < 300; ++round) {
            // Only the ids 0 to 39 occur over 300 rounds, so most additions replace a marker that
            // readers may be copying at that moment.
            const int id = round % 40;
            // Ids divisible by 3 become lines. Of the others, odd ids become points and even ones
            // get type -3, so all three ways of counting are in use.
            if (id % 3 == 0) {
                line->Marker = Head(id, 4, "L");
                std::snprintf(line->Lng, 64, "1%d,2", round);
                store.AddMapLine(*line);
            } else {
                store.AddMapMarker(Head(id, id % 2 ? 1 : -3, "P"));
            }
            // Every seventh round deletes an id that may or may not exist, and the name below may
            // also be set for an id without a marker.
            if (round % 7 == 0) store.DelMapMarkerEx((round * 13) % 40);
            store.SetMapMarkerName(id, u"n");
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            // Each pass frees what it was given. The arrays are the reader's own copies, so the
            // writer can replace the originals while they are in use.
            while (!done) {
                int count = 0;
                _tagGPSMapMarker* heads = nullptr;
                store.SearchMarker(u"p", &heads, count);
                BRENLOW_Release(heads);
                _tagGPSMapLine* lines = nullptr;
                store.GetAllMyMapLine(&lines, count);
                BRENLOW_Release(lines);
                _tagGPSMapMarker head;
                store.FindMapMarker(3, head);
                store.GetMarkerName(4);
                int* ids = nullptr;
                store.GetAllMyMapMarkerEx(&ids, count, 0);
                BRENLOW_Release(ids);
            }
        });
    // The writer goes first because it sets the flag that ends the readers' loops.
    writer.join();
    for (auto& t : readers) t.join();
    int* ids = nullptr;
    int count = 0;
    store.GetAllMyMapMarkerEx(&ids, count, 0);
    int total = 0;
    // Type -3 is counted under 3, so these three cover all that was added. Their sum must equal
    // the number of ids listed, or a replacement or deletion has missed a count.
    for (int t : {1, 3, 4}) total += store.GetMarkerTypeCount(t);
    EXPECT_EQ(total, count);
    BRENLOW_Release(ids);
}

// Names of both text modes, and the district of 100000 - id for an id no
// marker has, over a small region database.
class MyMapNames : public LocalDbFixture {
protected:
    // The base fixture goes first here and last in TearDown, so its database files outlast the
    // objects built on them.
    void SetUp() override {
        LocalDbFixture::SetUp();
        // The current language decides which of a region's names is used, and this one selects the
        // plain Chinese name.
        LangMgrTestPeer::SetCurrentFile(u"chinese");
        SetAnsiCodePage("GBK");
    }
    void TearDown() override {
        // The region object was built with a plain pointer to the database, so it has to go first.
        // The current language is shared by the process and is cleared as well.
        region.reset();
        db.reset();
        LangMgrTestPeer::SetCurrentFile(CString());
        LocalDbFixture::TearDown();
    }
    std::unique_ptr<CLocalDatabaseMgr> db;
    std::unique_ptr<CAdministrativeRegion> region;
};

TEST_F(MyMapNames, RegionFallbackAndTextModes) {
    // The tool returns its error text, so an empty string means the tables and rows were made. The
    // rows form a chain: district 1000 belongs to city 5, and city 5 to province 100001.
    ASSERT_EQ(Sqlite3Tool(AppDb(), std::string(kRegionTables) +
                          "INSERT INTO AdminRegion_Province VALUES (100001, '省一', 'P1', '省壹');"
                          "INSERT INTO AdminRegion_City VALUES (5, '市五', 'C5', '市伍', 100001);"
                          "INSERT INTO AdminRegion_District VALUES "
                          "(1000, '区一千', 'D1000', '區壹仟', 'a', 'b', 'c', 5);"),
              "");
    db.reset(new CLocalDatabaseMgr());
    db->InitLocalDatabase(1);
    region.reset(new CAdministrativeRegion(db.get()));
    region->Init();
    // The store only borrows the region object. As a local variable it is gone before TearDown
    // deletes what it points to.
    CVMgrMyMapInfomation store(region.get());

    // 100000 - 99000 is 1000, the district in the table. For 99001 the number is 999, which has no
    // row, so the lookup returns 0.
    EXPECT_EQ(store.GetMarkerName(99000), CString(u"区一千"));
    CString name;
    EXPECT_EQ(store.GetAdminRegionName(99000, name), 1);
    EXPECT_EQ(name, CString(u"区一千"));
    EXPECT_EQ(store.GetAdminRegionName(99001, name), 0);
    // Only names fall back to the region; a remark without a marker stays empty.
    EXPECT_EQ(store.GetMarkerRemark(99000), CString());

    // A marker with that id is named by its own field, decoded by the mode.
    const std::string utf8 = "站点";
    const std::string gbk = Utf16ToAnsi(u"站点");
    // If both encodings gave the same bytes, the checks below could not tell the two modes apart.
    ASSERT_NE(gbk, utf8);
    store.SetFormatUtf8(1);
    store.AddMapMarker(Head(99000, 1, utf8));
    EXPECT_EQ(store.GetMarkerName(99000), CString(u"站点"));
    // With UTF-8 off the record's bytes are read in the ANSI code page, set to GBK in SetUp, so
    // the same two characters now have to arrive as GBK bytes.
    store.SetFormatUtf8(0);
    _tagGPSMapMarker g = Head(99000, 1, gbk);
    std::strcpy(g.Remark, gbk.c_str());
    store.AddMapMarker(g);
    EXPECT_EQ(store.GetMarkerName(99000), CString(u"站点"));
    // Names and remarks can also be read from a record in hand, and they are decoded by the same
    // mode.
    EXPECT_EQ(store.GetMarkerName(g), CString(u"站点"));
    EXPECT_EQ(store.GetMarkerRemark(g), CString(u"站点"));
}

}  // namespace
