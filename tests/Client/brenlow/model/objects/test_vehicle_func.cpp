// The vehicle handle: references, empty answers, device arrays, searches
// and the three code tables.
#include <gtest/gtest.h>

#include <map>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestFleet.h"
#include "model_support/TestLanguage.h"
#include "support/U16Printers.h"

namespace {

CFactory* F() { return CFactory::GetInstance(); }

enum Table { kStr, kInt, kInfo };
// Builds a map from each code in one table to the number of rows carrying it. The row macro uses
// only the code, so the expression in a row is dropped by the preprocessor and needs no vehicle in
// scope. A code listed twice shows up as a count of 2.
std::map<int, int> CodeRows(Table t) {
    std::map<int, int> rows;
    switch (t) {
    case kStr:
#define VEH_STR(c, expr) ++rows[c];
#include "Client/brenlow/model/objects/VehicleFuncStr.inc"
#undef VEH_STR
        break;
    case kInt:
#define VEH_INT(c, expr) ++rows[c];
#include "Client/brenlow/model/objects/VehicleFuncInt.inc"
#undef VEH_INT
        break;
    case kInfo:
#define VEH_INFO(c, expr) ++rows[c];
#include "Client/brenlow/model/objects/VehicleFuncInfo.inc"
#undef VEH_INFO
        break;
    }
    return rows;
}

// Every test here also checks for leaks. The live counts are taken before the body and compared
// after it, so a test has to give up each vehicle and device it makes.
class VehicleFunc : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        // Server version 2 makes the fee state follow the use status, which the last check of the
        // forwarding test relies on.
        CSvrVer::GetInstance()->SetSvrVer(2);
        CSvrVer::GetInstance()->SetSvrMode(0);
        // The counts are kept as a baseline, so objects alive before the test do not matter, only
        // a difference.
        m_dev0 = LiveDevices();
        m_veh0 = LiveVehicles();
    }
    // Runs after the locals of the test body are gone, so handles declared there have already
    // dropped their references.
    void TearDown() override {
        CSvrVer::GetInstance()->SetSvrVer(0);
        EXPECT_EQ(LiveDevices(), m_dev0);
        EXPECT_EQ(LiveVehicles(), m_veh0);
    }
    int m_dev0 = 0, m_veh0 = 0;
    TestLanguage lang{{10004, 20012, 19994}};
};

TEST_F(VehicleFunc, TablesCoverTheirCodesOnce) {
    const struct {
        Table t;
        int last;
    } tables[] = {{kStr, 53}, {kInt, 75}, {kInfo, 22}};
    for (const auto& t : tables) {
        const std::map<int, int> rows = CodeRows(t.t);
        // Together the size, the smallest key and the largest key rule out gaps: 53 different
        // codes from 1 to 53 must be all of them. Stopping here on a wrong size also keeps begin()
        // and rbegin() off an empty map.
        ASSERT_EQ(rows.size(), static_cast<size_t>(t.last));
        EXPECT_EQ(rows.begin()->first, 1);
        EXPECT_EQ(rows.rbegin()->first, t.last);
        for (const auto& r : rows) EXPECT_EQ(r.second, 1) << r.first;
    }
}

TEST_F(VehicleFunc, EmptyHandle) {
    CVehicleFunc h;
    EXPECT_EQ(h.IsValid(), 0);
    // The loops start at -1 and run past the last codes 53, 75 and 22, so codes without a row must
    // give the empty answer too.
    for (int code = -1; code <= 60; ++code) EXPECT_EQ(h.GetDevStr(code, 1), u"") << code;
    for (int code = -1; code <= 80; ++code) EXPECT_EQ(h.GetDevInt(code), 0) << code;
    for (int code = -1; code <= 25; ++code) EXPECT_EQ(h.GetDevInfo(code, 1).IsValid(), 0) << code;
    const uint8_t* gps = h.GetVehiLongGps()->Bytes();
    for (size_t i = 0; i < _tagGPSVehicleLongGps::kSize; ++i) ASSERT_EQ(gps[i], 0);
    EXPECT_EQ(h.GetVehiGps()->GetLatitude(), 0);
    const _tagGPSVehicleStateExDataAlarm ex = h.GetGPSVehicleStateExData();
    for (size_t i = 0; i < _tagGPSVehicleStateExDataAlarm::kSize; ++i) ASSERT_EQ(ex.Data[i], 0);
    // Values other than zero show that an empty handle leaves both outputs alone instead of
    // clearing them.
    int status = 7, days = 8;
    EXPECT_EQ(h.GetConstsStatus(status, days), 0);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(days, 8);
    EXPECT_EQ(h.GetVehiTime().GetWord(), 0u);
    EXPECT_EQ(h.GetDevInfoClient(), nullptr);
    EXPECT_EQ(h.GetVehiRunning(), nullptr);
    // The address of a local serves as a marker and is never read through. With null here, a
    // pointer left alone could not be told from one that was cleared.
    CDevBase** list = reinterpret_cast<CDevBase**>(&status);
    int count = -1;
    h.GetDevList(&list, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, reinterpret_cast<CDevBase**>(&status));
    EXPECT_EQ(h.GetDevice("A").IsValid(), 0);
    // An empty search text counts as found even when the text searched is itself empty.
    EXPECT_EQ(h.IsExistStr(u"", 1, 0), 1);
    EXPECT_EQ(h.IsExistStr(u"x", 1, 0), 0);
    // Nothing is checked after these calls: they only have to return without using the vehicle
    // that is not there.
    h.SetUseStatus(1);
    h.SetOnline(1);
    h.AddDevice(nullptr);
}

TEST_F(VehicleFunc, References) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A"});
    {
        CVehicleFunc h(v);
        EXPECT_EQ(v->GetRefCount(), 2);
        // Assigning the vehicle already held, by pointer or by handle, must balance out and leave
        // the count at 2.
        h = v;
        h = h;
        EXPECT_EQ(v->GetRefCount(), 2);
        CVehicleFunc copy(h);
        EXPECT_EQ(v->GetRefCount(), 3);
        CVehicleBase* creator = v;
        // Gives up the creator's reference, 3 down to 2. The pointer is not cleared, and v stays
        // usable because h and copy still hold the vehicle.
        F()->DeleteVehicleObject(creator);
        EXPECT_EQ(creator, v);
        EXPECT_EQ(v->GetRefCount(), 2);
    }
    // The last handle destroyed the vehicle and its device (the fixture counts).
}

TEST_F(VehicleFunc, DeviceArraysAndChoices) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1 | 1 << 3}, DevSpec{"B", 0});
    CVehicleFunc h(v);
    // From here h alone keeps the vehicle alive, so v may be used only while h is in scope.
    F()->DeleteVehicleObject(v);
    CDevBase** list = nullptr;
    int count = 0;
    h.GetDevList(&list, count);
    ASSERT_EQ(count, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], v->FindDeviceByIndex(1));
    EXPECT_EQ(list[1], v->FindDeviceByIndex(2));
    // The array belongs to the caller and is freed with BRENLOW_Release, as are the filtered list
    // and the id array below.
    BRENLOW_Release(list);
    list = nullptr;
    h.GetDevTTS(&list, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0], v->FindDeviceByIndex(1));
    BRENLOW_Release(list);
    // A null list pointer asks for the count alone, so there is no array to release.
    h.GetDevList(nullptr, count);
    EXPECT_EQ(count, 2);
    _tagGPSDeviceIDNO* ids = nullptr;
    h.GetAllDevIDNO(&ids, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[1].Get(), "B");
    BRENLOW_Release(ids);

    CDevFunc b = h.GetDevice("B");
    EXPECT_EQ(b.GetData(), v->FindDeviceByIndex(2));
    EXPECT_EQ(b.GetData()->GetRefCount(), 3);
    EXPECT_EQ(h.GetOtherInTwoDev(b.GetData()).GetData(), v->FindDeviceByIndex(1));
    EXPECT_EQ(h.GetDevInfo(1, 0).GetData(), v->FindDeviceByIndex(1));
    EXPECT_EQ(h.GetDevInfo(9, 0).GetData(), v->FindDeviceByIndex(1));
    // Code 10 picks B where codes 1, 9 and 16 pick A. Code 11 reads its parameter as a device
    // index starting at 1, so 2 is B and 3 finds nothing. Code 23 lies past the last row, 22.
    EXPECT_EQ(h.GetDevInfo(10, 0).GetData(), v->FindDeviceByIndex(2));
    EXPECT_EQ(h.GetDevInfo(11, 2).GetData(), v->FindDeviceByIndex(2));
    EXPECT_EQ(h.GetDevInfo(11, 3).IsValid(), 0);
    EXPECT_EQ(h.GetDevInfo(16, 0).GetData(), v->FindDeviceByIndex(1));
    EXPECT_EQ(h.GetDevInfo(21, 0).IsValid(), 0);
    EXPECT_EQ(h.GetDevInfo(23, 0).IsValid(), 0);

    CVehicleFunc one(MakeVehicle(DevSpec{"S"}));
    CVehicleBase* oneRaw = one.GetData();
    oneRaw->Release();  // the handle keeps the only reference
    EXPECT_EQ(one.GetDevInfo(11, 2).IsValid(), 0);
    EXPECT_EQ(one.GetDevInt(52), 1);
    one.ClearDevice();
    EXPECT_EQ(one.GetDevInt(52), 0);
    // After ClearDevice the list call behaves as on an empty handle: the count is 0 and the marker
    // pointer is left as it was.
    list = reinterpret_cast<CDevBase**>(&count);
    one.GetDevList(&list, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, reinterpret_cast<CDevBase**>(&count));
}

TEST_F(VehicleFunc, CodesWithMoreThanForwarding) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1});
    CVehicleFunc h(v);
    F()->DeleteVehicleObject(v);
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    info.strVehiName = u"Car";
    info.strLinesOperation = u"Line 5";
    info.sShortA = -2;
    // Each later change to info is followed by another SetDevInfoClient before the texts are read
    // again.
    h.SetDevInfoClient(&info);

    EXPECT_EQ(h.GetDevStr(34, 0), u"Line 5");
    // Parameter 1 puts the vehicle name in front. The space appears only when both parts have
    // text, so neither part alone gets a stray blank.
    EXPECT_EQ(h.GetDevStr(34, 1), u"Car Line 5");
    info.strLinesOperation.Empty();
    h.SetDevInfoClient(&info);
    EXPECT_EQ(h.GetDevStr(34, 1), u"Car");
    info.strVehiName.Empty();
    info.strLinesOperation = u"Line 5";
    h.SetDevInfoClient(&info);
    EXPECT_EQ(h.GetDevStr(34, 1), u"Line 5");

    // Code 28 names only the vehicle's own devices.
    info.strVehiName = u"Car";
    h.SetDevInfoClient(&info);
    CDevBase* foreign = MakeDevice({"X"});
    // The parameter of code 28 is a device pointer passed as an integer, and 0 means the first
    // device. Since 12345 points at no object, the value has to be matched against the vehicle's
    // own devices before it is used as a pointer.
    EXPECT_EQ(h.GetDevStr(28, 0), u"Car(A)");
    EXPECT_EQ(h.GetDevStr(28, reinterpret_cast<intptr_t>(v->FindDeviceByIndex(1))), u"Car(A)");
    EXPECT_EQ(h.GetDevStr(28, reinterpret_cast<intptr_t>(foreign)), u"");
    EXPECT_EQ(h.GetDevStr(28, 12345), u"");
    F()->DeleteDeviceObject(foreign);

    EXPECT_EQ(h.GetDevInt(73), -2);
    EXPECT_EQ(h.GetDevInt(9), 1);
    h.SetParseAddressSuc(0);
    EXPECT_EQ(h.GetDevInt(9), 0);
    EXPECT_EQ(h.GetDevInt(52), 1);
    EXPECT_EQ(h.GetDevInt(12), 1);
    h.SetVehicleType(3);
    // With type 3 only code 70, which is 67 + 3, answers 1.
    for (int code = 67; code <= 72; ++code) EXPECT_EQ(h.GetDevInt(code), code == 70 ? 1 : 0) << code;
    // The byte must keep its sign when widened: 0xF0 is 240 - 256 = -16.
    v->FindDeviceByIndex(1)->SetFactoryType(static_cast<char>(0xF0));
    EXPECT_EQ(h.GetDevInt(16), -16);
    v->FindDeviceByIndex(1)->GetDeviceClient()->cDevByteB = 1;
    EXPECT_EQ(h.GetDevInt(60), 1);
    v->FindDeviceByIndex(1)->SetExtendedProtocol(2);
    EXPECT_EQ(h.GetDevInt(74), 1);
    EXPECT_EQ(h.GetDevInt(75), 0);  // its one device is not lost

    // Searches over the texts.
    EXPECT_EQ(h.IsExistStr(u"ar", 1, 0), 1);
    EXPECT_EQ(h.IsExistStr(u"AR", 1, 0), 0);
    EXPECT_EQ(h.IsExistLowerStr(u"car", 1, 0), 1);
    EXPECT_EQ(h.IsExistUpperStr(u"CAR", 1, 0), 1);
    EXPECT_EQ(h.IsExistUpperStr(u"car", 1, 0), 0);
    EXPECT_EQ(h.IsExistStr(nullptr, 1, 0), 1);
    const int zeros[] = {0, 0, 0};
    // A zero in the list is a filler and is skipped, so a list of zeros answers 0 to both
    // questions.
    EXPECT_EQ(h.CheckMutliParamExistZero(zeros, 3), 0);
    EXPECT_EQ(h.CheckMutliParamExistNonZero(zeros, 3), 0);
    const int mixed[] = {0, 12, 13};  // 12 is 1, 13 is always 0
    EXPECT_EQ(h.CheckMutliParamExistZero(mixed, 3), 1);
    // Only 0 and 12 are looked at. The filler is skipped and code 12 gives 1, so no zero is found;
    // the third entry, 13, is what made the call above answer 1.
    EXPECT_EQ(h.CheckMutliParamExistZero(mixed, 2), 0);
    EXPECT_EQ(h.CheckMutliParamExistNonZero(mixed, 3), 1);

    // The use status goes through to the fee state.
    h.SetUseStatus(2);
    int status = 0, days = 0;
    h.GetConstsStatus(status, days);
    EXPECT_EQ(status, 256);
}

}  // namespace
