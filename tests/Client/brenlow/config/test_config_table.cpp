// The full settings table, checked against facts stated apart from its rows:
// totals, group sizes and id ranges, the special sets, flag rules, and the
// worked cases.
#include <algorithm>
#include <cctype>
#include <set>

#include "registry_fixture.h"

using F = ConfigFlag;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can have for bytes outside ASCII.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Find gives a negative position when nothing is left, which ends the loop. Each search resumes
// two characters on, just past the last match, so "MAP_%d" counts as 1.
size_t CountFormats(const CString& s) {
    size_t n = 0;
    for (int at = s.Find(u"%d"); at >= 0; at = s.Find(u"%d", at + 2)) ++n;
    return n;
}

// Fills a registry with the full table and keeps a list of all its entries, so the tests can check
// rules over the whole table and not just for chosen ids.
class TableFixture : public RegistryFixture {
protected:
    // The order matters. Init reads the current language to build the key of entry 215, so
    // Lang.ini is written first. Init also clears the registry, so SetTreeAttentionCfg, which adds
    // entry 10006, has to follow it. The list is taken last, when all entries are in place.
    void SetUp() override {
        RegistryFixture::SetUp();
        IniPut(appData + "/Lang.ini", "LANGUAGE", "CUR_LANG", "2");
        user = tmp.path() + "/user/";
        CreateDirectoryA(user.c_str(), nullptr);
        CreateDirectoryA((user + "TreeInfo").c_str(), nullptr);
        reg->Init();
        reg->SetTreeAttentionCfg(W(user + "TreeInfo/"));
        for (int id : ConfigRegistryTestPeer::MainIds(*reg)) all.emplace_back(id, Info(id));
        for (int id : ConfigRegistryTestPeer::IndexedIds(*reg)) {
            all.emplace_back(id, Info(id));
            indexed.insert(id);
        }
    }
    // An unknown id is reported as a failure and gives null, but it does not stop the test.
    const CConfigInfo* Info(int id) {
        const CConfigInfo* info = nullptr;
        EXPECT_EQ(reg->GetConfigInfo(id, info), 1) << id;
        return info;
    }
    // "host", "db", "memory" or the file's index.
    std::string StoreOf(const CConfigInfo& info) {
        // The flags are asked in the registry's own order, host before database. Such rows have no
        // file, so testing the file first would count them as memory.
        if (info.flags & F::HostProfile) return "host";
        if (info.flags & F::UserDatabase) return "db";
        if (!info.file) return "memory";
        // This compares addresses, not texts. A row points to the registry's own path text, so
        // files can be told apart even while a path is still empty.
        for (int f = 0; f < CONFIG_INI_COUNT; ++f)
            if (info.file == &ConfigRegistryTestPeer::Path(*reg, EConfigIni(f))) return std::to_string(f);
        return "unknown";
    }
    std::set<int> IdsWith(uint32_t flag) {
        std::set<int> ids;
        for (const auto& [id, info] : all)
            if (info->flags & flag) ids.insert(id);
        return ids;
    }

    std::string user;
    // The pointers lead to the registry's entries and are not owned here. Tests that call Init
    // again should look entries up anew.
    std::vector<std::pair<int, const CConfigInfo*>> all;
    std::set<int> indexed;
};

// Ids 10000 to 10013 without 10008. Twelve come from InitOtherInfo, and 10006 is added when the
// tree folder is set.
const std::set<int> kPathEntries = {10000, 10001, 10002, 10003, 10004, 10005, 10006,
                                    10007, 10009, 10010, 10011, 10012, 10013};

// The figures support one another: 347 plain and 50 indexed entries make 397, and the counts per
// store add up to 397 as well. Adding or moving a setting means changing the total and the count
// of its store together.
TEST_F(TableFixture, TotalsPerMapAndPerStore) {
    EXPECT_EQ(all.size(), 397u);
    EXPECT_EQ(indexed.size(), 50u);
    EXPECT_EQ(ConfigRegistryTestPeer::MainIds(*reg).size(), 347u);

    std::map<std::string, int> perStore;
    for (const auto& [id, info] : all) ++perStore[StoreOf(*info)];
    // Looking up a store that no entry uses adds it with 0, so a missing group fails the
    // comparison like any other wrong count.
    auto n = [&](EConfigIni f) { return perStore[std::to_string(f)]; };
    EXPECT_EQ(n(CONFIG_INI_CONFIG), 162);
    EXPECT_EQ(n(CONFIG_INI_APP), 157);
    EXPECT_EQ(perStore["db"], 27);
    EXPECT_EQ(perStore["host"], 3);
    // The 13 path entries and 1101, which are also the entries that carry both ReadOnly and
    // Loaded.
    EXPECT_EQ(perStore["memory"], 14);
    EXPECT_EQ(n(CONFIG_INI_CUSTOMSETMENU), 6);
    EXPECT_EQ(n(CONFIG_INI_ALARM), 4);
    EXPECT_EQ(n(CONFIG_INI_MAP), 4);
    EXPECT_EQ(n(CONFIG_INI_GPSSTATUS), 3);
    EXPECT_EQ(n(CONFIG_INI_MAPTYPE), 3);
    EXPECT_EQ(n(CONFIG_INI_PLATFORM), 3);
    EXPECT_EQ(n(CONFIG_INI_VER), 3);
    EXPECT_EQ(n(CONFIG_INI_UISTYLE), 2);
    EXPECT_EQ(n(CONFIG_INI_WINPOS), 2);
    for (EConfigIni f : {CONFIG_INI_LANG, CONFIG_INI_MAPMARKER, CONFIG_INI_TREEINFO, CONFIG_INI_COMMIMG})
        EXPECT_EQ(n(f), 1) << f;
    EXPECT_EQ(perStore["unknown"], 0);
}

// What one Init method must add. The entries figure includes the indexed ones, and the ids lie
// between firstId and lastId inclusive, possibly with gaps: InitRecPlayback has 11 entries in 250
// to 261.
struct Group {
    const char* name;
    void (CConfigPlenvoINI::*run)();
    size_t entries, indexedEntries;
    int firstId, lastId;
};

// Runs the groups one by one on an empty registry and compares the ids before and after each, so a
// misplaced setting is pinned to its group. A new group needs a row here, or the comparison with
// Init at the end fails.
TEST_F(TableFixture, GroupsRegisterTheirEntriesInInitOrder) {
    using C = CConfigPlenvoINI;
    const Group groups[] = {
        {"InitConfig", &C::InitConfig, 2, 0, 30, 31},
        {"InitLogin", &C::InitLogin, 6, 0, 1, 6},
        {"InitDalvenTalkBack", &C::InitDalvenTalkBack, 8, 0, 20, 27},
        {"InitMonitorDeflate", &C::InitMonitorDeflate, 4, 0, 40, 43},
        {"InitMurvoDevice", &C::InitMurvoDevice, 3, 0, 50, 52},
        {"InitCustomOCX", &C::InitCustomOCX, 55, 11, 60, 154},
        {"InitOtherSer", &C::InitOtherSer, 4, 3, 160, 163},
        {"InitChuan", &C::InitChuan, 6, 0, 170, 175},
        {"InitMap", &C::InitMap, 15, 0, 200, 214},
        {"InitRecPlayback", &C::InitRecPlayback, 11, 0, 250, 261},
        {"InitTrackPlayback", &C::InitTrackPlayback, 8, 0, 280, 287},
        {"InitAlarm", &C::InitAlarm, 18, 7, 300, 319},
        {"InitCustomSetMenu", &C::InitCustomSetMenu, 6, 4, 330, 335},
        {"InitSubtitle", &C::InitSubtitle, 6, 5, 340, 345},
        {"InitAttention", &C::InitAttention, 6, 4, 360, 365},
        {"InitLoginText", &C::InitLoginText, 6, 5, 380, 385},
        {"InitCheckPost", &C::InitCheckPost, 7, 0, 400, 406},
        {"InitAccountInfo", &C::InitAccountInfo, 3, 2, 420, 422},
        {"InitParamSystem", &C::InitParamSystem, 29, 0, 430, 458},
        {"InitParamVideo", &C::InitParamVideo, 22, 0, 470, 491},
        {"InitParamMap", &C::InitParamMap, 11, 0, 510, 520},
        {"InitParamPath", &C::InitParamPath, 2, 0, 540, 541},
        {"InitParamAutoClose", &C::InitParamAutoClose, 18, 0, 550, 567},
        {"InitSafetyParam", &C::InitSafetyParam, 1, 0, 580, 580},
        {"InitDevRequestTB", &C::InitDevRequestTB, 5, 0, 600, 604},
        {"InitWndLayout", &C::InitWndLayout, 17, 0, 620, 636},
        {"InitFuncEnable", &C::InitFuncEnable, 11, 0, 650, 660},
        {"InitSuppertChange", &C::InitSuppertChange, 18, 5, 700, 717},
        {"InitNotChange", &C::InitNotChange, 35, 2, 900, 935},
        {"InitCustom", &C::InitCustom, 39, 0, 1100, 1203},
        {"InitOtherInfo", &C::InitOtherInfo, 12, 0, 10000, 10013},
        {"InitEx", &C::InitEx, 2, 2, 215, 216},
    };
    auto r = Restart();
    size_t total = 0;
    for (const Group& g : groups) {
        std::vector<int> mainBefore = ConfigRegistryTestPeer::MainIds(*r);
        std::vector<int> indexedBefore = ConfigRegistryTestPeer::IndexedIds(*r);
        (r.get()->*g.run)();
        std::vector<int> mainAfter = ConfigRegistryTestPeer::MainIds(*r);
        std::vector<int> indexedAfter = ConfigRegistryTestPeer::IndexedIds(*r);
        std::vector<int> added;
        // std::set_difference needs sorted input, so MainIds and IndexedIds have to give their ids
        // in ascending order.
        std::set_difference(mainAfter.begin(), mainAfter.end(), mainBefore.begin(), mainBefore.end(),
                            std::back_inserter(added));
        size_t addedIndexed = indexedAfter.size() - indexedBefore.size();
        std::set_difference(indexedAfter.begin(), indexedAfter.end(), indexedBefore.begin(), indexedBefore.end(),
                            std::back_inserter(added));
        // The registry drops a second registration of an id, so a group that reuses one comes up
        // short here.
        EXPECT_EQ(added.size(), g.entries) << g.name;
        EXPECT_EQ(addedIndexed, g.indexedEntries) << g.name;
        for (int id : added) EXPECT_TRUE(id >= g.firstId && id <= g.lastId) << g.name << " registers " << id;
        total += added.size();
    }
    EXPECT_EQ(total, 396u) << "no id is registered twice; 10006 comes after login";
    EXPECT_EQ(ConfigRegistryTestPeer::MainIds(*r).size() + ConfigRegistryTestPeer::IndexedIds(*r).size(), total);

    // Init runs the same groups.
    auto viaInit = Restart();
    viaInit->Init();
    EXPECT_EQ(ConfigRegistryTestPeer::MainIds(*viaInit), ConfigRegistryTestPeer::MainIds(*r));
    EXPECT_EQ(ConfigRegistryTestPeer::IndexedIds(*viaInit), ConfigRegistryTestPeer::IndexedIds(*r));
}

// The sets are written out in full, so giving a flag to one more setting fails the test until the
// list is extended on purpose.
TEST_F(TableFixture, SpecialSetsByFlag) {
    std::set<int> readOnly = {308, 309, 311, 312, 313, 315, 316, 317, 319, 1101};
    readOnly.insert(kPathEntries.begin(), kPathEntries.end());
    EXPECT_EQ(IdsWith(F::ReadOnly), readOnly);
    EXPECT_EQ(IdsWith(F::LongText), (std::set<int>{308, 309, 313, 317, 360, 916}));
    EXPECT_EQ(IdsWith(F::NoCache), (std::set<int>{1119}));
    // Entry 431 was not registered as loaded. Init reads it, and that read sets the flag, so
    // Loaded also marks what has been read during the run.
    std::set<int> loaded = {906, 1128, 1101, 431};  // 431: read while Init runs
    loaded.insert(kPathEntries.begin(), kPathEntries.end());
    EXPECT_EQ(IdsWith(F::Loaded), loaded);
    EXPECT_EQ(IdsWith(F::LangId), (std::set<int>{141, 163}));
    EXPECT_EQ(IdsWith(F::LangIdNumber), (std::set<int>{312, 316}));
    EXPECT_TRUE(IdsWith(F::NeverDelete).empty());
    EXPECT_TRUE(IdsWith(0x40).empty());
}

// An entry has one store. Host and database rows therefore name no file, and an entry without any
// store must be ReadOnly and Loaded, because there is nowhere to read it from or write it to. A
// range makes sense only for a setting that is read as a number.
TEST_F(TableFixture, FlagsAgreeWithTheStore) {
    for (const auto& [id, info] : all) {
        const uint32_t fl = info->flags;
        EXPECT_FALSE((fl & F::HostProfile) && (fl & F::UserDatabase)) << id;
        if (fl & (F::HostProfile | F::UserDatabase)) {
            EXPECT_EQ(info->file, nullptr) << id;
        }
        if (StoreOf(*info) == "memory") {
            EXPECT_EQ(fl & (F::ReadOnly | F::Loaded), F::ReadOnly | F::Loaded) << id << " memory only";
            EXPECT_TRUE(info->section.IsEmpty() && info->key.IsEmpty()) << id;
        }
        if (fl & F::IndexInSection) {
            EXPECT_TRUE(indexed.count(id)) << id;
        }
        if (fl & F::Ranged) {
            EXPECT_TRUE(fl & (F::Int | F::Bool)) << id;
        }
    }
}

// An indexed call supplies a single index, so the part named by the flag must hold exactly one
// placeholder and the other part none.
TEST_F(TableFixture, IndexedEntriesHaveOneFormatWhereTheirFlagSays) {
    for (const auto& [id, info] : all) {
        if (!indexed.count(id)) continue;
        const bool inSection = info->flags & F::IndexInSection;
        EXPECT_EQ(CountFormats(inSection ? info->section : info->key), 1u) << id;
        EXPECT_EQ(CountFormats(inSection ? info->key : info->section), 0u) << id;
    }
    const CConfigInfo* caption = Info(215);
    EXPECT_EQ(U8(caption->section), "MAP_%d");
    EXPECT_EQ(U8(caption->key), "Caption_2") << "filled with the current language while Init runs";
}

// INI sections and keys are matched without regard to case, so two settings that differ only in
// case would overwrite each other's value.
TEST_F(TableFixture, NoTwoKeysOfOneSectionDifferOnlyInCase) {
    std::map<std::string, int> seen;  // store | section | key, without case
    for (const auto& [id, info] : all) {
        if (StoreOf(*info) == "memory") continue;
        std::string name = StoreOf(*info) + "|" + Lower(U8(info->section));
        // Database names are the section joined directly to the key. Leaving out the separator
        // here finds rows that split one name at different places.
        name += (info->flags & F::UserDatabase) ? "" : "|";
        name += Lower(U8(info->key));
        // emplace leaves an existing name alone, and the message can then show the id that used it
        // first.
        auto [it, fresh] = seen.emplace(name, id);
        EXPECT_TRUE(fresh) << id << " and " << it->second << " share " << name;
    }
}

// ---------------------------------------------------------------------------
// Worked cases

TEST_F(TableFixture, IntegerReadsOfTheWorkedCases) {
    // These stored values are chosen to run into the rules for ranges, booleans and loaded
    // entries. DevStatusChangeTime holds 55, for example, yet 906 reads 10000 because it is
    // registered as loaded and the file is not asked.
    IniPut(ConfigIni(), "CONFIG", "SPEEDUNIT", "5");
    IniPut(install + "Theme/Common/CommImg.ini", "DEV_TYPE", "COUNT", "5");
    IniPut(ConfigIni(), "CONFIG", "IS_SHOW_VIWE_TITLE", "7");
    IniPut(ConfigIni(), "CONFIG", "DevStatusChangeTime", "55");
    IniPut(AppIni(), "CONFIG", "RegionReport", "1");
    IniPut(AppIni(), "CONFIG", "GPSShowBD", "1");
    const std::pair<int, int> cases[] = {
        {512, 0},    {252, 10},  {909, 5},    {620, 1},     {906, 10000}, {1128, 0},
        {1101, 0},   {473, 1000}, {474, 1000}, {71, 9015},  {81, 6000},   {122, 4505},
        {1133, 120000}, {1134, 120000}, {1127, 1}, {31, 8000},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(reg->ReadIniInt(id), expected) << id;
    EXPECT_EQ(reg->ReadMinInt(909), 0) << "no ranged flag";
    EXPECT_EQ(reg->IsCheckNumRange(512), 1);

    EXPECT_EQ(reg->WriteIniInt(1101, 1), 0);
    EXPECT_EQ(reg->UpdateIniInt(1101, 1), 1);
    EXPECT_EQ(reg->ReadIniInt(1101), 1);

    // Registered as loaded, still written.
    EXPECT_NE(reg->WriteIniInt(906, 20000), 0);
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "DevStatusChangeTime"), "20000");
}

// Entry 1119 is the one setting with NoCache. The second read must see the changed file without a
// restart or another Init.
TEST_F(TableFixture, ClientTypeIsReadFromItsFileEveryTime) {
    IniPut(install + "ver.ini", "CLIENT_TYPE", "Type", "3");
    EXPECT_EQ(reg->ReadIniInt(1119), 3);
    IniPut(install + "ver.ini", "CLIENT_TYPE", "Type", "4");
    EXPECT_EQ(reg->ReadIniInt(1119), 4);
}

// Entry 433 has default 72, so writing 72 removes the key and reads still give 72. Entry 473 reads
// 1000 when nothing is stored, so a written 0 must stay in the file.
TEST_F(TableFixture, WritesOfDefaultsKeepTheFileConsistentWithReads) {
    IniPut(ConfigIni(), "CONFIG", "DevLostTime", "10");
    EXPECT_NE(reg->WriteIniInt(433, 72), 0);
    EXPECT_FALSE(IniValue(ConfigIni(), "CONFIG", "DevLostTime").has_value());
    EXPECT_EQ(reg->ReadIniInt(433), 72);

    EXPECT_NE(reg->WriteIniInt(473, 0), 0);
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "IntercomDelay"), "0") << "a deliberate 0 is kept";
    // A fresh registry has just the file to go by. Had the 0 not been stored, it would read 1000
    // here.
    auto fresh = Restart();
    fresh->Init();
    EXPECT_EQ(fresh->ReadIniInt(473), 0);
}

// The database is still closed for the first three reads, which therefore give default texts, and
// is opened before the stored row is read. Entry 431 is not indexed, so index 7 makes no
// difference to it.
TEST_F(TableFixture, IndexedWorkedCases) {
    db.rows[u"Subtitle_Enable2"] = u"1";
    IniPut(ConfigIni(), "EVENT", "3", "three");
    IniPut(install + "MapType.ini", "MAP_4", "Caption_2", "Map four");
    IniPut(install + "MapType.ini", "MAP_4", "VALUE", "12");

    EXPECT_EQ(U8(reg->ReadIniStrEx(342, 1)), "15") << "before login: the default text";
    EXPECT_EQ(U8(reg->ReadIniStrEx(343, 1)), "15");
    EXPECT_EQ(U8(reg->ReadIniStrEx(345, 1)), "16777215");
    db.open = true;
    EXPECT_EQ(U8(reg->ReadIniStrEx(341, 2)), "1");
    EXPECT_EQ(db.log.back(), "get Subtitle_Enable2");
    EXPECT_EQ(U8(reg->ReadIniStrEx(709, 3)), "three");
    EXPECT_EQ(U8(reg->ReadIniStrEx(431, 7)), U8(reg->ReadIniStr(431)));
    EXPECT_EQ(U8(reg->ReadIniStr(431)), "2");
    EXPECT_EQ(U8(reg->ReadIniStrEx(215, 4)), "Map four");
    EXPECT_EQ(U8(reg->ReadIniStrEx(216, 4)), "12");

    // Refusal is checked through both the plain and the indexed write, and 319 is tried through
    // each of them.
    for (int id : {308, 309, 311, 315, 319}) EXPECT_EQ(reg->WriteIniStr(id, W("1")), 0) << id;
    for (int id : {312, 313, 316, 317, 319}) EXPECT_EQ(reg->WriteIniStrEx(id, 1, W("1")), 0) << id;
    EXPECT_EQ(reg->UpdateIniStr(308, W("-1")), 1);
    EXPECT_EQ(U8(reg->ReadIniStr(308)), "-1");
}

// Entry 10006 comes from SetTreeAttentionCfg and not from an Init group, so another Init removes
// it until the folder is set again.
TEST_F(TableFixture, PathEntriesTellTheFiles) {
    EXPECT_EQ(U8(reg->ReadIniStr(10000)), ConfigIni());
    EXPECT_EQ(U8(reg->ReadIniStr(10005)), AppIni());
    EXPECT_EQ(U8(reg->ReadIniStr(10009)), install + "Map/map.ini");
    EXPECT_EQ(U8(reg->ReadIniStr(10006)), user + "TreeInfo/TreeInfo.ini");
    const CConfigInfo* info = nullptr;
    EXPECT_EQ(reg->GetConfigInfo(10008, info), 0);
    reg->Init();
    EXPECT_EQ(reg->GetConfigInfo(10006, info), 0) << "absent until the next login";
}

TEST_F(TableFixture, DeploymentAddressesAreEmptyAndBuiltInSecretsNeverSaved) {
    for (int id : {30, 5, 21, 61, 70, 80, 91, 103, 121, 123, 151, 1131}) EXPECT_EQ(U8(reg->ReadIniStr(id)), "") << id;
    const std::pair<int, const char*> secrets[] = {
        {117, "907381"}, {124, "60917253"}, {154, "rk5520917"}, {1129, "7f1e09c2-b6d4-4e7a-93f0-c85a2e61"},
        {1130, "c3b7e512-04fa-4b8d-9e61-a7f2d09c"},
    };
    // These reads are needed for the save check below. An entry that was never read is skipped by
    // the save anyway, so without them the absence of the values would prove nothing.
    for (const auto& [id, value] : secrets) EXPECT_EQ(U8(reg->ReadIniStr(id)), value) << id;
    reg->SaveINIToFile(nullptr);
    const std::string out = tmp.file("export.ini");
    reg->SaveINIToFile(W(out).GetString());
    for (const auto& [id, value] : secrets) {
        const CConfigInfo* info = Info(id);
        EXPECT_FALSE(IniValue(AppIni(), U8(info->section), U8(info->key)).has_value()) << id;
        EXPECT_FALSE(IniValue(out, U8(info->section), U8(info->key)).has_value()) << id;
    }
}

// The geocoder's own setting counts first, and -1 hands the choice to MAPTYPE, here 12. The result
// must be an accepted map type: 5 gives 0, while 3, 9 and 13 pass unchanged. The fallback goes
// through the same check, so MAPTYPE 4 gives 0 at the end.
TEST_F(TableFixture, GeocoderMapTypeFollowsItsTwoSettings) {
    CConfigPlenvoINI* single = CStaticObject<CConfigPlenvoINI>::GetInstance();
    // GetGeocoderMapType takes no registry argument and reads the shared instance, so that
    // instance, not the fixture's reg, is pointed at the test's folders.
    single->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
    IniPut(ConfigIni(), "MAP", "MAPTYPE", "12");
    const std::pair<const char*, int> cases[] = {{"-1", 12}, {"5", 0}, {"9", 9}, {"13", 13}, {"3", 3}};
    for (const auto& [geocoder, expected] : cases) {
        IniPut(install + "Map/map.ini", "Geocoder", "MapType", geocoder);
        single->Init();  // forget what was loaded
        EXPECT_EQ(GetGeocoderMapType(), expected) << geocoder;
    }
    IniPut(ConfigIni(), "MAP", "MAPTYPE", "4");
    IniPut(install + "Map/map.ini", "Geocoder", "MapType", "-1");
    single->Init();
    EXPECT_EQ(GetGeocoderMapType(), 0);
}

}  // namespace
