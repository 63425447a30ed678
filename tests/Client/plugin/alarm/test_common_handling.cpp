// Handling categories of the standard plug-in's core over its registry,
// brenlow's user mask and the edition, setting and safety-monitor facts;
// the facts as read from brenlow; the record behind the storage-fault name.
#include <gtest/gtest.h>

#include <cstring>

#include "AlarmPluginFixture.h"
#include "Client/brenlow/config/LayoutMgr.h"
#include "Client/plugin/alarm/zephtal_common/ArmTypeMgr.h"
#include "Client/plugin/alarm/zephtal_common/CommonPlugin.h"

namespace {

class CommonHandling : public AlarmPluginFixture {
protected:
    // The user mask, the version value and the registry are shared objects that outlive a test.
    // They are emptied here so that the next test does not inherit a masked code or an edition.
    void TearDown() override {
        CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(nullptr, 0);
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        ArmTypes().Clear();
        ArmTypes().DeleteAction();
        AlarmPluginFixture::TearDown();
    }
};

// The table also pins which fact wins. Code 5 gives 0 when masked but 8 when edition 13 is added,
// and code 1 gives 8 under edition 13 alone but 9 when edition 0 joins it.
TEST_F(CommonHandling, Categories) {
    Conditions(1, 1, 1);
    // One bit per fact, so a case can combine them: E0 | E13 is 3. Mask and Hidden are not fields
    // of HandleFacts; they are applied through the mask list and the registry instead.
    enum : unsigned { E0 = 1, E13 = 2, Mask = 4, Hidden = 8, S1126 = 16, Monitor = 32 };
    struct Case {
        int32_t r;
        unsigned facts;
        int category;
    } cases[] = {
        {17, 0, 1},           {67, Mask, 1},         {127, E13, 2},           {129, 0, 3},
        {18, E0, 4},          {68, E0, 4},           {18, 0, 9},              {1, E13, 8},
        {5, E13 | Mask, 8},   {1, E0 | E13, 9},      {5, Mask, 0},            {18, E0 | Mask, 4},
        {137, 0, 17},         {329, 0, 17},          {137, Mask, 0},          {600, 0, 20},
        {650, 0, 20},         {601, 0, 20},          {618, 0, 21},            {632, 0, 22},
        {633, 0, 23},         {720, 0, 25},          {740, 0, 26},            {744, 0, 27},
        {727, 0, 27},         {636, Monitor, 28},    {636, 0, 17},            {686, Monitor, 28},
        {646, Monitor, 21},   {646, 0, 17},          {637, Monitor, 28},      {687, Monitor, 28},
        {637, 0, 9},          {638, 0, 14},          {712, 0, 9},             {130, 0, 9},
        {130, S1126, 9},      {162, 0, 9},           {5000, 0, 14},           {799, 0, 14},
        {130, Hidden | S1126, 12}, {130, Hidden, 14}, {162, Hidden, 13},     {600, Hidden, 20},
        {650, Hidden, 14},
    };
    for (bool hiddenPass : {false, true}) {
        // Hiding only adds to the hidden set: the hidden cases run last.
        if (hiddenPass) Hide(u"130,162,600");
        // Hidden types are left out when the registry is built, so it is rebuilt after Hide.
        // Hiding 600 also drops its end code, which is why 650 changes from 20 to 14 while 600
        // itself stays at 20.
        ASSERT_EQ(ArmTypes().Initialize(), 0);
        for (const Case& c : cases) {
            if (((c.facts & Hidden) != 0) != hiddenPass) continue;
            SCOPED_TRACE(::testing::Message() << c.r << " facts " << c.facts);
            int masked[] = {c.r};
            // A count of 0 passes an empty list, which also clears the code masked by the case
            // before.
            CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(masked, (c.facts & Mask) ? 1 : 0);
            zcommon::HandleFacts f;
            f.edition0 = (c.facts & E0) != 0;
            f.edition13 = (c.facts & E13) != 0;
            f.setting1126 = (c.facts & S1126) != 0;
            f.safetyMonitor = (c.facts & Monitor) != 0;
            EXPECT_EQ(zcommon::AlarmHandle(c.r, f), c.category);
        }
    }
}

// The version value is a set of bits: bit 0 stands for edition 0 and bit 13, 1 << 13 = 8192, for
// edition 13.
TEST_F(CommonHandling, FactsReadFromBrenlow) {
    struct Case {
        int versions, s1126;
        bool e0, e13, on1126;
    } cases[] = {{0, 0, false, false, false}, {1, 1, true, false, true}, {1 << 13, 0, false, true, false}};
    for (const Case& c : cases) {
        CVersionsMgr::GetInstance()->SetVersionValue(c.versions);
        Cfg()->WriteIniInt(1126, c.s1126);
        const zcommon::HandleFacts f = zcommon::CurrentHandleFacts();
        EXPECT_EQ(f.edition0, c.e0);
        EXPECT_EQ(f.edition13, c.e13);
        EXPECT_EQ(f.setting1126, c.on1126);
        // The test does not set this fact, so it is compared with what brenlow reports at the
        // time.
        EXPECT_EQ(f.safetyMonitor, IsSupportSafetyMonitor() != 0);
    }
    // TearDown above does not touch setting 1126, so it is put back to 0 here.
    Cfg()->WriteIniInt(1126, 0);
}

// The whole record is compared byte by byte with zeros plus a 4 at offset 20, so a stray value in
// some other field fails as well. Status word 2 then reads as 4.
TEST(CommonStorageName, RecordHasOnlyTheDiskErrorBit) {
    const _tagGPSVehicleGps gps = zcommon::DiskErrorRecord();
    uint8_t want[sizeof gps] = {};
    want[20] = 4;
    EXPECT_EQ(std::memcmp(&gps, want, sizeof gps), 0);
    EXPECT_EQ(gps.GetStatusWord(2), 4u);
}

}  // namespace
