// The alarm-action table: records round trip field by field, rows written
// by other programs read as far as they go, and the one-time seeding.
#include <cstring>

#include "localdb_fixture.h"

namespace {

// Sends alarm-action records through the manager and compares them with what comes back and with
// the raw table text, or writes rows with the sqlite3 tool and reads them through the manager.
// LAL_FindData fills a record whose vehicle and alarm type the caller has set, returning 0 when
// the row is found and 1 when there is none. The seeding tests first make the tables with a
// manager that seeds nothing, then reload the settings and log in with setting 1105 at 1.
class LocalDbAlarmActions : public LocalDbFixture {
protected:
    static _tagAlarmBaseAction Record(int vehicle, int type) {
        _tagAlarmBaseAction a;
        // Clears padding as well as fields, so that whole records can be compared with memcmp.
        std::memset(&a, 0, sizeof a);
        a.VehiID = vehicle;
        a.AlarmType = type;
        return a;
    }
    static void Name(_tagAlarmBaseAction& a, const std::string& ansi) {
        std::memset(a.SoundFile, 0, sizeof a.SoundFile);
        // At most one byte less than the field is copied, so the zero from the memset always ends
        // the name. The cut counts bytes, not characters.
        std::memcpy(a.SoundFile, ansi.data(), std::min(ansi.size(), sizeof a.SoundFile - 1));
    }
    // Columns that pack several values separate them with bars, and the tool puts bars between
    // columns too, so the result is one flat run of values.
    std::string Row(int vehicle, int type) {
        return Sqlite3Tool(UserDb(), "SELECT BegTime, EndTime, Preview_Info, AlarmSound_Info, Snapshot_Info, "
                                     "Record_Info, Other_Info FROM TableAlarmLinkage WHERE VehiID=" +
                                         std::to_string(vehicle) + " AND AlarmType=" + std::to_string(type) + ";");
    }
};

TEST_F(LocalDbAlarmActions, RoundTrip) {
    Open();
    struct Case {
        const char* what;
        void (*fill)(_tagAlarmBaseAction&);
        void (*expect)(_tagAlarmBaseAction&);  // what reading changes
    };
    const Case cases[] = {
        {"all zero", [](_tagAlarmBaseAction&) {}, [](_tagAlarmBaseAction&) {}},
        {"each flag", [](_tagAlarmBaseAction&) {}, [](_tagAlarmBaseAction&) {}},
        {"negative values",
         [](_tagAlarmBaseAction& a) {
             a.PreviewParam3 = -1;
             a.SnapshotParam2 = -2;
             a.PreviewParam1 = -3;
             a.RecordParam1 = -4;
             a.SoundParam = 7;
         },
         [](_tagAlarmBaseAction&) {}},
        {"long name", [](_tagAlarmBaseAction& a) { std::memset(a.SoundFile, 'n', 31); },
         [](_tagAlarmBaseAction&) {}},
        {"GBK name", [](_tagAlarmBaseAction& a) { Name(a, Utf16ToAnsi(u"警报声音.wav")); },
         [](_tagAlarmBaseAction&) {}},
        {"name with bars", [](_tagAlarmBaseAction& a) { Name(a, "a|b|c.wav"); a.SoundParam = 5; },
         [](_tagAlarmBaseAction&) {}},
        {"end of day", [](_tagAlarmBaseAction& a) { a.EndSecond = 86399; a.BeginSecond = 3723; },
         [](_tagAlarmBaseAction&) {}},
        {"negative begin", [](_tagAlarmBaseAction& a) { a.BeginSecond = -1; },
         [](_tagAlarmBaseAction& a) { a.BeginSecond = 86399; }},
    };
    int type = 100;
    for (const Case& c : cases) {
        // Only the case "each flag" goes on to bits 0 to 7; the others stop after the pass with
        // -1. As type rises once per pass, "all zero" gets 101, "each flag" 102 to 110, "negative
        // values" 111 and "end of day" 115. The Row checks below rely on these numbers, so a case
        // added in the middle shifts them.
        for (int bit = -1; bit < 8; ++bit) {
            if (bit >= 0 && std::strcmp(c.what, "each flag") != 0) break;
            SCOPED_TRACE(std::string(c.what) + " bit " + std::to_string(bit));
            _tagAlarmBaseAction a = Record(5, ++type);
            c.fill(a);
            if (bit >= 0) a.ActionFlags = static_cast<uint8_t>(1u << bit);
            std::memset(a.Reserved20, 0xA5, sizeof a.Reserved20);
            std::memset(a.Reserved92, 0x5A, sizeof a.Reserved92);
            ASSERT_EQ(mgr->LAL_InsertData(a), 0);
            _tagAlarmBaseAction back = Record(5, type);
            // Same patterns as in the inserted record, so the memcmp fails if LAL_FindData clears
            // the reserved bytes.
            std::memset(back.Reserved20, 0xA5, sizeof back.Reserved20);
            std::memset(back.Reserved92, 0x5A, sizeof back.Reserved92);
            ASSERT_EQ(mgr->LAL_FindData(back), 0);
            _tagAlarmBaseAction want = a;
            want.ActionValid = 1;
            c.expect(want);
            EXPECT_EQ(std::memcmp(&back, &want, sizeof want), 0);
            EXPECT_EQ(back.ActionFlags, want.ActionFlags);
            EXPECT_STREQ(back.SoundFile, want.SoundFile);
        }
    }
    EXPECT_EQ(Row(5, 101), "00:00:00|00:00:00|0|0|0|0|0|0||0|0|0|0|0|0|0|0|0|0|0\n");
    // Shows the packing order: preview is 0|-3|0|0|-1, sound 0||7 with an empty name, snapshot
    // 0|0|-2|0, record 0|-4|0, and the last three zeros are Other_Info.
    EXPECT_EQ(Row(5, 111), "00:00:00|00:00:00|0|-3|0|0|-1|0||7|0|0|-2|0|0|-4|0|0|0|0\n");
    // 3723 is 1 * 3600 + 2 * 60 + 3, hence 01:02:03.
    EXPECT_EQ(Row(5, 115), "01:02:03|23:59:59|0|0|0|0|0|0||0|0|0|0|0|0|0|0|0|0|0\n");
    // A begin of -1 wraps to the last second of the day, which is why reading gives 86399.
    EXPECT_EQ(Row(5, 116).substr(0, 9), "23:59:59|");
}

TEST_F(LocalDbAlarmActions, LongAndWideNamesCutOnWholeCharacters) {
    Open();
    // 40 characters stored (written by another program), 31 bytes back.
    ASSERT_EQ(Sqlite3Tool(UserDb(), "INSERT INTO TableAlarmLinkage (VehiID, AlarmType, AlarmInfo, BegTime, EndTime, "
                                    "AlarmSound_Info) VALUES (1, 1, 0, '00:00:00', '00:00:00', '1|" +
                                        std::string(40, 'x') + "|2'), (1, 2, 0, '00:00:00', '00:00:00', '1|" +
                                        "一二三四五六七八九十一二三四五六|2');"),
              "");
    _tagAlarmBaseAction a = Record(1, 1);
    ASSERT_EQ(mgr->LAL_FindData(a), 0);
    EXPECT_EQ(std::string(a.SoundFile), std::string(31, 'x'));
    EXPECT_EQ(a.SoundParam, 2);
    a = Record(1, 2);
    ASSERT_EQ(mgr->LAL_FindData(a), 0);
    // Sixteen characters need 32 bytes, one more than fits. Cutting at byte 31 would split the
    // last character, so it is dropped whole.
    EXPECT_EQ(std::strlen(a.SoundFile), 30u);  // fifteen two-byte characters
    EXPECT_EQ(CString(AnsiToUtf16(a.SoundFile)), u"一二三四五六七八九十一二三四五");
}

TEST_F(LocalDbAlarmActions, ShortRowsKeepCallerFieldsAndRowsAreExact) {
    Open();
    ASSERT_EQ(Sqlite3Tool(UserDb(), "INSERT INTO TableAlarmLinkage (VehiID, AlarmType, AlarmInfo, BegTime, EndTime, "
                                    "Snapshot_Info) VALUES (3, 9, 0, '01:00:00', '02:00:00', '1');"),
              "");
    // Snapshot_Info holds the flag alone and AlarmSound_Info is null, so the parameters set here
    // must survive the read, while the flag and both times come from the row.
    _tagAlarmBaseAction a = Record(3, 9);
    a.SnapshotParam1 = 11;
    a.SnapshotParam2 = 12;
    a.SnapshotParam3 = 13;
    a.SoundParam = 14;
    ASSERT_EQ(mgr->LAL_FindData(a), 0);
    EXPECT_EQ(a.ActionFlags, AlarmActionFlag::Snapshot);
    EXPECT_EQ(a.SnapshotParam1, 11);
    EXPECT_EQ(a.SnapshotParam2, 12);
    EXPECT_EQ(a.SnapshotParam3, 13);
    EXPECT_EQ(a.SoundParam, 14);
    EXPECT_EQ(a.BeginSecond, 3600);
    EXPECT_EQ(a.EndSecond, 7200);

    _tagAlarmBaseAction first = Record(4, 9);
    first.SoundParam = 1;
    _tagAlarmBaseAction second = Record(4, 9);
    second.SoundParam = 2;
    ASSERT_EQ(mgr->LAL_InsertData(first), 0);
    ASSERT_EQ(mgr->LAL_InsertData(second), 0);
    // Vehicle, type and alarm info form a unique key that replaces on conflict, so one row with
    // the second parameter is left.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT AlarmSound_Info FROM TableAlarmLinkage WHERE VehiID=4;"), "0||2\n");

    _tagAlarmBaseAction def = Record(-1, 20);
    ASSERT_EQ(mgr->LAL_InsertData(def), 0);
    _tagAlarmBaseAction other = Record(8, 20);
    other.SoundParam = 99;
    // The row for vehicle -1 is no fallback: vehicle 8 has none of its own, so the result is 1 and
    // its record stays unchanged.
    EXPECT_EQ(mgr->LAL_FindData(other), 1);
    EXPECT_EQ(other.SoundParam, 99);
    EXPECT_EQ(other.ActionValid, 0);
    ASSERT_EQ(mgr->LAL_DeleteData(def), 0);
    EXPECT_EQ(mgr->LAL_FindData(def), 1);

    ASSERT_EQ(mgr->LAL_Begin(), 0);
    ASSERT_EQ(mgr->LAL_InsertData(Record(6, 1)), 0);
    ASSERT_EQ(mgr->LAL_Commit(), 0);
    _tagAlarmBaseAction six = Record(6, 1);
    EXPECT_EQ(mgr->LAL_FindData(six), 0);
}

TEST_F(LocalDbAlarmActions, SeedingOncePerUser) {
    Cfg()->UpdateIniInt(1105, 1);
    // An existing default row of 49 keeps its sound name.
    mgr.reset(new CLocalDatabaseMgr());
    {
        CLocalDatabaseMgr plain;
        // With 1105 at 0 this login makes the tables without seeding, so the row for 49 can be in
        // place first.
        Cfg()->UpdateIniInt(1105, 0);
        plain.InitLocalDatabase(1);
        _tagAlarmBaseAction a = Record(-1, 49);
        Name(a, "Mine.wav");
        a.SoundParam = 8;
        a.ActionFlags = AlarmActionFlag::Record;
        ASSERT_EQ(plain.LAL_InsertData(a), 0);
        SetUserSettingStore(nullptr);
    }
    Cfg()->Init();
    Cfg()->CheckKestroClientIni(W(folders.appData).GetString(), W(folders.app).GetString());
    Cfg()->UpdateIniInt(1105, 1);
    mgr->InitLocalDatabase(1);
    // Row 49 keeps Mine.wav and its record flag, but seeding turns its sound on, changes the
    // parameter from 8 to 3 and stretches the times over the whole day.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT VehiID, AlarmType, BegTime, EndTime, AlarmSound_Info, Other_Info, "
                                    "Record_Info FROM TableAlarmLinkage ORDER BY AlarmType;"),
              "-1|11|00:00:00|23:59:59|1|Alarm1.wav|3|1|0|0|0|0|0\n"
              "-1|49|00:00:00|23:59:59|1|Mine.wav|3|1|0|0|1|0|0\n"
              "-1|151|00:00:00|23:59:59|1|Alarm1.wav|3|1|0|0|0|0|0\n"
              "-1|203|00:00:00|23:59:59|1|Alarm1.wav|3|1|0|0|0|0|0\n");
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT Value FROM TableSetting WHERE Key='TRASKELAlarmLinkFinish';"), "1\n");
    // A second open seeds nothing.
    ASSERT_EQ(Sqlite3Tool(UserDb(), "DELETE FROM TableAlarmLinkage;"), "");
    mgr.reset(new CLocalDatabaseMgr());
    mgr->InitLocalDatabase(1);
    // The stored mark decides, not the presence of rows: the emptied table stays empty.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM TableAlarmLinkage;"), "0\n");
}

TEST_F(LocalDbAlarmActions, FailedSeedingIsTriedAgain) {
    Cfg()->UpdateIniInt(1105, 1);
    {
        CLocalDatabaseMgr m;
        Cfg()->UpdateIniInt(1105, 0);
        m.InitLocalDatabase(1);  // makes the tables
        SetUserSettingStore(nullptr);
    }
    // The trigger aborts each insert into this table, so seeding fails while the rest of the
    // database still works.
    ASSERT_EQ(Sqlite3Tool(UserDb(), "CREATE TRIGGER refuse BEFORE INSERT ON TableAlarmLinkage "
                                    "BEGIN SELECT RAISE(ABORT, 'no'); END;"),
              "");
    Cfg()->Init();
    Cfg()->CheckKestroClientIni(W(folders.appData).GetString(), W(folders.app).GetString());
    Cfg()->UpdateIniInt(1105, 1);
    Open();
    // A mark written after a failed seeding would make the next login skip it, and the default
    // rows would stay missing.
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM TableSetting WHERE Key='TRASKELAlarmLinkFinish';"), "0\n");
    EXPECT_EQ(Cfg()->ReadIniInt(1106), 0);
    ASSERT_EQ(Sqlite3Tool(UserDb(), "DROP TRIGGER refuse;"), "");
    mgr->InitLocalDatabase(1);
    EXPECT_EQ(Sqlite3Tool(UserDb(), "SELECT COUNT(*) FROM TableAlarmLinkage;"), "4\n");
    EXPECT_EQ(Cfg()->ReadIniInt(1106), 1);
}

}  // namespace
