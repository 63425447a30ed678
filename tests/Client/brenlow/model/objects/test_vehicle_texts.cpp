// The vehicle's texts and the questions answered from its client record.
#include <gtest/gtest.h>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "model_support/TestClock.h"
#include "model_support/TestDispatch.h"
#include "model_support/TestFleet.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestStates.h"
#include "platform/string.h"
#include "support/TimeZone.h"
#include "support/U16Printers.h"

namespace {

CFactory* F() { return CFactory::GetInstance(); }
CString L(int id) { return TestLanguage::L(id); }

// Version, mode, edition and tick offset live outside the vehicle and outlast a test, so they are
// put back both before and after each one.
class VehicleTexts : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        Setting(917, 1);
        CSvrVer::GetInstance()->SetSvrVer(0);
        CSvrVer::GetInstance()->SetSvrMode(0);
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        SetTickTestOffset(0);
    }
    void TearDown() override {
        CSvrVer::GetInstance()->SetSvrVer(0);
        CSvrVer::GetInstance()->SetSvrMode(0);
        CVersionsMgr::GetInstance()->SetVersionValue(0);
        SetTickTestOffset(0);
    }
    // The assertion leaves only this helper when it fails; the calling test is marked as failed
    // but goes on.
    static void Setting(int id, int v) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, v), 1); }
    // The record is initialised before its fields are set, so what a test does not fill in has its
    // starting value. The person's name is what mode 1001 shows in place of the vehicle's.
    static _tagGPSDevInfoClient Info(const char16_t* name) {
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.strVehiName = name;
        info.strPeopleName = u"Ann";
        return info;
    }
    TestLanguage lang{{10004, 39600, 20012, 19994, 19993, 32102, 20085, 20090, 20039, 20040, 10082, 10096, 33114,
                       16167, 10085, 68029}};
};

TEST_F(VehicleTexts, NameForms) {
    struct Case {
        const char* name;
        int mode;     // server mode: 1001 people only
        int plate;    // setting 917
        int edition3;
        int devices;
        // Expected texts, in order: the name with its bracket pair, the name with all devices, the
        // name for a null device, and the name for the vehicle's last device.
        const char16_t *color, *devs, *byNull, *byOwn;
    } cases[] = {
        {"people only", 1001, 1, 0, 2, u"Ann", u"Ann", u"Ann", u"Ann"},
        {"plate shown, one device", 0, 1, 0, 1, u"Car()", u"Car(A)", u"Car(A)", u"Car(A)"},
        {"plate hidden, two devices", 0, 0, 0, 2, u"Car", u"Car(A,B)", u"Car(A)", u"Car(B)"},
        {"edition 3, two devices", 0, 1, 1, 2, u"Car()", u"A,B", u"Car(A)", u"Car(B)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSvrVer::GetInstance()->SetSvrMode(c.mode);
        Setting(917, c.plate);
        // The edition is bit 3 of the version value, so 8 turns it on. In the table it changes
        // only the text with all devices, which then drops the vehicle name.
        CVersionsMgr::GetInstance()->SetVersionValue(c.edition3 ? 1 << 3 : 0);
        CVehicleBase* v = c.devices == 1 ? MakeVehicle(DevSpec{"A"}) : MakeVehicle(DevSpec{"A"}, DevSpec{"B"});
        const _tagGPSDevInfoClient info = Info(u"Car");
        v->SetDevInfoClient(&info);
        CDevBase* foreign = MakeDevice({"X"});
        EXPECT_EQ(v->GetShowNameColor(), c.color);
        EXPECT_EQ(v->GetShowNameDevs(), c.devs);
        // A null device stands for the first one, so two devices still give "Car(A)".
        EXPECT_EQ(v->GetShowNameByDev(nullptr), c.byNull);
        // The device count doubles as the index of the last device: A for one device, B for two.
        EXPECT_EQ(v->GetShowNameByDev(v->FindDeviceByIndex(c.devices)), c.byOwn);
        // A device of no vehicle is still named here, unlike code 28 of the vehicle handle, which
        // gives an empty text for it.
        EXPECT_EQ(v->GetShowNameByDev(foreign), c.mode == 1001 ? u"Ann" : u"Car(X)");
        F()->DeleteDeviceObject(foreign);
        F()->DeleteVehicleObject(v);
    }
    // Without any device there is nothing to name.
    CVehicleBase* v = F()->CreateVehicleObject();
    EXPECT_EQ(v->GetShowNameByDev(nullptr), u"");
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, OnlineAndStatusTexts) {
    // The service check compares the pay date with the current time, so the zone and the clock are
    // both fixed.
    ZoneScope zone("UTC0");
    FixedClock clock(1772000000);
    // The last DevSpec value is the online state: A is offline and B online. The online group
    // comes first in the text although A is the first device.
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 0, 0, u"", 0}, DevSpec{"B", 0, 0, u"", 1});
    EXPECT_EQ(v->GetOnlineStr(), L(20012) + u"(B)," + L(19994) + u"(A)");
    EXPECT_EQ(v->GetStatusStr(), v->GetOnlineStr());
    v->FindDeviceByIndex(1)->SetOnline(1);
    // Once all devices agree, the state stands alone and no device is listed.
    EXPECT_EQ(v->GetOnlineStr(), L(20012));
    v->FindDeviceByIndex(1)->SetOnline(0);
    v->FindDeviceByIndex(2)->SetOnline(0);
    EXPECT_EQ(v->GetOnlineStr(), L(19994));
    EXPECT_EQ(v->GetStatusStr(), L(19994));

    // An expired service names that, whatever the devices say.
    _tagGPSDevInfoClient info = Info(u"Car");
    info.cServiceMonths = 1;
    // One month of service that began 40 days ago is over whatever the length of the month. Both
    // devices are offline by now, so without the expiry the text would be that of 19994.
    info.nPayStartTime = 1772000000 - 40 * 86400;
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->IsServiceExpired(), 1);
    EXPECT_EQ(v->GetOnlineStr(), L(32102));
    EXPECT_EQ(v->GetStatusStr(), L(32102));
    F()->DeleteVehicleObject(v);

    CVehicleBase* one = MakeVehicle(DevSpec{"A", 0, 0, u"", 1});
    EXPECT_EQ(one->GetOnlineStr(), L(20012));
    F()->DeleteVehicleObject(one);
    CVehicleBase* none = F()->CreateVehicleObject();
    // A vehicle without devices reads as offline.
    EXPECT_EQ(none->GetOnlineStr(), L(19994));
    F()->DeleteVehicleObject(none);
}

TEST_F(VehicleTexts, CountBytesNeverReadPastTheRecord) {
    CVehicleBase* v = F()->CreateVehicleObject();
    _tagGPSDevInfoClient info = Info(u"Car");
    // The counts claim more than the record holds: 20 channels against 16 names, and 8 sensors
    // against 6. An index must be below both the count and the array size before the stored name
    // is read.
    info.cChnCount = 20;
    info.cSensorCount = 8;
    for (int i = 0; i < 16; ++i) info.strChnName[i].Format(u"ch%d", i);
    for (int i = 0; i < 6; ++i) info.strSensorName[i].Format(u"s%d", i);
    info.nSensorType[2] = 4;
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->GetChnName(3), u"ch3");
    EXPECT_EQ(v->GetChnName(15), u"ch15");
    // Index 17 is below the count of 20 but past the 16 names, so a name is built from the
    // language text and the number counted from 1, 17 + 1 = 18.
    EXPECT_EQ(v->GetChnName(17), L(10004) + u"18");
    EXPECT_EQ(v->GetSensorName(5), u"s5");
    // Type 4 wins over the stored name "s2".
    EXPECT_EQ(v->GetSensorName(2), L(20090));  // a mileage sensor
    EXPECT_EQ(v->GetSensorName(7), L(39600) + u"8");
    // Index 7 has no type to look up either. The unit is empty, but the value is still formatted
    // in tenths, 215 as 21.5.
    EXPECT_EQ(v->GetSensorUnit(7), u"");
    EXPECT_EQ(v->FormatTemperature(7, 215), u"21.5");
    EXPECT_EQ(v->GetIOInName(20), u"IO_ 21");
    info.cChnCount = 2;
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->GetChnName(2), L(10004) + u"3");  // below 16 but not below the count
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, AddressAndCityGoStale) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A"});
    v->SetGPSAddress(u"Main St 1");
    v->SetGPSCity(u"Town");
    EXPECT_EQ(v->GetGPSAddress(), u"Main St 1");  // lookups fail: the stored text stands
    // The age limit is caught from both sides: at 59000 ticks the text still stands, and at 59000
    // + 2000 = 61000 it is gone.
    AddTickTestOffset(59000);
    EXPECT_EQ(v->GetGPSAddress(), u"Main St 1");
    AddTickTestOffset(2000);
    EXPECT_EQ(v->GetGPSAddress(), FormatGPSToStrEx(0, 0));  // emptied, the position stands in
    // The city has no position to fall back on and shows a language text instead.
    EXPECT_EQ(v->GetGPSCity(), L(20085));

    // Storing an address again starts its age anew, so the ticks already added do not count
    // against it.
    v->SetGPSAddress(u"Main St 2");
    // Failures count only in a row. Two failures, a success and one more failure leave the count
    // at 1, so the address stands; without the reset by the success it would be 3. The two further
    // failures below make three in a row and empty it.
    for (int i = 0; i < 2; ++i) v->SetParseAddressSuc(0);
    v->SetParseAddressSuc(1);
    v->SetParseAddressSuc(0);
    EXPECT_EQ(v->GetGPSAddress(), u"Main St 2");
    v->SetParseAddressSuc(0);
    v->SetParseAddressSuc(0);
    EXPECT_EQ(v->GetGPSAddress(), FormatGPSToStrEx(0, 0));
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, DeclarationAssembly) {
    CVehicleBase* v = F()->CreateVehicleObject();
    // Flag 0 starts a new text and the 1 after it appends. A second 1 adds nothing, so " third" is
    // dropped until another 0 starts over.
    v->SetEleDeclarationAnsi("first ", 0);
    v->SetEleDeclarationAnsi("second", 1);
    v->SetEleDeclarationAnsi(" third", 1);
    EXPECT_EQ(v->GetEleDeclaration(), u"first second");
    v->SetEleDeclarationAnsi("new", 0);
    EXPECT_EQ(v->GetEleDeclaration(), u"new");
    // The bytes arrive in a double-byte encoding and are converted on the way in: four bytes
    // become two characters, which is why the length below is 2.
    v->SetCompressDataAnsi("\xd6\xd0\xce\xc4", 0);  // GBK
    EXPECT_EQ(v->GetCompressData(), CString(AnsiToUtf16("\xd6\xd0\xce\xc4")));
    EXPECT_EQ(v->GetCompressData().GetLength(), 2);
    v->SetEleDeclaration(u"set");
    EXPECT_EQ(v->GetEleDeclaration(), u"set");
    // A null piece with flag 0 still starts a new text, which is then empty.
    v->SetEleDeclarationAnsi(nullptr, 0);
    EXPECT_EQ(v->GetEleDeclaration(), u"");
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, LongStrIndexes) {
    CVehicleBase* v = F()->CreateVehicleObject();
    // This points at the vehicle's own record, so each text set through the vehicle can be read
    // back from its field directly.
    _tagGPSDevInfoClient* info = v->GetDevInfoClient();
    // Indexes 1 to 16, 17 to 32 and 33 to 38 run through the channel, input and sensor names. The
    // install texts are split: 1001 to 1004 fill the odd places and 1005 to 1008 the even ones, so
    // 1003 goes to 2 * 2 + 1 = 5 and 1007 to 2 * 2 = 4.
    struct Case {
        int index;
        const CString* where;
    } cases[] = {
        {1, &info->strChnName[0]},        {16, &info->strChnName[15]},     {17, &info->strIoInName[0]},
        {32, &info->strIoInName[15]},     {33, &info->strSensorName[0]},   {38, &info->strSensorName[5]},
        {49, &info->strText[0]},          {52, &info->strText[3]},         {54, &info->strText[5]},
        {55, &info->strText[6]},          {56, &info->strPeopleName},      {1000, &info->strLinesOperation},
        {1001, &info->strInstall[1]},     {1002, &info->strInstall[3]},    {1003, &info->strInstall[5]},
        {1004, &info->strInstall[7]},     {1005, &info->strInstall[0]},    {1006, &info->strInstall[2]},
        {1007, &info->strInstall[4]},     {1008, &info->strInstall[6]},
    };
    for (const Case& c : cases) {
        // The index makes each text different, so one left from an earlier row cannot pass. The
        // last two bytes are one accented letter in UTF-8 and would come out as two characters if
        // the text were widened byte by byte.
        std::string text = "t" + std::to_string(c.index) + " \xc3\xa9";
        v->SetVehicleLongStr(c.index, text.c_str());
        EXPECT_EQ(*c.where, CString(Utf8ToUtf16(text))) << c.index;
    }
    // Nothing else moves for the indexes without a place.
    const _tagGPSDevInfoClient before = *info;
    // These sit at the edges of the ranges and in the gaps between them: below 1, 39 to 48 after
    // the sensors, the single hole at 53, and both sides of 1000 to 1008.
    for (int index : {0, 39, 48, 53, 57, 999, 1009, -1}) v->SetVehicleLongStr(index, "x");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(info->strChnName[i], before.strChnName[i]);
        EXPECT_EQ(info->strIoInName[i], before.strIoInName[i]);
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(info->strText[i], before.strText[i]) << i;
    EXPECT_EQ(info->strText[4], u"");  // T5 has no index
    for (int i = 0; i < 10; ++i) EXPECT_EQ(info->strInstall[i], before.strInstall[i]);
    // Install texts show by their pair's flag bit.
    v->SetInstallFlag(0x5);
    EXPECT_EQ(v->GetInstallText(0, 0), info->strInstall[0]);
    EXPECT_EQ(v->GetInstallText(0, 1), info->strInstall[1]);
    EXPECT_EQ(v->GetInstallText(1, 0), u"");
    EXPECT_EQ(v->GetInstallText(5, 0), u"");
    // The list joins the same half of each flagged pair: with half 1 these are 2 * 0 + 1 = 1 and 2
    // * 2 + 1 = 5.
    EXPECT_EQ(v->GetInstallTextList(1), info->strInstall[1] + u"," + info->strInstall[5]);
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, FeeAndUseStatus) {
    ZoneScope zone("UTC0");
    const int64_t now = LocalSystemTimeToTime64(St(2026, 2, 20, 9, 0, 0));
    FixedClock clock(now);
    CSvrVer::GetInstance()->SetSvrVer(2);
    // Under server version 2 the use status decides the fee state: 0 gives 1 and any other value
    // here gives 256. A status without a text of its own, such as 7, is shown as a number after a
    // general text.
    struct V7Case {
        int status;
        CString text;
        int fee;
    } v7[] = {{0, L(20039), 1}, {1, L(20040), 256}, {2, L(10082), 256}, {3, L(10096), 256}, {7, L(33114) + u":7", 256}};
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1});
    for (const V7Case& c : v7) {
        v->SetUseStatus(c.status);
        EXPECT_EQ(v->GetUseStatus(), c.status);
        EXPECT_EQ(v->GetUseStatusStr(), c.text) << c.status;
        EXPECT_EQ(v->GetConstsStatus(), c.fee) << c.status;
        // The preset text shows what the call does to its output: status 0 leaves it alone, and
        // the others replace it rather than add to it.
        CString out = u"keep";
        v->FormatCostsStatus(out);
        EXPECT_EQ(out, c.status ? c.text : CString(u"keep"));
    }
    // The last row left use status 7 on the vehicle, yet this byte of the device takes precedence
    // over it in the text.
    v->FindDeviceByIndex(1)->GetDeviceClient()->cDevByteB = 1;
    CString out;
    v->FormatCostsStatus(out);
    EXPECT_EQ(out, L(16167));
    F()->DeleteVehicleObject(v);

    CSvrVer::GetInstance()->SetSvrVer(0);
    v = MakeVehicle(DevSpec{"A"});
    // Under version 0 the use status has no text, and the fee state comes from the pay start and
    // fee days in the client record.
    EXPECT_EQ(v->GetUseStatusStr(), u"");
    _tagGPSDevInfoClient info = Info(u"Car");
    info.cFeeCheck = 1;
    info.nPayStartTime = static_cast<int32_t>(now - 5 * 86400);  // ended a little over 2 days ago
    info.cFeeDays = 3;
    v->SetDevInfoClient(&info);
    int st = 0, days = 0;
    v->GetConstsStatus(st, days);
    // The fee texts below are built from these two values, so the test stops if they are wrong.
    // Negative days mean the fee has run out, and the text shows them without the sign.
    ASSERT_EQ(st, 256);
    ASSERT_EQ(days, -3);
    // Under version 0 the text is added after a comma to what is already there, unlike the
    // replacement seen under version 2.
    out = u"x";
    v->FormatCostsStatus(out);
    EXPECT_EQ(out, u"x," + L(10082) + u"3" + L(68029));
    // Paid an hour ago for 3 days leaves 2 days and 23 hours. The part day counts as a whole one,
    // so the text says 3, with the wording for a fee about to end.
    info.nPayStartTime = static_cast<int32_t>(now - 3600);
    v->SetDevInfoClient(&info);
    out.Empty();
    v->FormatCostsStatus(out);
    EXPECT_EQ(out, L(10085) + u"3" + L(68029));
    // With about 30 days left the end is too far off to be mentioned, and the output stays empty.
    info.cFeeDays = 30;
    v->SetDevInfoClient(&info);
    out.Empty();
    v->FormatCostsStatus(out);
    EXPECT_EQ(out, u"");

    // Service expiry.
    info.cServiceMonths = 0;
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->IsServiceExpired(), 0);
    // Thirteen months carry into the next year. A start on 21 January 2025 ends one day after the
    // fixed clock, and a start on 19 January one day before it.
    info.cServiceMonths = 13;
    info.nPayStartTime = static_cast<int32_t>(LocalSystemTimeToTime64(St(2025, 1, 21, 9, 0, 0)));
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->IsServiceExpired(), 0);  // ends 2026-02-21
    info.nPayStartTime = static_cast<int32_t>(LocalSystemTimeToTime64(St(2025, 1, 19, 9, 0, 0)));
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->IsServiceExpired(), 1);
    // February has no 31st, so the end is held at the last day of the month instead of running
    // over into March. It keeps the time of day of the start: a second before noon the service
    // still runs, and a second after noon it is over.
    info.cServiceMonths = 1;
    info.nPayStartTime = static_cast<int32_t>(LocalSystemTimeToTime64(St(2026, 1, 31, 12, 0, 0)));
    v->SetDevInfoClient(&info);
    {
        FixedClock lastDay(LocalSystemTimeToTime64(St(2026, 2, 28, 11, 59, 59)));
        EXPECT_EQ(v->IsServiceExpired(), 0);
    }
    {
        FixedClock after(LocalSystemTimeToTime64(St(2026, 2, 28, 12, 0, 1)));
        EXPECT_EQ(v->IsServiceExpired(), 1);  // 31 January + 1 month ends on 28 February
    }
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, StatusFilter) {
    // Under version 2 flag 0x01 asks for online vehicles and 0x10 for offline ones, and the mask
    // needs the bit of the use status: bit 0 for status 0, then bits 9, 10 and 11 for 1, 2 and 3.
    // Status 4 has no bit, so even a mask of -1 does not match. Under version 0 the mask goes by
    // the fee state, where 1 matches this vehicle and 256 does not. Both the online state and the
    // mask must fit.
    struct Case {
        int v7;
        int online;
        int useStatus;
        int flags;
        int mask;
        int match;
    } cases[] = {
        {1, 1, 0, 0x01, 1 << 0, 1},  {1, 1, 0, 0x10, 1 << 0, 0},  {1, 0, 0, 0x10, 1 << 0, 1},
        {1, 0, 0, 0x01, 1 << 0, 0},  {1, 1, 1, 0x01, 1 << 9, 1},  {1, 1, 1, 0x01, 1 << 0, 0},
        {1, 1, 2, 0x01, 1 << 10, 1}, {1, 1, 3, 0x01, 1 << 11, 1}, {1, 1, 3, 0x01, 1 << 10, 0},
        {1, 1, 4, 0x01, -1, 0},      {0, 1, 0, 0x01, 1, 1},       {0, 1, 0, 0x01, 256, 0},
        {0, 0, 0, 0x11, 0x111, 1},
    };
    for (const Case& c : cases) {
        CSvrVer::GetInstance()->SetSvrVer(c.v7 ? 2 : 0);
        CVehicleBase* v = MakeVehicle(DevSpec{"A", 0, 0, u"", c.online});
        // Set in the version 0 rows as well, where it stays 0.
        v->SetUseStatus(c.useStatus);
        EXPECT_EQ(v->MatchStatusFilter(c.flags, c.mask), c.match)
            << c.v7 << " " << c.online << " " << c.useStatus << " " << c.flags << " " << c.mask;
        F()->DeleteVehicleObject(v);
    }
}

TEST_F(VehicleTexts, SensorUnitsAndTemperatures) {
    Setting(512, 0);
    CVehicleBase* v = F()->CreateVehicleObject();
    _tagGPSDevInfoClient info = Info(u"Car");
    info.cSensorCount = 6;
    // The first five types equal their index. The last is 9, a type without a unit, to show that
    // an unknown type gives an empty text.
    const int types[6] = {0, 1, 2, 3, 4, 9};
    for (int i = 0; i < 6; ++i) info.nSensorType[i] = types[i];
    v->SetDevInfoClient(&info);
    const char16_t* units[6] = {u"\u2103", u"%", u"%", u"L", u"km", u""};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v->GetSensorUnit(i), units[i]) << i;
    // Values come in tenths, so -55 is -5.5 and 120 is 12.0, with one decimal kept even when it is
    // zero.
    EXPECT_EQ(v->FormatTemperature(0, -55), u"-5.5\u2103");
    EXPECT_EQ(v->FormatTemperature(3, 120), u"12.0L");
    // Type 4 goes through the distance formatter instead of having the unit put behind the number:
    // 1234 tenths are 123.4.
    EXPECT_EQ(v->FormatTemperature(4, 1234), FormatLiCheng2String(123.4, 1));
    EXPECT_EQ(v->FormatTemperature(5, 7), u"0.7");
    // Indexes outside the sensors, above or below, still format the number and just carry no unit.
    EXPECT_EQ(v->FormatTemperature(6, 7), u"0.7");
    EXPECT_EQ(v->FormatTemperature(-1, 7), u"0.7");
    EXPECT_EQ(v->GetSensorUnit(-1), u"");
    F()->DeleteVehicleObject(v);
}

TEST_F(VehicleTexts, PeopleDriverAndSwipe) {
    CVehicleBase* v = MakeVehicle(DevSpec{"A", 1});
    _tagGPSDevInfoClient info = Info(u"Car");
    // This text holds the kind as a digit. It counts only in server mode 1002, so the same record
    // answers 0 before the mode is switched.
    info.strText[2] = u"5";
    info.strText[5] = u"T6";
    info.strText[6] = u"T7";
    v->SetDevInfoClient(&info);
    EXPECT_EQ(v->IsPeopleKind5(), 0);
    CSvrVer::GetInstance()->SetSvrMode(1002);
    EXPECT_EQ(v->IsPeopleKind5(), 1);
    EXPECT_EQ(v->IsPeopleKind4Or5(), 1);
    _GPSVehicleState st = MakeState(GpsTime(2026, 4, 1, 10, 0, 0), false, 1, "A");
    st.GetGps().SetRecorderSpeed(50);
    v->UpdateVehiRunning(&st, 0);
    EXPECT_EQ(v->GetRecorderSpeed(), 50);
    EXPECT_EQ(v->IsPeopleSpeedFlag(), 1);
    st.GetGps().SetRecorderSpeed(0);
    // The changed speed has to be passed in again: the flag follows the state last handed to
    // UpdateVehiRunning.
    v->UpdateVehiRunning(&st, 0);
    EXPECT_EQ(v->IsPeopleSpeedFlag(), 0);

    EXPECT_EQ(v->GetVehiTextPair(), u"T6(T7)");
    // Under version 0 the driver's name is this pair from the record. Under version 2 the driver
    // fields are used, with the phone in brackets only once there is one.
    EXPECT_EQ(v->GetDriverNameStr(), u"T6(T7)");
    CSvrVer::GetInstance()->SetSvrVer(2);
    v->SetDriverNameEx(u"Bo");
    EXPECT_EQ(v->GetDriverNameStr(), u"Bo");
    v->SetDriverPhone(u"555");
    EXPECT_EQ(v->GetDriverNameStr(), u"Bo(555)");
    EXPECT_EQ(v->GetDriverNameStrEx(), u"Bo(555)");

    v->SetSwipeTime(GpsTime(2026, 4, 1, 9, 30, 0));
    EXPECT_EQ(v->FormatSwipeTime(), FormatGpsTime(GpsTime(2026, 4, 1, 9, 30, 0)));
    // The duration runs from the swipe to the time of the vehicle's last state, not to the current
    // time: 9:30 to 10:00 is 30 * 60 = 1800 seconds.
    EXPECT_EQ(v->FormatSwipeDuration(), FormatSecondEx(1800u));
    v->SetSwipeTime(GpsTime(2026, 4, 1, 11, 0, 0));
    // A swipe later than that state would give a negative duration, so the text is left empty.
    EXPECT_EQ(v->FormatSwipeDuration(), u"");

    v->SetMonthOnlineStatus(1);
    EXPECT_EQ(v->IsMonthOnline(), 1);
    F()->DeleteVehicleObject(v);
}

}  // namespace
