// The registry's rules on a small table of the tests' own.
#include <thread>

#include "base/Language.h"
#include "registry_fixture.h"

using F = ConfigFlag;

namespace {

// One row of the integer table: how a setting is registered, what the file holds for it and what
// ReadIniInt must give. Some rows fill in a default or a range that their flags make irrelevant,
// to show that the read passes over it.
struct IntCase {
    const char* what;
    uint32_t flags;
    const char* defaultText;
    int defaultInt;
    int minimum, maximum;
    const char* stored;  // null: no key
    int expected;
};

// A read parses the leading number, checks it against the range and falls back to the default when
// it lies outside. For "abc" with default 10 and range 5 to 999, the text parses as 0, 0 is below
// 5, and so 10 comes back. Without a usable stored text the default text is parsed if there is
// one, else the default integer counts.
TEST_F(RegistryFixture, IntegerReadsApplyDefaultsRangesAndBooleans) {
    const IntCase cases[] = {
        {"out of range reads as the default", F::Int | F::Ranged, "", 0, 0, 2, "5", 0},
        {"no key: default integer", F::Int | F::Ranged, "", 10, 5, 999, nullptr, 10},
        {"no key: default text", F::Int, "1000", 0, 0, 0, nullptr, 1000},
        {"empty stored text keeps the default text", F::Int, "1000", 0, 0, 0, "", 1000},
        {"blanks, sign, digits to the first other", F::Int, "", 0, 0, 0, "  -12abc", -12},
        {"not a number is 0, outside the range", F::Int | F::Ranged, "", 10, 5, 999, "abc", 10},
        {"range without the ranged flag is ignored", F::Int, "19", 19, 13, 99, "5", 5},
        {"boolean: any non-zero is 1", F::Bool, "", 0, 0, 0, "7", 1},
        {"boolean ignores its range", F::Bool | F::Ranged, "1", 1, 0, 1, "7", 1},
        {"boolean zero", F::Bool, "1", 1, 0, 0, "0", 0},
        {"text setting reads 0", 0, "5", 5, 0, 0, "5", 0},
        {"saturates", F::Int, "", 0, 0, 0, "99999999999", 2147483647},
        {"bounds are inclusive", F::Int | F::Ranged, "", 0, 1, 4, "4", 4},
    };
    int id = 1;
    for (const IntCase& c : cases) {
        std::string key = "K" + std::to_string(id);
        // A null leaves the key out of the file, while "" stores a key with nothing after it. The
        // two are separate cases in the file, but both must end at the default text.
        if (c.stored) IniPut(ConfigIni(), "CONFIG", key, c.stored);
        CConfigInfo row = Row(*reg, c.flags, "CONFIG", key.c_str(), c.defaultText, c.defaultInt);
        // Row is called without bounds here, so they are filled in before InsertNewConfig receives
        // the row.
        row.minimum = c.minimum;
        row.maximum = c.maximum;
        reg->InsertNewConfig(id, row);
        EXPECT_EQ(reg->ReadIniInt(id), c.expected) << c.what;
        ++id;
    }
    // The table uses up ids 1 to 13, so 999 is unknown. Reading an unknown id gives 0 or an empty
    // text and does not fail.
    EXPECT_EQ(reg->ReadIniInt(999), 0) << "unregistered";
    EXPECT_EQ(U8(reg->ReadIniStr(999)), "");
}

// The lengths lie around the points where a read may cut a text: a plain setting stops at 255
// characters, a LongText one at 51199. So 256 stored characters come back as 255, and 60000 as
// 51199, while the smaller sizes must come back whole however often the buffer has to grow.
TEST_F(RegistryFixture, TextReadsGrowTheirBufferUpToTheLimit) {
    struct Case {
        bool longText;
        size_t stored, expected;
    } cases[] = {
        {false, 30, 30},   {false, 31, 31},   {false, 32, 32},     {false, 130, 130},
        {false, 255, 255}, {false, 256, 255}, {false, 300, 255},   {true, 99, 99},
        {true, 100, 100},  {true, 5000, 5000}, {true, 51199, 51199}, {true, 60000, 51199},
    };
    int id = 1;
    for (const Case& c : cases) {
        std::string key = "T" + std::to_string(id);
        std::string text;
        // Cycling through the alphabet ties each letter to its position, so a shifted or repeated
        // piece changes the text. A run of one letter would reveal nothing but a wrong length.
        for (size_t i = 0; i < c.stored; ++i) text += static_cast<char>('a' + i % 26);
        IniPut(ConfigIni(), "TEXT", key, text);
        reg->InsertNewConfig(id, Row(*reg, c.longText ? uint32_t(F::LongText) : 0u, "TEXT", key.c_str(), ""));
        // Comparing with the first c.expected characters checks that a cut text keeps its
        // beginning, not just that it has the right length.
        EXPECT_EQ(U8(reg->ReadIniStr(id)), text.substr(0, c.expected)) << c.stored << (c.longText ? " long" : "");
        ++id;
    }
}

// Three entries with the same kind of store differ just in their flags. An ordinary entry goes to
// the file once, a NoCache entry goes there at each read, and an entry registered with Loaded
// counts as read already and gives its default.
TEST_F(RegistryFixture, LoadedValuesAreServedFromMemoryExceptNeverCached) {
    IniPut(ConfigIni(), "CONFIG", "A", "1");
    IniPut(ConfigIni(), "CONFIG", "B", "1");
    IniPut(ConfigIni(), "CONFIG", "C", "1");
    reg->InsertNewConfig(1, Row(*reg, F::Int, "CONFIG", "A", "0"));
    reg->InsertNewConfig(2, Row(*reg, F::Int | F::NoCache, "CONFIG", "B", "0"));
    reg->InsertNewConfig(3, Row(*reg, F::Int | F::Loaded, "CONFIG", "C", "10000", 10000));
    // These first reads have to come before the file changes below. They fill the cache, and
    // without them id 1 would load the new "2" and the check for caching would fail.
    EXPECT_EQ(reg->ReadIniInt(1), 1);
    EXPECT_EQ(reg->ReadIniInt(2), 1);
    EXPECT_EQ(reg->ReadIniInt(3), 10000) << "registered as loaded: the file is not read";
    IniPut(ConfigIni(), "CONFIG", "A", "2");
    IniPut(ConfigIni(), "CONFIG", "B", "2");
    EXPECT_EQ(reg->ReadIniInt(1), 1) << "cached";
    // The text read finds the value that the integer read loaded, so both views rest on one cached
    // text.
    EXPECT_EQ(U8(reg->ReadIniStr(1)), "1");
    EXPECT_EQ(reg->ReadIniInt(2), 2) << "never cached";
    // A never-cached entry keeps its last non-empty text when the key goes.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "B", nullptr, ConfigIni().c_str()));
    // The result is the 2 from the previous read, not the default 0.
    EXPECT_EQ(reg->ReadIniInt(2), 2);
    // Writes still reach the file of an entry registered as loaded.
    EXPECT_NE(reg->WriteIniInt(3, 5), 0);
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "C"), "5");
}

// All three stores hold a different text for the same section and key, so the text that comes back
// tells which store was asked. Id 1 carries both store flags and must go to the host, id 2 goes to
// the database, id 3 to the file, and id 4 has no store at all.
TEST_F(RegistryFixture, StoreIsHostProfileThenUserDatabaseThenIniFile) {
    db.open = true;
    db.rows[u"SecKey"] = u"from-db";
    FakeHostProfile::Values()[u"Sec/Key"] = u"from-host";
    IniPut(ConfigIni(), "Sec", "Key", "from-ini");
    reg->InsertNewConfig(1, Row(*reg, F::HostProfile | F::UserDatabase, "Sec", "Key", "def", 0, CONFIG_INI_NONE));
    reg->InsertNewConfig(2, Row(*reg, F::UserDatabase, "Sec", "Key", "def", 0, CONFIG_INI_NONE));
    reg->InsertNewConfig(3, Row(*reg, 0, "Sec", "Key", "def"));
    reg->InsertNewConfig(4, Row(*reg, 0, "", "", "memory", 0, CONFIG_INI_NONE));

    // Without a host read callback the host-profile setting keeps its default.
    EXPECT_EQ(U8(reg->ReadIniStr(1)), "def");
    SetRegistryCB(&FakeHostProfile::Get, &FakeHostProfile::Write);
    // A fresh registry starts without the test's rows, so all four are registered again below.
    // Keeping the old one would leave id 1 as it was read before the callbacks were set.
    reg = Restart();  // forget what was loaded
    reg->InsertNewConfig(1, Row(*reg, F::HostProfile | F::UserDatabase, "Sec", "Key", "def", 0, CONFIG_INI_NONE));
    reg->InsertNewConfig(2, Row(*reg, F::UserDatabase, "Sec", "Key", "def", 0, CONFIG_INI_NONE));
    reg->InsertNewConfig(3, Row(*reg, 0, "Sec", "Key", "def"));
    reg->InsertNewConfig(4, Row(*reg, 0, "", "", "memory", 0, CONFIG_INI_NONE));
    EXPECT_EQ(U8(reg->ReadIniStr(1)), "from-host");
    // One entry in the log means that the earlier read, made without callbacks, never reached the
    // host.
    ASSERT_EQ(FakeHostProfile::Log().size(), 1u);
    EXPECT_EQ(FakeHostProfile::Log()[0], "get Sec/Key def=def") << "section, key, current value as default";
    EXPECT_EQ(U8(reg->ReadIniStr(2)), "from-db");
    EXPECT_EQ(db.log.back(), "get SecKey") << "the name is the section followed by the key";
    EXPECT_EQ(U8(reg->ReadIniStr(3)), "from-ini");
    EXPECT_EQ(U8(reg->ReadIniStr(4)), "memory");

    // 7 is neither 0 nor 1, so the check can tell the host's own result from a plain success
    // value.
    EXPECT_EQ(reg->WriteIniStr(1, W("h2")), 7) << "the host's result, unchanged";
    EXPECT_EQ(FakeHostProfile::Log().back(), "write Sec/Key=h2");
    // Id 4 has neither a store flag nor a file, so the write has nowhere to go and reports 0.
    EXPECT_EQ(reg->WriteIniStr(4, W("x")), 0) << "memory only: no store takes the write";
}

// While the database is closed a read gives the default, but the entry must not count as loaded.
// Otherwise 38 would stay in memory and hide the user's 55 for the rest of the run. Once the open
// database has answered, normal caching begins, which is why the later change to 56 is not seen.
TEST_F(RegistryFixture, UserDatabaseReadBeforeLoginDoesNotFreezeTheDefault) {
    db.rows[u"TrackEventHeight"] = u"55";
    reg->InsertNewConfig(281, Row(*reg, F::UserDatabase | F::Int | F::Ranged, "TrackEventHeight", "", "38", 38,
                                  CONFIG_INI_NONE, 0, 100));
    EXPECT_EQ(reg->ReadIniInt(281), 38) << "before the login";
    // The refused write must leave nothing in memory either: the read after the login gives 55,
    // not 60.
    EXPECT_EQ(reg->WriteIniInt(281, 60), 0) << "the database is closed";
    db.open = true;
    EXPECT_EQ(reg->ReadIniInt(281), 55) << "after the login the stored row is read";
    db.rows[u"TrackEventHeight"] = u"56";
    EXPECT_EQ(reg->ReadIniInt(281), 55) << "and then served from memory";
}

// One write and what must follow from it: the text held in memory, the presence of the key in the
// file, and the text that a later run reads.
struct WriteCase {
    const char* what;
    uint32_t flags;
    const char* defaultText;
    int defaultInt;
    const char* written;
    bool keyStored;           // the file holds the key afterwards
    const char* readAfterRestart;  // ReadIniStr of a fresh registry
};

// A key may be dropped when a read without it gives the same value, judged by the integer for
// number settings and by the text for text settings. With default text "1000" and default integer
// 0, a written "0" matches the default integer, yet a read without the key would give 1000, so "0"
// has to be stored. NeverDelete turns the dropping off.
TEST_F(RegistryFixture, WriteDeletesTheKeyOnlyWhenAReadGivesTheSameBack) {
    const WriteCase cases[] = {
        {"default text and integer", F::Int, "72", 72, "72", false, "72"},
        {"0 where the default text is 1000", F::Int, "1000", 0, "0", true, "0"},
        {"the default text itself", F::Int, "1000", 0, "1000", false, "1000"},
        {"integer default with empty text", F::Int | F::Ranged, "", 10, "10", false, ""},
        {"text setting written 0", 0, "", 0, "0", true, "0"},
        {"text default written empty", 0, "abc", 0, "", true, "abc"},
        {"text written as its default", 0, "abc", 0, "abc", false, "abc"},
        {"never deleted", F::Int | F::NeverDelete, "5", 5, "5", true, "5"},
        {"other value", F::Bool, "1", 1, "0", true, "0"},
    };
    int id = 1;
    for (const WriteCase& c : cases) {
        std::string key = "W" + std::to_string(id);
        // The key exists beforehand with another text, so its absence afterwards can come only
        // from a deletion by the write.
        IniPut(ConfigIni(), "CONFIG", key, "old");
        reg->InsertNewConfig(id, Row(*reg, c.flags, "CONFIG", key.c_str(), c.defaultText, c.defaultInt));
        EXPECT_NE(reg->WriteIniStr(id, W(c.written)), 0) << c.what;
        // Memory holds the written text even where a restart gives another one. An empty text over
        // the default "abc" reads as empty now, but as "abc" in the next run, because an empty
        // stored text yields the default.
        EXPECT_EQ(U8(reg->ReadIniStr(id)), c.written) << c.what << ": memory holds what was written";
        EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", key).has_value(), c.keyStored) << c.what;

        // The fresh registry knows nothing but the file, so it stands for the next run of the
        // program. The old one stays alive for the comparison of integers below.
        auto fresh = Restart();
        fresh->InsertNewConfig(id, Row(*fresh, c.flags, "CONFIG", key.c_str(), c.defaultText, c.defaultInt));
        EXPECT_EQ(U8(fresh->ReadIniStr(id)), c.readAfterRestart) << c.what;
        // The text may change across a restart, but the number may not. Writing "10" over default
        // integer 10 with empty default text removes the key: the fresh text is empty, while both
        // registries still read 10.
        if (c.flags & (F::Int | F::Bool)) {
            EXPECT_EQ(fresh->ReadIniInt(id), reg->ReadIniInt(id)) << c.what;
        }
        ++id;
    }
}

// Three ways for a write to come to nothing: the entry is read-only, the id is unknown, or the
// file cannot be written. Each reports 0 to the caller.
TEST_F(RegistryFixture, RefusedAndFailedWritesLeaveTheEntryAlone) {
    reg->InsertNewConfig(1, Row(*reg, F::ReadOnly | F::Int, "CONFIG", "RO", "3", 3));
    EXPECT_EQ(reg->WriteIniStr(1, W("4")), 0);
    EXPECT_EQ(reg->WriteIniInt(99, 4), 0) << "unregistered";
    EXPECT_FALSE(IniValue(ConfigIni(), "CONFIG", "RO").has_value());

    // A file in a folder that does not exist cannot be written.
    auto r = ConfigRegistryTestPeer::Make();
    // A second registry gets the bad folder, so the fixture's own registry keeps its paths.
    r->CheckKestroClientIni(W(tmp.path() + "/missing").GetString(), W(install).GetString());
    r->InsertNewConfig(2, Row(*r, F::Int, "CONFIG", "X", "1", 1));
    EXPECT_EQ(r->WriteIniInt(2, 9), 0);
    // Memory may take the new value only after the store has accepted it. Otherwise this run would
    // show 9 and the next one 1 again.
    EXPECT_EQ(r->ReadIniInt(2), 1) << "the value is unchanged";
}

// The value written equals the default in both text and integer, the very case in which a file
// setting loses its key. A database setting must send the full value instead, so the row is there
// afterwards.
TEST_F(RegistryFixture, DatabaseWritesCarryTheFullValue) {
    reg->InsertNewConfig(1, Row(*reg, F::UserDatabase | F::Int, "SubtitleEnable", "", "1", 1, CONFIG_INI_NONE));
    EXPECT_EQ(reg->WriteIniInt(1, 1), 0) << "closed before the login";
    db.open = true;
    EXPECT_EQ(reg->WriteIniInt(1, 1), 1);
    EXPECT_EQ(db.log.back(), "set SubtitleEnable=1") << "a default value is stored, never a deletion";
}

// An update sets the value in memory, passes over the read-only flag and touches no store, whereas
// a write is refused for a read-only entry. A later SaveINIToFile does store an updated value when
// its entry is not read-only, as the save tests show.
TEST_F(RegistryFixture, UpdatesChangeMemoryOnly) {
    IniPut(ConfigIni(), "CONFIG", "U", "5");
    reg->InsertNewConfig(1, Row(*reg, F::Int, "CONFIG", "U", "0"));
    reg->InsertNewConfig(2, Row(*reg, F::ReadOnly | F::LongText, "Alarm", "Whitelist", "", 0, CONFIG_INI_APP));
    // This entry has no store. Loaded lets it start from its default without a read, and ReadOnly
    // turns writes away, so UpdateIniInt is what changes it.
    reg->InsertNewConfig(3, Row(*reg, F::Bool | F::ReadOnly | F::Loaded, "", "", "", 0, CONFIG_INI_NONE));
    EXPECT_EQ(reg->UpdateIniInt(1, 9), 1);
    EXPECT_EQ(reg->ReadIniInt(1), 9);
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "U"), "5") << "nothing stored";
    EXPECT_EQ(reg->WriteIniStr(2, W("x")), 0);
    EXPECT_EQ(reg->UpdateIniStr(2, W("-1")), 1) << "read-only entries accept updates";
    EXPECT_EQ(U8(reg->ReadIniStr(2)), "-1");
    EXPECT_EQ(reg->ReadIniInt(3), 0);
    EXPECT_EQ(reg->UpdateIniInt(3, 1), 1);
    EXPECT_EQ(reg->ReadIniInt(3), 1);
    EXPECT_EQ(reg->UpdateIniInt(4, 1), 0) << "unregistered";
    // Init clears the registry and registers the built-in settings. Id 1 then belongs to one of
    // those, so neither the updated 9 nor the "5" stored under the test's key can show up.
    reg->Init();
    EXPECT_EQ(reg->ReadIniInt(1), 0) << "Init forgets updates and test rows";
}

// The index replaces %d in the key, or in the section when IndexInSection is set. Index 3 on id 2
// reads key "3" of EVENT, and index 4 on id 3 reads VALUE of section MAP_4. For a database entry
// the formatted key is joined to the section, giving Subtitle_Enable2.
TEST_F(RegistryFixture, IndexedEntriesFormatTheirSectionOrKeyAndAreNeverCached) {
    db.open = true;
    db.rows[u"Subtitle_Enable2"] = u"1";
    IniPut(ConfigIni(), "EVENT", "3", "event three");
    IniPut(install + "MapType.ini", "MAP_4", "VALUE", "12");
    reg->InsertNewConfigEx(1, Row(*reg, F::UserDatabase, "Subtitle_", "Enable%d", "", 0, CONFIG_INI_NONE));
    reg->InsertNewConfigEx(2, Row(*reg, 0, "EVENT", "%d", "none"));
    reg->InsertNewConfigEx(3, Row(*reg, F::IndexInSection | F::Int, "MAP_%d", "VALUE", "", 0, CONFIG_INI_MAPTYPE));
    reg->InsertNewConfigEx(4, Row(*reg, F::ReadOnly | F::IndexInSection, "CLASSIFY_%d", "TYPES", "", 0));
    // Registered through the plain call, so the indexed methods must ignore the index they are
    // given and treat it as an ordinary setting.
    reg->InsertNewConfig(5, Row(*reg, F::Int, "LANGUAGE", "CUR_LANG", "0", 0, CONFIG_INI_LANG));
    IniPut(appData + "/Lang.ini", "LANGUAGE", "CUR_LANG", "2");

    EXPECT_EQ(U8(reg->ReadIniStrEx(1, 2)), "1");
    EXPECT_EQ(db.log.back(), "get Subtitle_Enable2");
    EXPECT_EQ(U8(reg->ReadIniStrEx(2, 3)), "event three");
    EXPECT_EQ(U8(reg->ReadIniStrEx(2, 4)), "none") << "missing member: default text";
    EXPECT_EQ(U8(reg->ReadIniStrEx(3, 4)), "12");
    EXPECT_EQ(U8(reg->ReadIniStrEx(5, 7)), "2") << "not indexed: the plain read";

    // Id 2 has no NoCache flag. It is read afresh because it is an indexed entry: one entry serves
    // many indexes, so a single cached value could belong to the wrong one.
    IniPut(ConfigIni(), "EVENT", "3", "changed");
    EXPECT_EQ(U8(reg->ReadIniStrEx(2, 3)), "changed") << "never cached";

    EXPECT_NE(reg->WriteIniStrEx(2, 5, W("five")), 0);
    EXPECT_EQ(IniValue(ConfigIni(), "EVENT", "5"), "five");
    // This differs from a plain write, which stores an empty text as a key. Here the key goes, so
    // a later read of index 5 would give the default "none".
    EXPECT_NE(reg->WriteIniStrEx(2, 5, W("")), 0);
    EXPECT_FALSE(IniValue(ConfigIni(), "EVENT", "5").has_value()) << "empty deletes the key";
    EXPECT_EQ(reg->WriteIniStrEx(4, 1, W("x")), 0) << "read-only";
    // The test put no row for index 3 into the database, and the deletion still reports 1.
    EXPECT_EQ(reg->WriteIniStrEx(1, 3, W("")), 1);
    EXPECT_EQ(db.log.back(), "del Subtitle_Enable3") << "empty deletes the row";
    EXPECT_NE(reg->WriteIniStrEx(5, 0, W("3")), 0) << "not indexed: the plain write";
    EXPECT_EQ(IniValue(appData + "/Lang.ini", "LANGUAGE", "CUR_LANG"), "3");
}

// Bounds are reported just for entries that are Int and Ranged but not Bool; the others give 0.
// IsCheckNumRange also wants the two bounds to differ, so 7 to 7 is no range although both bounds
// read as 7. ReadDefaultInt heeds neither flags nor bounds: 42 comes back even for a range of 0 to
// 1.
TEST_F(RegistryFixture, RangeQueriesOnlyForRangedIntegers) {
    struct Case {
        uint32_t flags;
        int minimum, maximum;
        int isRange, readMin, readMax;
    } cases[] = {
        {F::Int | F::Ranged, 5, 999, 1, 5, 999},
        {F::Int | F::Ranged, 7, 7, 0, 7, 7},
        {F::Int, 13, 99, 0, 0, 0},
        {F::Bool | F::Int | F::Ranged, 0, 1, 0, 0, 0},
        {F::Ranged, 0, 1, 0, 0, 0},
    };
    int id = 1;
    for (const Case& c : cases) {
        reg->InsertNewConfig(id, Row(*reg, c.flags, "R", "R", "", 42, CONFIG_INI_CONFIG, c.minimum, c.maximum));
        EXPECT_EQ(reg->IsCheckNumRange(id), c.isRange) << id;
        EXPECT_EQ(reg->ReadMinInt(id), c.readMin) << id;
        EXPECT_EQ(reg->ReadMaxInt(id), c.readMax) << id;
        EXPECT_EQ(reg->ReadDefaultInt(id), 42) << id;
        ++id;
    }
    EXPECT_EQ(reg->IsCheckNumRange(100) + reg->ReadMinInt(100) + reg->ReadMaxInt(100) + reg->ReadDefaultInt(100), 0);
    const CConfigInfo* info = nullptr;
    EXPECT_EQ(reg->GetConfigInfo(100, info), 0);
    // A failed lookup leaves the caller with a null pointer, so the return value has to be checked
    // before info is used.
    EXPECT_EQ(info, nullptr);
    reg->InsertNewConfigEx(200, Row(*reg, 0, "S", "K%d", "x"));
    ASSERT_EQ(reg->GetConfigInfo(200, info), 1) << "the indexed map is searched too";
    EXPECT_EQ(U8(info->key), "K%d");
}

// A second registration under a known id is dropped whole, not merged and not swapped in.
// InsertNewConfigPath makes an entry whose value is the path itself: it has no file and counts as
// loaded, so no read goes to a store, and writes are refused.
TEST_F(RegistryFixture, FirstRegistrationOfAnIdStays) {
    reg->InsertNewConfig(1, Row(*reg, 0, "A", "first", "1"));
    reg->InsertNewConfig(1, Row(*reg, 0, "A", "second", "2"));
    const CConfigInfo* info = nullptr;
    ASSERT_EQ(reg->GetConfigInfo(1, info), 1);
    EXPECT_EQ(U8(info->key), "first");
    reg->InsertNewConfigPath(2, W("/p/x.ini"));
    ASSERT_EQ(reg->GetConfigInfo(2, info), 1);
    EXPECT_EQ(info->flags, F::ReadOnly | F::Loaded);
    EXPECT_EQ(info->file, nullptr);
    EXPECT_EQ(U8(reg->ReadIniStr(2)), "/p/x.ini");
    EXPECT_EQ(reg->WriteIniStr(2, W("y")), 0);
}

// ---------------------------------------------------------------------------
// Saving and export

class SaveFixture : public RegistryFixture {
protected:
    // Ten entries cover the states in which a save can find a setting: unread, read at its
    // default, written, updated, holding a built-in text, read-only, a database row loaded or not,
    // a host setting, and one registered as loaded.
    void SetUp() override {
        RegistryFixture::SetUp();
        db.open = true;
        IniPut(ConfigIni(), "CONFIG", "Untouched", "user value");
        IniPut(ConfigIni(), "CONFIG", "ReadAtDefault", "72");
        IniPut(ConfigIni(), "CONFIG", "Written", "1");
        IniPut(AppIni(), "CONFIG", "Updated", "3");
        IniPut(AppIni(), "Alarm", "Whitelist", "keep me");
        db.rows[u"NeverLoaded"] = u"row";
        db.rows[u"LoadedRow"] = u"9";
        reg->InsertNewConfig(1, Row(*reg, 0, "CONFIG", "Untouched", "default"));
        reg->InsertNewConfig(2, Row(*reg, F::Int, "CONFIG", "ReadAtDefault", "72", 72));
        reg->InsertNewConfig(3, Row(*reg, F::Int, "CONFIG", "Written", "0"));
        reg->InsertNewConfig(4, Row(*reg, F::Int, "CONFIG", "Updated", "0", 0, CONFIG_INI_APP));
        reg->InsertNewConfig(5, Row(*reg, 0, "SOLBREKOCX", "WrendPassWord", "907381", 0, CONFIG_INI_APP));
        reg->InsertNewConfig(6, Row(*reg, F::ReadOnly | F::LongText, "Alarm", "Whitelist", "", 0, CONFIG_INI_APP));
        reg->InsertNewConfig(7, Row(*reg, F::UserDatabase, "NeverLoaded", "", "", 0, CONFIG_INI_NONE));
        reg->InsertNewConfig(8, Row(*reg, F::UserDatabase | F::Int, "LoadedRow", "", "", 0, CONFIG_INI_NONE));
        reg->InsertNewConfig(9, Row(*reg, F::HostProfile, "Account", "Version", "", 0, CONFIG_INI_NONE));
        reg->InsertNewConfig(10, Row(*reg, F::Int | F::Loaded, "CONFIG", "RegisteredLoaded", "0"));

        // From here on the entries are brought into those states. Ids 1, 7, 9 and 10 are left
        // alone on purpose.
        EXPECT_EQ(reg->ReadIniInt(2), 72);
        EXPECT_NE(reg->WriteIniInt(3, 5), 0);
        EXPECT_EQ(reg->UpdateIniInt(4, 8), 1);
        EXPECT_EQ(U8(reg->ReadIniStr(5)), "907381");
        EXPECT_EQ(U8(reg->ReadIniStr(6)), "keep me");
        EXPECT_EQ(reg->ReadIniInt(8), 9);
        // Memory now holds the default 0 while the database row still says 9, which gives the save
        // a row to delete.
        EXPECT_EQ(reg->UpdateIniInt(8, 0), 1);
        // Memory and file now differ for a read-only entry, so a save that failed to skip it would
        // show in the file.
        EXPECT_EQ(reg->UpdateIniStr(6, W("changed")), 1);
        // Loading id 8 has left entries in the log. Clearing them lets the tests see just what the
        // save itself does.
        db.log.clear();
    }
};

// A null path sends each value back to its own store. An unread entry holds no more than its
// default, so writing it would destroy what the user stored: id 1 has "default" in memory but
// "user value" in the file.
TEST_F(SaveFixture, SaveWritesBackOnlyWhatThisRunLoadedOrSet) {
    reg->SaveINIToFile(nullptr);
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "Untouched"), "user value") << "never read: not overwritten";
    EXPECT_FALSE(IniValue(ConfigIni(), "CONFIG", "ReadAtDefault").has_value()) << "loaded default: deleted";
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "Written"), "5");
    EXPECT_EQ(IniValue(AppIni(), "CONFIG", "Updated"), "8") << "updates are saved";
    EXPECT_FALSE(IniValue(AppIni(), "SOLBREKOCX", "WrendPassWord").has_value()) << "no built-in password";
    EXPECT_EQ(IniValue(AppIni(), "Alarm", "Whitelist"), "keep me") << "read-only: skipped";
    EXPECT_FALSE(IniValue(ConfigIni(), "CONFIG", "RegisteredLoaded").has_value());
    EXPECT_EQ(db.rows.count(u"NeverLoaded"), 1u) << "a row never loaded stays";
    EXPECT_EQ(db.rows.count(u"LoadedRow"), 0u) << "a loaded row at its default is deleted";
    // The whole log is compared, so the save may not touch any other row, not even by reading it.
    EXPECT_EQ(db.log, std::vector<std::string>{"del LoadedRow"});
    EXPECT_TRUE(FakeHostProfile::Log().empty()) << "host-profile settings are not saved";
}

// With a path, the settings of different files land in one file under their own sections. An
// unread setting must be exported with the text from its file, not with its default, so the export
// has to load it first.
TEST_F(SaveFixture, ExportPutsEveryIniSettingIntoOneFileAndNoDatabaseRow) {
    const std::string out = tmp.file("export.ini");
    reg->SaveINIToFile(W(out).GetString());
    EXPECT_EQ(IniValue(out, "CONFIG", "Untouched"), "user value") << "exported as the file holds it";
    EXPECT_FALSE(IniValue(out, "CONFIG", "ReadAtDefault").has_value());
    EXPECT_EQ(IniValue(out, "CONFIG", "Written"), "5");
    EXPECT_EQ(IniValue(out, "CONFIG", "Updated"), "8");
    EXPECT_FALSE(IniValue(out, "SOLBREKOCX", "WrendPassWord").has_value()) << "no built-in password";
    // Read-only entries stay out of the export as well, even though this one holds an updated
    // text.
    EXPECT_FALSE(IniValue(out, "Alarm", "Whitelist").has_value());
    EXPECT_TRUE(db.log.empty()) << "no database row is touched";
    // Saving with a null path deletes this key because it is at its default. An export must leave
    // it where it is.
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "ReadAtDefault"), "72") << "own files untouched";
    EXPECT_EQ(U8(reg->ReadIniStr(1)), "user value");

    // A password the user did set is part of the export.
    EXPECT_NE(reg->WriteIniStr(5, W("mine")), 0);
    // The text now differs from the built-in one, and that is what lets it into the file.
    reg->SaveINIToFile(W(out).GetString());
    EXPECT_EQ(IniValue(out, "SOLBREKOCX", "WrendPassWord"), "mine");
}

// ---------------------------------------------------------------------------
// Language tags

class LangFixture : public RegistryFixture {
protected:
    // Sets up one case of each kind for the lookups: 12 and 7 have texts, 13 exists but is empty,
    // and 99 is absent. The formatting functions take their texts from the shared language
    // instance, so the tests stop here if it cannot load the file.
    void SetUp() override {
        RegistryFixture::SetUp();
        langFile = tmp.file("lang.ini");
        IniPut(langFile, "STRING", "12", "Twelve");
        IniPut(langFile, "STRING", "7", "Seven");
        IniPut(langFile, "STRING", "13", "");
        ASSERT_NE(GetLanguageInstance(), nullptr);
        ASSERT_EQ(GetLanguageInstance()->SetFile(W(langFile).GetString()), 1);
    }
    // The language instance is shared by the whole process. It is deleted before the base class
    // cleans up, so that the next test does not inherit the texts of this one.
    void TearDown() override {
        DeleteLanguageInstance();
        RegistryFixture::TearDown();
    }
    std::string langFile;
};

// A tag is matched without regard to case, and leading zeros do not matter: 0012 finds text 12.
// Numbers without a text vanish, while brackets that hold no tag stay as they are. The table also
// fixes the odd inputs: a tag that is never closed drops the rest of the text, and an open bracket
// before a tag is swallowed together with what lies between them.
TEST_F(LangFixture, LangIdTagsAreExpanded) {
    const std::pair<const char*, const char*> cases[] = {
        {"a[LANGID=12]b[x]c[]d]", "aTwelveb[x]c[]d]"},
        {"[langid=7]!", "Seven!"},
        {"x[LangId=0012]", "xTwelve"},
        {"ab[LANGID=12", "ab"},
        {"a[b[LANGID=7]c", "aSevenc"},
        {"[LANGID=99]|[LANGID=13]|", "||"},
        {"[LANGID]", "[LANGID]"},
        {"]]", "]]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(FormatStrLangID(W(c.first))), c.second) << c.first;
}

// Here the whole text is the number. A number whose text is empty or absent comes back unchanged,
// unlike the tag form, which turns it into nothing.
TEST_F(LangFixture, NumberTextsNameALanguageText) {
    const std::pair<const char*, const char*> cases[] = {
        {"12", "Twelve"}, {" 7", "Seven"}, {"0", "0"}, {"13", "13"}, {"99", "99"}, {"abc", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(FormatStrLangIDEx(W(c.first))), c.second) << c.first;
}

// Expansion applies to the text handed out. The entry itself keeps the tag, as the last check
// shows, so the tag is not lost from the stored setting by reading it.
TEST_F(LangFixture, TextReadsExpandButKeepTheStoredText) {
    IniPut(AppIni(), "CLASSIFY_1", "LANGID", "7");
    reg->InsertNewConfig(1, Row(*reg, F::LangId, "S", "A", "[LANGID=12]!"));
    reg->InsertNewConfig(2, Row(*reg, F::LangIdNumber, "S", "B", "12"));
    // With both flags set, the text is searched for tags and not looked up as a number. "12"
    // contains no tag and therefore stays "12".
    reg->InsertNewConfig(3, Row(*reg, F::LangId | F::LangIdNumber, "S", "C", "12"));
    // The index chooses the section first, and the "7" found there is then looked up as a language
    // number.
    reg->InsertNewConfigEx(4, Row(*reg, F::LangIdNumber | F::IndexInSection, "CLASSIFY_%d", "LANGID", "", 0,
                                  CONFIG_INI_APP));
    EXPECT_EQ(U8(reg->ReadIniStr(1)), "Twelve!");
    EXPECT_EQ(U8(reg->ReadIniStr(2)), "Twelve");
    EXPECT_EQ(U8(reg->ReadIniStr(3)), "12") << "the tag form wins";
    EXPECT_EQ(U8(reg->ReadIniStrEx(4, 1)), "Seven");
    const CConfigInfo* info = nullptr;
    ASSERT_EQ(reg->GetConfigInfo(1, info), 1);
    EXPECT_EQ(U8(info->value), "[LANGID=12]!");
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(RegistryFixture, FilePathsFollowTheFolders) {
    using P = ConfigRegistryTestPeer;
    // The user's files lie in the data folder, the others below the install folder. The install
    // path already ends in a slash and appData does not, hence the different joins.
    EXPECT_EQ(U8(P::Path(*reg, CONFIG_INI_CONFIG)), appData + "/config.ini");
    EXPECT_EQ(U8(P::Path(*reg, CONFIG_INI_LANG)), appData + "/Lang.ini");
    EXPECT_EQ(U8(P::Path(*reg, CONFIG_INI_MAP)), install + "Map/map.ini");
    EXPECT_EQ(U8(P::Path(*reg, CONFIG_INI_COMMIMG)), install + "Theme/Common/CommImg.ini");
    EXPECT_EQ(U8(P::Path(*reg, CONFIG_INI_GPSSTATUS)), install + "gpsstatus.ini");
    EXPECT_EQ(U8(P::Path(*reg, CONFIG_INI_TREEINFO)), "") << "known only after login";

    // A setting refers to the path text itself: a later change applies.
    reg->InsertNewConfigEx(360, Row(*reg, F::IndexInSection | F::LongText, "ADDITIONAL_%d", "VehiID", "", 0,
                                    CONFIG_INI_TREEINFO));
    // With no path known yet the read gives the default and does not fail.
    EXPECT_EQ(U8(reg->ReadIniStrEx(360, 1)), "");
    const std::string user = tmp.path() + "/user/";
    // CreateDirectoryA makes one level at a time, so the parent comes first, and both folders must
    // exist before the file can be written.
    CreateDirectoryA(user.c_str(), nullptr);
    CreateDirectoryA((user + "TreeInfo").c_str(), nullptr);
    IniPut(user + "TreeInfo/TreeInfo.ini", "ADDITIONAL_1", "VehiID", "1,2,3");
    reg->SetTreeAttentionCfg(W(user + "TreeInfo/"));
    EXPECT_EQ(U8(reg->ReadIniStrEx(360, 1)), "1,2,3");
    EXPECT_EQ(U8(reg->ReadIniStr(10006)), user + "TreeInfo/TreeInfo.ini");
    // This is the exception to the rule that a first registration stays: entry 10006 must take the
    // new path, or it would still name the previous user's file.
    reg->SetTreeAttentionCfg(W(tmp.path() + "/other/"));
    EXPECT_EQ(U8(reg->ReadIniStr(10006)), tmp.path() + "/other/TreeInfo.ini") << "the entry follows a new login";
}

TEST_F(RegistryFixture, ConfigIsSeededFromTheInstalledCopyOnlyWhenMissing) {
    const std::string data2 = tmp.path() + "/data2";
    CreateDirectoryA(data2.c_str(), nullptr);
    // The installed copy carries the extra ending .bak, and CheckKestroClientIni has to place it
    // in the data folder as config.ini.
    IniPut(install + "config.ini.bak", "CONFIG", "Seed", "yes");
    auto r = ConfigRegistryTestPeer::Make();
    r->CheckKestroClientIni(W(data2).GetString(), W(install).GetString());
    EXPECT_EQ(IniValue(data2 + "/config.ini", "CONFIG", "Seed"), "yes");

    IniPut(data2 + "/config.ini", "CONFIG", "Seed", "mine");
    r->CheckKestroClientIni(W(data2).GetString(), W(install).GetString());
    EXPECT_EQ(IniValue(data2 + "/config.ini", "CONFIG", "Seed"), "mine") << "an existing file is kept";
}

// When the stored folder does not exist, the read gives a folder under the home folder and also
// creates it. The replacement stays in memory: the save below must not put it in place of the
// user's own path, which may be valid again later, for instance on a drive that is not connected
// now.
TEST_F(RegistryFixture, MissingDownloadFolderIsReplacedUnderTheHomeFolder) {
    const std::string existing = tmp.path() + "/shots/";
    CreateDirectoryA(existing.c_str(), nullptr);
    IniPut(ConfigIni(), "CONFIG", "IMGPATH", "/no/such/folder/");
    IniPut(ConfigIni(), "CONFIG", "DOWNPATH", existing);
    reg->InsertNewConfig(540, Row(*reg, 0, "CONFIG", "IMGPATH", ""));
    reg->InsertNewConfig(541, Row(*reg, 0, "CONFIG", "DOWNPATH", ""));
    const std::string expected = home + "/GPS_DOWNLOAD/CAPTURE_IMAGE/";
    EXPECT_EQ(U8(reg->ReadIniStr(540)), expected);
    EXPECT_TRUE(IsExistingFolderPath(expected.c_str()));
    EXPECT_EQ(U8(reg->ReadIniStr(541)), existing) << "an existing folder stays";
    reg->SaveINIToFile(nullptr);
    EXPECT_EQ(IniValue(ConfigIni(), "CONFIG", "IMGPATH"), "/no/such/folder/") << "the file keeps the old text";

    CString other = W("/no/such");
    // Id 77 is not registered here, and its number becomes the folder name. The result 1 says that
    // the path was replaced.
    EXPECT_EQ(reg->CheckPathExist(77, other), 1);
    EXPECT_EQ(U8(other), home + "/GPS_DOWNLOAD/77/");
    EXPECT_TRUE(IsExistingFolderPath((home + "/GPS_DOWNLOAD/77").c_str()));
    // The variable now holds the folder created just before, so there is nothing to replace and
    // the result is 0.
    EXPECT_EQ(reg->CheckPathExist(541, other), 0);
}

// ---------------------------------------------------------------------------

TEST_F(RegistryFixture, ConcurrentReadersAndWritersSeeWholeValues) {
    // The file holds 100, one of the two values the updater uses. A reader that gets the default 0
    // has therefore seen an entry before its load was finished.
    for (int id = 1; id <= 4; ++id) {
        std::string key = "C" + std::to_string(id);
        IniPut(ConfigIni(), "CONFIG", key, "100");
        reg->InsertNewConfig(id, Row(*reg, F::Int, "CONFIG", key.c_str(), "0"));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                // Adding t makes the threads start on different ids, so they overlap on loads as
                // well as on cached reads. For i = 3 and t = 2 the id is 1 + 5 % 4 = 2.
                int id = 1 + (i + t) % 4;
                if (t == 0)
                    reg->UpdateIniInt(id, 100 + i % 2);
                else
                    EXPECT_TRUE(reg->ReadIniInt(id) == 100 || reg->ReadIniInt(id) == 101);
            }
        });
    // The threads must be joined before the vector goes away, because destroying a running
    // std::thread ends the program.
    for (auto& th : threads) th.join();
    for (int id = 1; id <= 4; ++id) EXPECT_GE(reg->ReadIniInt(id), 100);
}

}  // namespace

// A store that reads another setting while the registry loads from it: the
// load path holds the registry's lock and must let the same thread back in.
class ReenteringStore : public FakeUserStore {
public:
    // Not owned. It has to be set before the registry reads through this store, since
    // US_GetSetting uses it without a check.
    CConfigPlenvoINI* reg = nullptr;
    // Stays at -1 until US_GetSetting has run, so a final 42 also proves that the nested read took
    // place.
    int seen = -1;
    CString US_GetSetting(const WCHAR* name, const WCHAR* defaultText) override {
        // Id 1 has not been read before in the test, so this is a second load inside the first one
        // and not just a look into the cache.
        seen = reg->ReadIniInt(1);
        return FakeUserStore::US_GetSetting(name, defaultText);
    }
};

TEST_F(RegistryFixture, LoadThatReadsTheRegistryAgainDoesNotBlock) {
    using F = ConfigFlag;
    ReenteringStore store;
    store.reg = reg.get();
    store.open = true;
    store.rows[u"SecKey"] = u"stored";
    SetUserSettingStore(&store);
    IniPut(ConfigIni(), "CONFIG", "C1", "42");
    reg->InsertNewConfig(1, Row(*reg, F::Int, "CONFIG", "C1", "0"));
    reg->InsertNewConfig(2, Row(*reg, F::UserDatabase | F::NoCache, "Sec", "Key", "def", 0, CONFIG_INI_NONE));
    // The thread reads id 2, the registry calls the store, and the store reads id 1 through the
    // registry. A lock that did not admit its own holder would leave this thread hanging and the
    // join waiting. After the join the main thread may read store.seen.
    std::thread other([&] { EXPECT_EQ(U8(reg->ReadIniStr(2)), "stored"); });
    other.join();
    EXPECT_EQ(store.seen, 42);
    // The store is a local variable, so the fixture's database is put back before it is destroyed.
    SetUserSettingStore(&db);
}

// Three threads read a cached text that a fourth keeps replacing, and now and then they also read
// a setting that must be loaded each time. Readers of the cache thus overlap with both updates and
// loads.
TEST_F(RegistryFixture, CachedTextsReadInParallelWhileAnotherThreadWrites) {
    using F = ConfigFlag;
    IniPut(ConfigIni(), "CONFIG", "T1", "a");
    reg->InsertNewConfig(1, Row(*reg, 0, "CONFIG", "T1", ""));
    IniPut(ConfigIni(), "CONFIG", "N1", "7");
    reg->InsertNewConfig(2, Row(*reg, F::Int | F::NoCache, "CONFIG", "N1", "0"));
    // Loads the text before the threads start, so their reads take the cached path from the first
    // step.
    ASSERT_EQ(U8(reg->ReadIniStr(1)), "a");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 300; ++i) {
                if (t == 0) {
                    reg->UpdateIniStr(1, W(i % 2 ? "b" : "a"));
                } else {
                    const std::string v = U8(reg->ReadIniStr(1));
                    EXPECT_TRUE(v == "a" || v == "b") << v;
                    // Steps 0, 50 and so on up to 250 reach the file, six times for each reader.
                    // That is enough to mix loads in without making them the main work.
                    if (i % 50 == 0) {
                        EXPECT_EQ(reg->ReadIniInt(2), 7);
                    }
                }
            }
        });
    for (auto& th : threads) th.join();
    // A setting that is never cached still follows its file.
    IniPut(ConfigIni(), "CONFIG", "N1", "8");
    EXPECT_EQ(reg->ReadIniInt(2), 8);
}
