// IO-alarm staleness, custom alarm names and the safety-alarm filter.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "support/TimeZone.h"
#include "support/U16Printers.h"

namespace {

// The local time the given hours ago, packed.
_tagGPSTime HoursAgo(int hours) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&now, &ft));
    // The arithmetic is done in FILETIME ticks of 100 ns, so a borrow across midnight, a month or
    // a year needs no handling. 73 hours are 262800 seconds or 2628000000000 ticks, more than 32
    // bits hold, hence the widening of hours before the multiplication.
    ft = UInt64ToFileTime(FileTimeToUInt64(ft) - static_cast<uint64_t>(hours) * 3600 * 10000000ull);
    SYSTEMTIME then;
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &then));
    _tagGPSTime t;
    t.Set(then.wYear, then.wMonth, then.wDay, then.wHour, then.wMinute, then.wSecond);
    return t;
}

// The store is a singleton and nothing here empties it, so times recorded by one test are still
// there in the next. Each test therefore keeps to its own vehicle ids.
class AbnormalIO : public ::testing::Test {
protected:
    void SetUp() override { CConfigPlenvoINI::GetInstance()->Init(); }
    void Set(int enable, int hours) {
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(921, enable);
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(922, hours);
    }
    ZoneScope zone{"CST-8"};
    CTegrinAbnormalIO* io = CTegrinAbnormalIO::GetInstance();
};

TEST_F(AbnormalIO, StalenessAgainstTheTimeOut) {
    // The two ages lie on either side of 72 hours. Index 1 is stale at a limit of 72 but not at
    // 74; index 2 is fresh at 72 and stale at 70. A limit of 0 switches the check off instead of
    // making everything stale, and an index or vehicle that was never updated counts as normal.
    io->UpdateAlarmStatus(101, 1, HoursAgo(73));
    io->UpdateAlarmStatus(101, 2, HoursAgo(71));
    const struct {
        int enable, hours;
        unsigned vehicle, index;
        int abnormal;
    } cases[] = {
        {1, 72, 101, 1, 1}, {1, 72, 101, 2, 0}, {1, 72, 101, 3, 0}, {1, 72, 102, 1, 0},
        {0, 72, 101, 1, 0}, {1, 0, 101, 1, 0},  {1, 74, 101, 1, 0}, {1, 70, 101, 2, 1},
    };
    for (const auto& c : cases) {
        // The settings change while the recorded times stay, so the verdict has to be worked out
        // at query time from the current limit.
        Set(c.enable, c.hours);
        EXPECT_EQ(io->IsAlarmStatusAbnormal(c.vehicle, c.index), c.abnormal)
            << c.enable << " " << c.hours << " " << c.vehicle << "/" << c.index;
    }
}

TEST_F(AbnormalIO, TopFourBitsOfTheIdAreTheIOIndex) {
    Set(1, 72);
    // 0x10000205 and 0x20000205 share the low 28 bits, 0x205, and so reach the same entry; the
    // alarm index, 4 against 5, still separates entries.
    io->UpdateAlarmStatus(0x10000205u, 4, HoursAgo(80));
    EXPECT_EQ(io->IsAlarmStatusAbnormal(0x20000205u, 4), 1);
    EXPECT_EQ(io->IsAlarmStatusAbnormal(0x00000205u, 4), 1);
    EXPECT_EQ(io->IsAlarmStatusAbnormal(0x00000205u, 5), 0);
    // A later update replaces the time.
    io->UpdateAlarmStatus(0x00000205u, 4, HoursAgo(1));
    EXPECT_EQ(io->IsAlarmStatusAbnormal(0x10000205u, 4), 0);
}

TEST_F(AbnormalIO, UpdateTimeRoundTrips) {
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = 6;
    io->SetUpdateTime(st);
    const SYSTEMTIME back = io->GetUpdateTime();
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wDay, 6);
}

TEST(AlarmCustomName, FirstNameStaysUntilDeleted) {
    CAlarmCustomNameMgr* m = CAlarmCustomNameMgr::GetInstance();
    EXPECT_EQ(m->IsCustomAlarm(7001), 0);
    EXPECT_EQ(m->FormatArmName(7001), u"");
    m->InsertArmName(7001, u"first");
    m->InsertArmName(7001, u"second");
    EXPECT_EQ(m->IsCustomAlarm(7001), 1);
    EXPECT_EQ(m->FormatArmName(7001), u"first");
    m->DeleteArmName(7001);
    EXPECT_EQ(m->IsCustomAlarm(7001), 0);
    m->InsertArmName(7001, u"second");
    EXPECT_EQ(m->FormatArmName(7001), u"second");
    // Removes the entry again, because the checks at the top expect 7001 to be unknown in the
    // shared instance.
    m->DeleteArmName(7001);
}

TEST(SafetyFilter, ListsInTurn) {
    CSafetyAlarmEnableMgr* m = CSafetyAlarmEnableMgr::GetInstance();
    const int types[] = {-1, 0, 600, 601, 650};
    // Before any list: no filter, no support flag.
    EXPECT_EQ(m->IsSupportAiEnable(), 0);
    for (int t : types) EXPECT_EQ(m->IsEnable(t), 1) << t;
    const struct {
        const char* list;
        int expect[5];
    } steps[] = {
        {"-1", {1, 1, 1, 1, 1}},      {"-1,600", {1, 0, 1, 0, 0}}, {"", {0, 0, 0, 0, 0}},
        {"601,650,601", {0, 0, 0, 1, 1}}, {"-1", {1, 1, 1, 1, 1}},
    };
    for (const auto& s : steps) {
        // A list replaces the one before it. "-1" alone lets every tested type through, but beside
        // another number it is an ordinary entry: "-1,600" enables -1 and 600 and turns 0, 601 and
        // 650 off. Setting a list also raises the support flag.
        m->SetListAlarmShield(s.list);
        EXPECT_EQ(m->IsSupportAiEnable(), 1);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(m->IsEnable(types[i]), s.expect[i]) << s.list << " " << types[i];
    }
    m->SetSupportEnable(0);
    EXPECT_EQ(m->IsSupportAiEnable(), 0);
}

TEST(SafetyFilter, SwitchingListsWhileOthersRead) {
    CSafetyAlarmEnableMgr* m = CSafetyAlarmEnableMgr::GetInstance();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                // 600 is enabled under both lists; 601 only without a filter.
                if (m->IsEnable(600) != 1) wrong.fetch_add(1);
                // Read once into a local, since the writer may switch lists between two calls and
                // the two comparisons must judge the same answer.
                const int v = m->IsEnable(601);
                if (v != 0 && v != 1) wrong.fetch_add(1);
            }
        });
    // The last round has i = 1999, which is odd, so "-1" is the list left in force and 601 must be
    // enabled at the end.
    for (int i = 0; i < 2000; ++i) m->SetListAlarmShield(i % 2 ? "-1" : "-1,600");
    done.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(m->IsEnable(601), 1);
}

}  // namespace
