// Superior-platform alarm descriptions over crafted alarm records: every
// language id reads "L<n>", the vehicle comes from a test finder and the
// group from the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "Client/brenlow/model/text/JT809AlarmDesc.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "model_support/TestFleet.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestRegistryFleet.h"
#include "platform/string.h"
#include "support/U16Printers.h"

namespace {

// A global because the finder is handed over as a plain function and cannot carry a fixture with
// it. It is valid only between SetUp and TearDown.
CVehicleBase* g_vehicle = nullptr;
// The match is exact, so an alarm with another device id finds no vehicle. The id must not be
// null, since strcmp reads it.
CVehicleBase* ByIdno(const char* idno) { return std::strcmp(idno, "DEV1") == 0 ? g_vehicle : nullptr; }

// The expected descriptions are written as UTF-8 bytes, so results are converted before they are
// compared.
std::string U8(const CString& s) { return Utf16ToUtf8(s.Str()); }

using Alarm = std::unique_ptr<_GPSVehicleAlarm>;

// Builds a record that is zero except for the device id, type, sub type and three times. A case
// then changes only the fields it is about, and the others read as 0 or as empty text.
Alarm MakeAlarm(int type, int subType, const char* idno = "DEV1") {
    Alarm a(new _GPSVehicleAlarm);
    // Has to come before the setters, as it wipes the whole record.
    std::memset(a.get(), 0, sizeof *a);
    a->SetDevIDNO(idno);
    a->Alarm.SetAlarmType(static_cast<int16_t>(type));
    a->Alarm.SetInfo(static_cast<int16_t>(subType));
    // The three times differ in every part from year to second or at least in the date, so a
    // description that shows the wrong one cannot match.
    a->Alarm.SecondTime.Set(2024, 1, 2, 3, 4, 5);
    a->Alarm.AlarmTime.Set(2024, 2, 3, 4, 5, 6);
    a->Alarm.Gps.Time.Set(2023, 12, 31, 23, 59, 58);
    return a;
}

// Bytes into the record at an offset of the alarm information.
void Put(_GPSVehicleAlarm& a, size_t offset, const std::string& bytes) {
    // The offset counts from the alarm information, not from the start of the record. Neither a
    // terminator nor a bounds check is added, so the caller must stay inside the record and pass a
    // closing zero itself where one is wanted, as std::string("tail\0", 5) does.
    std::memcpy(a.Alarm.Bytes() + offset, bytes.data(), bytes.size());
}

class JT809Desc : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        g_vehicle = MakeVehicle(DevSpec{"DEV1"});
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.strVehiName = u"Car 1";
        // Colour index 2 is what reads L84264 in the expected texts.
        info.cColorIndex = 2;
        g_vehicle->SetDevInfoClient(&info);
        registrylookup::SetTestVehicleFinder(ByIdno, nullptr);
        // Group 5 is the only one handed over, so any other group id is unknown to the
        // descriptions.
        HandOver({}, {{5, u"Fleet A"}});
        // GetLanguageStr chooses its text by the settings, so the labels are read only after Init
        // and stored for the expected texts.
        obj = U8(GetLanguageStr(1));
        group = U8(GetLanguageStr(5));
    }
    void TearDown() override {
        HandOver({}, {});
        // The finder is taken away before the vehicle is deleted, so that no lookup can return a
        // pointer to a deleted vehicle.
        registrylookup::SetTestVehicleFinder(nullptr, nullptr);
        CFactory::GetInstance()->DeleteVehicleObject(g_vehicle);
        g_vehicle = nullptr;
    }

    TestLanguage lang{{1001,  39782, 39789, 10088, 10094, 11101, 11102, 11103, 11104, 11105, 27097, 31013,
                       31083, 33200, 33201, 33202, 33203, 33204, 33205, 33206, 33207, 33208, 33209, 33210,
                       33211, 33212, 33213, 33214, 33215, 33216, 33217, 33218, 33219, 33220, 33221, 33222,
                       33223, 33224, 33225, 33226, 33227, 33228, 33229, 33230, 33231, 33232, 33233, 33234,
                       33235, 33236, 33237, 33238, 33239, 33240, 33241, 33242, 33243, 33245, 33257, 33258,
                       33259, 33260, 84000, 84001, 84216, 84264, 84266}};
    std::string obj, group;
};

TEST_F(JT809Desc, EachSubTypeFromCraftedRecords) {
    // A missing label would be empty in both the expected and the actual text and go unnoticed, so
    // the test stops here in that case.
    ASSERT_EQ(obj.rfind("L", 0), 0u) << "the object label is a language text";
    const std::string car = obj + "=Car 1, L33225=L84264";
    const std::string src2 = U8(FormatStringMgr::GetWarnSrc(2)), src1 = U8(FormatStringMgr::GetWarnSrc(1));
    const std::string type1 = U8(FormatStringMgr::GetWarnType(1)), type2 = U8(FormatStringMgr::GetWarnType(2));
    ASSERT_EQ(src1, "L33242");
    ASSERT_EQ(type2, "L33245");
    // Belongs to parameter 1 as (2 << 16) | 1: the low half, 1, is the source and reads L33242,
    // the high half, 2, is the type and reads L33245. The time follows in the cases, because sub
    // types 30 and 31 write its year differently.
    const std::string warning = ", L33233=" + src1 + ", L27097=" + type2 + ", L31083=";
    const struct Case {
        const char* what;
        int subType;
        const char* idno;
        // Runs on a fresh record after the common fields are set, so it may override any of them.
        std::function<void(_GPSVehicleAlarm&)> craft;
        std::string expect;
    } cases[] = {
        {"state 7 has no own text", 22, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetParam(2, 7); },
         "L33200: " + car + ", L33207: L33211"},
        {"state 1 of 22", 22, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetParam(2, 1); },
         "L33200: " + car + ", L33207: L33209"},
        {"25 has texts for states 0 and 1 only", 25, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetParam(2, 2); },
         "L33203: " + car + ", L33226: L33211"},
        {"negative state", 26, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetParam(2, -1); },
         "L33204: " + car + ", L33226: L33211"},
        {"26 state 3", 26, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetParam(2, 3); },
         "L33204: " + car + ", L33226: L33224"},
        {"27 shows text 2", 27, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetText2("urge"); },
         "L33205: " + car + ", L33227: urge"},
        {"28 with fields", 28, "DEV1",
         [](_GPSVehicleAlarm& a) {
             // The part before the bar goes to L33230. The rest is split at semicolons, and its
             // first item, b, goes to L10094, while c is not shown.
             a.Alarm.SetText1("a|b;c");
             a.Alarm.SetText2("z");
             a.Alarm.SetParam(0, 5);
             a.Alarm.SetParam(1, 6);
         },
         "L33206\r\nL10094=b\r\nL33228=5\r\nL33229=6\r\nL33230=a\r\nL33231=z\r\n"},
        {"28 with text 1 empty", 28, "DEV1", [](_GPSVehicleAlarm&) {},
         "L33206\r\nL10094=\r\nL33228=0\r\nL33229=0\r\nL33230=\r\nL33231=\r\n"},
        {"29: thirteen lines", 29, "DEV1",
         [](_GPSVehicleAlarm& a) {
             // There is no bar here: the text is split at the semicolon, x going to L33236 and y
             // to L33237.
             a.Alarm.SetText1("x;y");
             a.Alarm.SetParam(1, 9);
             // The low half, 2, is the source and the high half, 1, the type, so swapping the
             // halves would change both lines.
             a.Alarm.SetParam(2, (1 << 16) | 2);
             a.Alarm.SetParam(3, 1);
         },
         "L33232\r\nL10094: \r\n" + obj + ": Car 1\r\nL10088: L84264\r\nL33229: 9\r\nL33233: " + src2 +
             "\r\nL33234: L33258\r\nL27097: " + type1 +
             "\r\nL31083: 2024-01-02 03:04:05\r\nL33235: 2023-12-31 23:59:58\r\nL33236: x\r\nL33237: y\r\n"
             "L33238: \r\n"},
        {"30 for no device, seven items", 30, "@@notify_event@@",
         [](_GPSVehicleAlarm& a) {
             // With seven items the first is the name, the second the colour code, 3 reading
             // L84266, and the other five are joined by dashes to 2024-1-2-3-4.
             a.Alarm.SetText2("N;3;2024;1;2;3;4");
             a.Alarm.SetParam(1, (2 << 16) | 1);
         },
         "L33240: " + obj + "=N, L33225=L84266" + warning + "24-01-02 03:04:05 ,L33239=2024-1-2-3-4"},
        {"30 for no device, six items", 30, "@@NOTIFY_EVENT@@",
         [](_GPSVehicleAlarm& a) {
             // One item fewer, and none is used: name and colour stay empty and the L33239 part is
             // left out. The id is in capitals here and in small letters above, and both count as
             // no device.
             a.Alarm.SetText2("N;3;2024;1;2;3");
             a.Alarm.SetParam(1, (2 << 16) | 1);
         },
         "L33240: " + obj + "=, L33225=" + warning + "24-01-02 03:04:05"},
        {"30 of a device, text 1 appended", 30, "DEV1",
         [](_GPSVehicleAlarm& a) {
             // For a real device the name and colour come from the vehicle, and text 1 is appended
             // whole, its bar included.
             a.Alarm.SetText1("free|text");
             a.Alarm.SetParam(1, (2 << 16) | 1);
         },
         "L33240: " + car + warning + "24-01-02 03:04:05 ,L33239=free|text"},
        {"31: its title and the full year", 31, "DEV1",
         [](_GPSVehicleAlarm& a) {
             a.Alarm.SetText1("free|text");
             a.Alarm.SetParam(1, (2 << 16) | 1);
         },
         "L33241: " + car + warning + "2024-01-02 03:04:05 ,L33239=free|text"},
        {"32: text 2 from the code page", 32, "DEV1", [](_GPSVehicleAlarm& a) { a.Alarm.SetText2("\xD6\xD0 ok"); },
         "\xE4\xB8\xAD ok"},
        {"33", 33, "DEV1",
         [](_GPSVehicleAlarm& a) {
             a.Alarm.SetParam(0, 4);
             a.Alarm.SetParam(1, -5);
         },
         "L33259: L33229=4, L33260=-5, L84000=2024-01-02 03:04:05, L84001=2024-02-03 04:05:06"},
        {"21: unknown group, five items, long text", 21, "DEV1",
         [](_GPSVehicleAlarm& a) {
             a.Alarm.SetParam(0, 2);
             a.Alarm.SetParam(1, 3);
             // Group 77 was not handed over, so its number is shown as (id)77 in place of a name.
             a.Alarm.SetParam(3, 77);
             // Items are counted from 0 after the bar: i0, i2 and i4 are shown, i1 and i3 are not.
             a.Alarm.SetText1("f0|i0;i1;i2;i3;i4");
             a.Alarm.SetText2("head");
             // The bytes at 232 continue text 2, so head and tail read as one word.
             Put(a, 232, std::string("tail\0", 5));
         },
         "L10094: i0\r\nL11101: 2\r\nL11103: 3\r\n" + group + ":(id)77\r\nL11102: f0\r\nL11104: i2\r\n"
         "L11105: i4\r\nL84216:headtail"},
        {"21: a known group, four items", 21, "DEV1",
         [](_GPSVehicleAlarm& a) {
             a.Alarm.SetParam(0, 2);
             a.Alarm.SetParam(3, 5);
             // The empty second item still counts, which makes four. That is one too few for the
             // L11104 and L11105 lines, and both are left out.
             a.Alarm.SetText1("f0|i0;;i2;i3");
         },
         "L10094: i0\r\nL11101: 2\r\nL11103: 0\r\n" + group + ":Fleet A\r\nL11102: f0\r\nL84216:"},
        {"21: no group line unless parameter 0 is 2", 21, "DEV1",
         [](_GPSVehicleAlarm& a) {
             a.Alarm.SetParam(0, 1);
             a.Alarm.SetParam(3, 5);
         },
         "L10094: \r\nL11101: 1\r\nL11103: 0\r\nL11102: \r\nL84216:"},
        {"21: text 1 ends where its continuation begins", 21, "DEV1",
         [](_GPSVehicleAlarm& a) {
             // The 100 bytes fill 132 to 231 without a closing zero, so only the limit at 232
             // keeps "more" out of text 1.
             Put(a, 132, std::string(100, 'q'));
             Put(a, 232, std::string("more\0", 5));
         },
         "L10094: \r\nL11101: 0\r\nL11103: 0\r\nL11102: " + std::string(100, 'q') + "\r\nL84216:more"},
    };
    for (const Case& c : cases) {
        Alarm a = MakeAlarm(113, c.subType, c.idno);
        c.craft(*a);
        EXPECT_EQ(U8(GetJT809AlarmDesc(a.get())), c.expect) << c.what;
    }
}

TEST_F(JT809Desc, OtherAlarmsAndNullGiveNothing) {
    EXPECT_EQ(GetJT809AlarmDesc(nullptr), u"");
    // Each pair misses in one respect: a type other than 113, or a sub type without a description.
    // -143 has the same low byte as 113, so a comparison of one byte only would take it for that
    // type.
    for (const auto& typeAndSub : {std::pair<int, int>{112, 22}, {113, 20}, {113, 34}, {113, 0}, {-143, 22}}) {
        Alarm a = MakeAlarm(typeAndSub.first, typeAndSub.second);
        // Gives the record something to show, so an empty result is not just the result of empty
        // fields.
        a->Alarm.SetText2("x");
        EXPECT_EQ(GetJT809AlarmDesc(a.get()), u"") << typeAndSub.first << "/" << typeAndSub.second;
    }
}

// Texts that fill their whole field: nothing past a field is read, the
// bytes after it are not text.
TEST_F(JT809Desc, UnterminatedTextsStopAtTheirFieldsEnd) {
    Alarm a = MakeAlarm(113, 32);
    // Text 2 starts at 396 and its 256 bytes end at 652, exactly where the b bytes begin.
    Put(*a, 396, std::string(256, 'a'));
    Put(*a, 652, "bbbb");
    EXPECT_EQ(U8(GetJT809AlarmDesc(a.get())), std::string(256, 'a'));

    Alarm b = MakeAlarm(113, 21);
    Put(*b, 396, std::string(256, 'a'));
    // The 156 bytes fill the continuation from 232 up to 388, again without a closing zero.
    Put(*b, 232, std::string(156, 'c'));
    Put(*b, 652, "bbbb");
    const std::string text = U8(GetJT809AlarmDesc(b.get()));
    const std::string tail = "L84216:" + std::string(256, 'a') + std::string(156, 'c');
    // If the text were shorter than the tail, the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The text at 232 is not part of text 1 of the group message.
    EXPECT_NE(text.find("L11102: \r\n"), std::string::npos);

    Alarm c = MakeAlarm(113, 30, "@@NOTIFY_EVENT@@");
    // 256 semicolons make more than seven items, all empty, so the five joined ones leave just
    // four dashes. Text 1 is read over its full 256 bytes here, past 232, and comes before them.
    Put(*c, 396, std::string(256, ';'));
    Put(*c, 132, std::string(256, '|'));
    const std::string warn = U8(GetJT809AlarmDesc(c.get()));
    EXPECT_NE(warn.find(" ,L33239=" + std::string(256, '|') + " ,L33239=----"), std::string::npos) << warn;
}

}  // namespace
