// The device handle: references, empty answers and the two code tables.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/ModelCounts.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "model_support/TestClock.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestStates.h"
#include "support/U16Printers.h"

namespace {

CFactory* F() { return CFactory::GetInstance(); }
// The count covers all live devices in the process, so tests compare it with a value taken at
// their start and not with 0.
int LiveDevices() { return modelcounts::Live(modelcounts::kDevice); }

// Counts how many rows each code has in the two tables. The row macro is defined to use only the
// code and drop the expression, so including a table here turns each row into one increment. A
// code listed twice ends with 2. The macro is undefined afterwards to keep it from reaching later
// includes.
std::map<int, int> CodeRows(bool str) {
    std::map<int, int> rows;
    if (str) {
#define DEV_STR(c, expr) ++rows[c];
#include "Client/brenlow/model/objects/DevFuncStr.inc"
#undef DEV_STR
    } else {
#define DEV_INT(c, expr) ++rows[c];
#include "Client/brenlow/model/objects/DevFuncInt.inc"
#undef DEV_INT
    }
    return rows;
}

// The codes that have more than one row.
std::vector<int> Repeated(const std::map<int, int>& rows) {
    std::vector<int> codes;
    for (const auto& r : rows)
        if (r.second != 1) codes.push_back(r.first);
    return codes;
}

// Starts each test with the lost limit at 72 hours, an older server and dispatch mode off, since
// the devices behind the handles read these shared values.
class DevFunc : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(433, 72), 1);
        CSvrVer::GetInstance()->SetSvrVer(0);
        TestDispatchMode() = 0;
    }
    TestLanguage lang{{10004, 39600, 20012, 19994, 31001}};
};

TEST_F(DevFunc, TablesCoverTheirCodesOnce) {
    const struct {
        bool str;
        int last;
    } tables[] = {{true, 19}, {false, 112}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.str ? "text codes" : "number codes");
        const std::map<int, int> rows = CodeRows(t.str);
        // The keys are distinct, so 19 of them with 1 as the lowest and 19 as the highest leave no
        // gap. The number table is proved complete in the same way up to 112.
        ASSERT_EQ(rows.size(), static_cast<size_t>(t.last));
        EXPECT_EQ(rows.begin()->first, 1);
        EXPECT_EQ(rows.rbegin()->first, t.last);
        EXPECT_EQ(Repeated(rows), std::vector<int>{});
    }
}

TEST_F(DevFunc, EmptyHandle) {
    CDevFunc h;
    EXPECT_EQ(h.IsValid(), 0);
    EXPECT_EQ(h.GetData(), nullptr);
    EXPECT_EQ(h.GetID(), 0);
    EXPECT_EQ(h.GetDevIDNOForChar(), nullptr);
    EXPECT_EQ(h.GetVehiRunning(), nullptr);
    EXPECT_EQ(h.GetDevRelationInfo(), nullptr);
    EXPECT_EQ(h.UpdateVehiRunning(nullptr, 0), 0);
    EXPECT_FALSE(h.IsExistMoudleChn(1));
    EXPECT_FALSE(h.IsExistMoudleOilExpand100());
    // Both loops run past the two ends of their table, so unknown codes are covered along with the
    // known ones.
    for (int code = -1; code <= 25; ++code) EXPECT_EQ(h.GetDevStr(code, 0), u"") << code;
    for (int code = -1; code <= 120; ++code) EXPECT_EQ(h.GetDevInt(code), 0) << code;
    // Even without a device this pointer is usable and leads to a record of zeros, so callers can
    // read a position without checking the handle first.
    const uint8_t* gps = h.GetVehiLongGps()->Bytes();
    for (size_t i = 0; i < _tagGPSVehicleLongGps::kSize; ++i) ASSERT_EQ(gps[i], 0) << i;
    EXPECT_EQ(h.GetVehiGps()->GetLongitude(), 0);
    EXPECT_EQ(h.GetVehiGpsNew(), h.GetVehiLongGps());
    // Setters on an empty handle have nothing to act on and must simply return.
    h.SetOnline(1);
    h.SetAlarm(3);
    h.SetDevRelationInfo(nullptr);
    // The refusal gives no reason here: 9 stays, whereas a device that refuses writes 1 or 2.
    int reason = 9;
    EXPECT_EQ(h.IsEnableOpenVedio(reason), 0);
    EXPECT_EQ(reason, 9);
}

TEST_F(DevFunc, References) {
    const int live0 = LiveDevices();
    // The creator holds the first reference, which is why the handle below brings the count to 2.
    CDevBase* d = F()->CreateDeviceObject(0);
    {
        CDevFunc h(d);
        EXPECT_EQ(d->GetRefCount(), 2);
        // Assigning the device already held must leave the count at 2, with neither an extra
        // reference nor a lost one.
        h = d;  // the same device again
        EXPECT_EQ(d->GetRefCount(), 2);
        // Self-assignment must not drop the reference that the handle is about to keep.
        h = h;
        EXPECT_EQ(h.GetData(), d);
        EXPECT_EQ(d->GetRefCount(), 2);
        {
            // Copying and assigning each add a reference, giving 3 and then 4. Both handles end
            // with the block and the count returns to 2.
            CDevFunc copy(h);
            EXPECT_EQ(d->GetRefCount(), 3);
            CDevFunc other;
            other = copy;
            EXPECT_EQ(d->GetRefCount(), 4);
        }
        EXPECT_EQ(d->GetRefCount(), 2);
        CDevBase* creator = d;
        // This gives up the creator's reference only. The device lives on because h still holds
        // it, and the pointer is not cleared.
        F()->DeleteDeviceObject(creator);  // the creator lets go
        EXPECT_EQ(creator, d);
        EXPECT_EQ(LiveDevices(), live0 + 1);
    }
    EXPECT_EQ(LiveDevices(), live0);  // the last handle destroyed it

    // Moving a handle to another device gives the first one back.
    CDevBase* a = F()->CreateDeviceObject(0);
    CDevBase* b = F()->CreateDeviceObject(3);
    CDevFunc h(a);
    // Assigning another device moves one reference: a falls back to its creator's 1 and b rises to
    // 2.
    h = b;
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    h.ReleaseData();
    EXPECT_EQ(h.IsValid(), 0);
    EXPECT_EQ(b->GetRefCount(), 1);
    // Each creator must still let go of its own reference, or the live count would not return to
    // its start.
    F()->DeleteDeviceObject(a);
    F()->DeleteDeviceObject(b);
    EXPECT_EQ(LiveDevices(), live0);
}

TEST_F(DevFunc, FixedAnswersForEveryKind) {
    for (int type : {0, 2, 3}) {
        CDevBase* d = F()->CreateDeviceObject(type);
        CDevFunc h(d);
        // From here the handle is the only owner, so the device ends with h at the close of each
        // round.
        F()->DeleteDeviceObject(d);
        EXPECT_EQ(h.GetDevStr(15, 0), u"") << type;
        EXPECT_EQ(h.GetDevInt(16), 0) << type;
        EXPECT_EQ(h.GetDevInt(48), 1) << type;
        // These lie just outside the tables, whose codes run from 1 to 19 and from 1 to 112.
        for (int code : {0, -1, 20}) EXPECT_EQ(h.GetDevStr(code, 0), u"") << code;
        for (int code : {0, -1, 113}) EXPECT_EQ(h.GetDevInt(code), 0) << code;
        // Type 3 names its outputs without the space; types 0 and 2 have it.
        EXPECT_EQ(h.GetDevStr(16, 2), type == 3 ? u"IO_3" : u"IO_ 3");
    }
}

TEST_F(DevFunc, RelationRecordAndForwarders) {
    CDevBase* d = F()->CreateDeviceObject(0);
    CDevFunc h(d);
    F()->DeleteDeviceObject(d);
    // The copies below leave out the terminating zero, so clearing the record first is what ends
    // each text.
    _tagGPSVehiDevRelation rel;
    std::memset(&rel, 0, sizeof rel);
    rel.SetDevID(41);
    std::memcpy(rel.VehiIDNO, "V-1", 3);
    std::memcpy(rel.DevIDNO, "D-41", 4);
    // The empty piece is skipped, leaving channels 1, 2 and 4; number code 2 therefore answers 3.
    std::memcpy(rel.ChnList, "1,2,,4", 6);
    std::memcpy(rel.TextR1, "R", 1);
    rel.SetDevType(5);
    rel.Protocol = 1;
    rel.FactoryType = 4;
    h.SetDevRelationInfo(&rel);
    EXPECT_EQ(h.GetID(), 41);
    EXPECT_STREQ(h.GetIDNOForChar(), "D-41");
    EXPECT_STREQ(h.GetDevRelationInfo()->szVehiIDNO, "V-1");
    EXPECT_TRUE(h.IsExistMoudleChn(4));
    EXPECT_FALSE(h.IsExistMoudleChn(3));
    EXPECT_EQ(h.GetRealChn(3), -1);
    EXPECT_EQ(h.GetDevInt(1), 41);
    EXPECT_EQ(h.GetDevInt(2), 3);
    EXPECT_EQ(h.GetDevInt(3), 5);
    EXPECT_EQ(h.GetDevInt(25), 1);  // IsFactory4
    EXPECT_EQ(h.GetDevStr(2, 0), u"D-41");
    EXPECT_EQ(h.GetDevStr(3, 1), TestLanguage::L(10004) + u"2");
    EXPECT_EQ(h.GetDevStr(4, 0), u"R");
    EXPECT_EQ(h.GetDevStr(17, 0), TestLanguage::L(19994));
    h.SetOnline(1);
    EXPECT_EQ(h.GetDevStr(17, 0), TestLanguage::L(20012));
    // The lowest byte is printed first: 7F is 127, then 0 and 0, and 0A is 10.
    h.SetIPPort(0x0A00007F, 80);
    EXPECT_EQ(h.GetDevStr(13, 0), u"127.0.0.10");
    EXPECT_EQ(h.GetDevInt(6), 80);
    // Code 16 sets a bit in the second mask, which GetPTZStatus reads with 1.
    h.SetPTZStatus(16, 3);
    EXPECT_EQ(h.GetPTZStatus(1, 3), 1);
    const _GPSVehicleState st = MakeState(GpsTime(2026, 5, 6, 7, 8, 9), false, 1);
    EXPECT_EQ(h.UpdateVehiRunning(&st, 1), 1);
    EXPECT_EQ(h.GetDevStr(18, 0), FormatGpsTime(st.GetGps().Time));
    EXPECT_EQ(h.GetVehiGps()->Time.GetWord(), st.GetGps().Time.GetWord());
    // The position is a view into the running state, not a copy, so both addresses must be equal.
    EXPECT_EQ(reinterpret_cast<const void*>(h.GetVehiGps()), reinterpret_cast<const void*>(&h.GetVehiRunning()->Gps));
}

TEST_F(DevFunc, RowsWhoseConversionCanGoWrong) {
    const int64_t now = 1772000000;
    FixedClock clock(now);
    // Each row prepares a fresh device and reads one number code. The two factory bytes are read
    // as signed, so 0xF0 gives -16 and 0xFF gives -1, while login type 200 must stay 200. Code 54
    // turns any main flag such as 7 into 1, but code 70 accepts only the value 1.
    struct Case {
        const char* name;
        int code;
        std::function<void(CDevFunc&)> setup;
        int expected;
    } cases[] = {
        {"factory type 0xF0", 10, [](CDevFunc& h) { h.SetFactoryType(static_cast<char>(0xF0)); }, -16},
        {"factory device type 0xFF", 110, [](CDevFunc& h) { h.SetFactoryDevType(static_cast<char>(0xFF)); }, -1},
        {"main flag", 54, [](CDevFunc& h) { h.GetDevRelationInfo()->cMainDev = 7; }, 1},
        {"no main flag", 54, [](CDevFunc&) {}, 0},
        {"byte B 1", 70, [](CDevFunc& h) { h.GetDevRelationInfo()->cDevByteB = 1; }, 1},
        {"byte B 2", 70, [](CDevFunc& h) { h.GetDevRelationInfo()->cDevByteB = 2; }, 0},
        {"login type", 111, [](CDevFunc& h) { h.SetLoginType(200); }, 200},
        {"protocol version", 112, [](CDevFunc& h) { h.SetProtocolVersion(9); }, 9},
        {"lost", 17,
         [now](CDevFunc& h) {
             // 73 hours is past the 72 set in SetUp, so an offline device counts as lost.
             const _GPSVehicleState st = MakeState(LocalGpsTime(now - 73 * 3600), false, 1);
             h.UpdateVehiRunning(&st, 1);
         },
         1},
        {"changed at start", 13, [](CDevFunc&) {}, 1},
        {"changed cleared", 13, [](CDevFunc& h) { h.SetUpdateVehiRunning(0); }, 0},
    };
    for (const Case& c : cases) {
        CDevBase* d = F()->CreateDeviceObject(0);
        CDevFunc h(d);
        F()->DeleteDeviceObject(d);
        c.setup(h);
        EXPECT_EQ(h.GetDevInt(c.code), c.expected) << c.name;
    }
    // The extended-protocol rows over the values 0 to 4.
    const int rows[5][5] = {
        // 74 75 76 77 78
        {0, 0, 0, 0, 0},
        {1, 1, 0, 1, 0},
        {0, 2, 1, 1, 0},
        {0, 3, 0, 1, 1},
        {1, 4, 0, 1, 0},
    };
    // Code 75 returns the value itself and 77 tells whether it is not 0. The other three pick out
    // single values: 74 takes 1 and 4, 76 takes 2, and 78 takes 3.
    for (int v = 0; v <= 4; ++v) {
        CDevBase* d = F()->CreateDeviceObject(0);
        CDevFunc h(d);
        F()->DeleteDeviceObject(d);
        h.SetExtendedProtocol(v);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(h.GetDevInt(74 + k), rows[v][k]) << "value " << v << " code " << 74 + k;
    }
}

}  // namespace
