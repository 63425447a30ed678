// The HTML tool-tips of a device: the lines of each kind in their order,
// which record and which device each line reads, the switches that hide or
// rebuild lines, and the escaping of every outside text. Tool-tips are read
// back into their items; every tool-tip here also passes the tag scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "model_support/TestFleet.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestLanguageIds.h"
#include "model_support/TestOverrides.h"
#include "model_support/TipMarkup.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"

using tipmarkup::Item;
using tipmarkup::Kind;

namespace {

// The expected strings below rely on the text of an id being the letter L and the number, so id
// 39037 reads L39037 in a mileage value.
CString L(int id) { return TestLanguage::L(id); }
std::u16string U(int id) { return L(id).Str(); }

// Gives the fixture's language table the same text for an id that U() later expects as a label, so
// a tip and its check agree. A new label used in these tests has to be resolvable here or through
// ModelLanguageIds().
std::map<int, CString> TipTexts() {
    std::map<int, CString> m;
    for (int id : {10101, 16112, 19800, 19805, 19994, 20007, 20012, 20050, 20051, 20052, 20053, 20055, 20056, 26018,
                   26019, 27035, 27109, 39631, 39665, 39789, 39791, 39793, 61004, 61018, 67122, 70219, 70220, 70221,
                   70222, 84151, 84202, 84203, 84209, 84274, 84275, 84502})
        m[id] = L(id);
    return m;
}

// One application folder for the process: the base-info file's path is
// made once.
const std::string& AppFolder() {
    // The three statics are initialised once and in this order: the folder text needs the
    // directory, and the reload needs the folder text. The slash at the end lets callers append a
    // bare file name.
    static TempDir dir;
    static const std::string folder = dir.path() + "/";
    static const bool loaded = [] {
        CMgrConfig::GetInstance()->TestReload(CString(folder.c_str()).GetString());
        return true;
    }();
    (void)loaded;
    return folder;
}

// Opening the stream truncates, so a call replaces the whole file rather than adding a section.
// Binary mode keeps the \r\n of the text as given, and the temporary stream is closed at the end
// of the statement, so the file is complete on return.
void WriteBaseInfo(const std::string& text) {
    std::ofstream(AppFolder() + "BDBaseInfo.ini", std::ios::binary) << text;
}
// The result of remove is ignored because the file may not exist: TearDown calls this after tests
// that never wrote one.
void RemoveBaseInfo() { std::remove((AppFolder() + "BDBaseInfo.ini").c_str()); }

// Wraps Init in a constructor so that, as a fixture member, it runs at a fixed point among the
// other members.
struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

// What a test vehicle carries beside its devices.
struct TipVehicle {
    TipVehicle(std::vector<DevSpec> d) : devices(std::move(d)) {}
    std::vector<DevSpec> devices;
    // May be shorter than devices; Register leaves the devices past its end as MakeDevice built
    // them.
    std::vector<const char16_t*> seconds;  // the second value of each device
    // Goes to strVehiName, while name goes to strText[5]. The base-info tests show that the
    // section of the file is looked up by showName: "Bus 9" finds [Bus 9] although szVehiName
    // stays "V1".
    const char16_t* showName = u"V1";
    const char16_t* name = u"";
    const char16_t* phone = u"";
    // "4" and "5" select the people form in the tests that set 1002 on the server; an empty kind
    // gives the ordinary form there.
    const char16_t* kind = u"";
    const char16_t* lines = u"";
    int sensors = 0;
};

DevSpec Dev(const char* idno, int id, int capability = 0, int main = 0) {
    DevSpec d{idno, capability, main};
    d.id = id;
    return d;
}

// Hands the vehicle to the registry and returns the registered one.
CVehicleFunc Register(const TipVehicle& s) {
    // The local object is only a template: it is filled, passed to the registry and deleted, and
    // the result is then looked up through the id of the first device. Devices must therefore not
    // be empty, and later changes to the vehicle must go to the returned object.
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    _tagGPSDevInfoClient info;
    InitDevInfoClient(&info);
    // The id is the same for all test vehicles, which is why loops that register one per row call
    // FreeDevInfo before the next row.
    info.nID = 1;
    SetLongText(info.szVehiName, "V1");
    info.strVehiName = s.showName;
    info.strText[5] = s.name;
    info.strText[6] = s.phone;
    info.strText[2] = s.kind;
    info.strLinesOperation = s.lines;
    info.cSensorCount = static_cast<uint8_t>(s.sensors);
    // Names the sensors S1, S2 and so on, which Sensors() later recognises. The second bound keeps
    // the loop inside the name array if a test asks for more sensors than it holds; cSensorCount
    // still carries the number asked for.
    for (int i = 0; i < s.sensors && i < _tagGPSDevInfoClient::kSensors; ++i) {
        CString n;
        n.Format(u"S%d", i + 1);
        info.strSensorName[i] = n;
    }
    v->SetDevInfoClient(&info);
    for (size_t i = 0; i < s.devices.size(); ++i) {
        CDevBase* d = MakeDevice(s.devices[i]);
        if (i < s.seconds.size()) {
            // The client data is copied, changed and set back whole, so the other fields keep what
            // MakeDevice put in them.
            _tagGPSDeviceClient c = *d->GetDeviceClient();
            c.strTextR1 = s.seconds[i];
            d->SetDeviceClient(&c);
        }
        v->AddDevice(d);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
    CFactory::GetInstance()->DeleteVehicleObject(v);
    return CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(s.devices.front().id);
}

// The common starting record: 1 December 2026, 08:30, with a mileage of 5000 metres that a tip
// shows as 5.00. Tests vary the second to tell records apart and chain further setters for what
// they examine.
GpsRecordBuilder Record(const char* idno, int second = 0) {
    GpsRecordBuilder b;
    b.Idno(idno).Time(2026, 12, 1, 8, 30, second).Position(114000000, 22500000).StatusBit(1, 0).Mileage(5000);
    return b;
}

// The device is not passed; the Idno inside the record is what names it. ASSERT_EQ leaves just
// this helper on failure, so the calling test runs on with the failure recorded.
void Route(CVehicleFunc& v, const GpsRecordBuilder& b) {
    const _GPSVehicleState st = b.State();
    ASSERT_EQ(v.UpdateVehiRunning(&st, 0), 1);
}

CDevFunc DeviceOf(CVehicleFunc& v, int id) { return v.GetDevInfo(5, id); }

// Every tool-tip of these tests passes the scanner and reads as items.
std::vector<Item> Items(const CString& tip) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The scanner
    // gives -1 for a tip without foreign markup, otherwise the position of the first offending
    // character.
    EXPECT_EQ(tipmarkup::FirstForeignMarkup(tip), -1) << testing::PrintToString(tip);
    std::vector<Item> items;
    EXPECT_TRUE(tipmarkup::Parse(tip, items)) << testing::PrintToString(tip);
    return items;
}

// Takes the record from the device's stored running state, so Route has to run first. The state is
// copied into a local that outlives the parser's call.
CString Live(CDevFunc d) {
    _GPSVehicleState st;
    d.GetData()->CopyVehiRunning(&st);
    return CGPSStatusParse(st.GetGps()).GetVehicleRunningStatus(d.GetData());
}

// Unlike Live, the record, mileage, address and driver all come from the arguments; the device is
// the one thing taken from the registered vehicle.
CString Track(CDevFunc d, const GpsRecordBuilder& point, float mileage, int mileageOnly, const CString& address,
              const CString& driver = CString(), const CString& detail = CString()) {
    const _tagGPSVehicleGps g = point.Short();
    return CGPSStatusParse(g).GetVehicleTrackStatus(d.GetData(), mileage, mileageOnly, address, driver, detail);
}

// Returns the first match, or nullptr if the label is absent. The pointer leads into the given
// vector, so a result from a temporary list may be used only within the same statement.
const Item* Find(const std::vector<Item>& items, const std::u16string& label) {
    for (const Item& i : items)
        if (i.label == label) return &i;
    return nullptr;
}
const Item* Find(const std::vector<Item>& items, int label) { return Find(items, U(label)); }

// A row end is listed as "|", so a comparison with a plain list of labels also proves that no
// separate row end stands between them.
std::vector<std::u16string> Labels(const std::vector<Item>& items) {
    std::vector<std::u16string> out;
    for (const Item& i : items) out.push_back(i.kind == Kind::RowEnd ? u"|" : i.label);
    return out;
}

// The registry, privileges, server data and settings are process-wide, so the fixture sets a
// neutral state before a test and clears what the test left behind. Tests then override single
// values in a narrower scope.
class StatusTips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Fixes the time zone before a fixture object exists, so 08:30:00 in a record is compared
        // with the same text on any machine; tzset makes the C library take up the new value.
        // AppFolder is called here so that the configuration is reloaded before ConfigReady runs
        // Init.
        setenv("TZ", "UTC", 1);
        tzset();
        AppFolder();
    }
    // Also runs when an ASSERT has left a loop early, so a vehicle, a shielded privilege or a
    // base-info file from a broken row does not reach the next test.
    void TearDown() override {
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        CUserPrivilegeManger::GetInstance()->SetShieldPrivilege(nullptr, 0);
        CSvrVer::GetInstance()->SetDriverSwipe(0);
        RemoveBaseInfo();
    }
    // Members are built in the order written: Init comes first, then the language table, then the
    // server, edition and settings.
    ConfigReady m_config;
    TestLanguage m_lang{ModelLanguageIds(), TipTexts()};
    ScopedServer m_server{0, 0};
    ScopedEdition m_edition{0};
    ScopedCheckMode m_check{0};
    // At 0 a live tip reads the vehicle's merged data; at 1 it reads the single device, as
    // DeviceModeAgainstVehicleMode shows.
    ScopedSetting m_byDevice{930, 0};
    ScopedSetting m_height{213, 0};
    ScopedSetting m_shieldAlarm{1110, 0};
    // A percentage added to the mileage of a track tip; 0 leaves it as given.
    ScopedSetting m_offset{1115, 0};
};

// A track tip shows the given mileage raised by setting 1115, then the record's own: 12.5 with 10%
// is 13.75, and 5000 metres are 5.00, giving 13.75/5.00. Mileage-only drops the second figure, and
// a live tip shows the record's figure without the raise. A record mileage of 0 removes the line
// even though a track mileage is given.
TEST_F(StatusTips, MileageAndSpeed) {
    const struct Row {
        const char* name;
        int track;
        uint32_t recordMetres;
        float mileage;
        int mileageOnly, percent, edition, privilege;
        const char16_t* shown;  // null: no mileage line
    } rows[] = {
        {"track raised by 10%", 1, 5000, 12.5f, 0, 10, 0, 0, u"13.75/5.00 L39037"},
        {"track, mileage only", 1, 5000, 12.5f, 1, 10, 0, 0, u"13.75 L39037"},
        {"track, no offset", 1, 5000, 12.5f, 0, 0, 0, 0, u"12.50/5.00 L39037"},
        {"live from the record", 0, 5000, 12.5f, 0, 10, 0, 0, u"5.00 L39037"},
        {"record mileage 0", 1, 0, 12.5f, 0, 10, 0, 0, nullptr},
        {"edition 12", 1, 5000, 12.5f, 0, 10, 1 << 12, 0, nullptr},
        {"privilege 509", 0, 5000, 12.5f, 0, 10, 0, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedSetting offset(1115, r.percent);
        ScopedEdition edition(r.edition);
        if (r.privilege) {
            int id = 509;
            CUserPrivilegeManger::GetInstance()->SetShieldPrivilege(&id, 1);
        }
        CVehicleFunc v = Register(TipVehicle({Dev("D1", 11, 0, 1)}));
        GpsRecordBuilder rec = Record("D1");
        rec.Mileage(r.recordMetres);
        Route(v, rec);
        const std::vector<Item> items =
            Items(r.track ? Track(DeviceOf(v, 11), rec, r.mileage, r.mileageOnly, u"") : Live(DeviceOf(v, 11)));
        const Item* mileage = Find(items, 39631);
        if (r.shown) {
            ASSERT_NE(mileage, nullptr);
            EXPECT_EQ(mileage->kind, Kind::Inline);
            EXPECT_EQ(mileage->value, std::u16string(r.shown));
        } else {
            EXPECT_EQ(mileage, nullptr);
        }
        // The mileage line can be missing for two reasons. The edition bit and privilege 509 take
        // the speed away with it, but a record mileage of 0 does not, so that row still expects a
        // speed.
        const bool hidden = r.edition || r.privilege;
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[0].label, U(16112));
        // Hidden speed: the time's row ends at once.
        EXPECT_EQ(items[1].kind == Kind::RowEnd, hidden);
        EXPECT_EQ(Find(items, 20007) == nullptr, hidden);
        // The shield and the vehicle have to go before the next row, which expects its own
        // privileges and registers under the same id.
        CUserPrivilegeManger::GetInstance()->SetShieldPrivilege(nullptr, 0);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// The sensor items: label and kind, in order.
std::vector<std::pair<std::u16string, Kind>> Sensors(const std::vector<Item>& items) {
    // Picks the sensor items out of the whole tip by label: S and a digit from 1 to 9, as Register
    // names them, or the text of id 39600, which starts the seventh sensor's label.
    std::vector<std::pair<std::u16string, Kind>> out;
    for (const Item& i : items)
        if (i.label.size() >= 2 && i.label[0] == u'S' && i.label[1] >= u'1' && i.label[1] <= u'9')
            out.emplace_back(i.label, i.kind);
        else if (i.label.rfind(u"L39600", 0) == 0)
            out.emplace_back(i.label, i.kind);
    return out;
}

// Sensors share rows that end after S3 and after the last one shown, so two sensors give S1 inline
// and S2 as a line. Sub-type 0 stops at four of the seven, sub-type 2 shows them all. Shields 78
// to 83 hide S1 to S6 in turn; with 79 and 80 the row-ending S3 is gone, so S1 stays open and S4
// follows it.
TEST_F(StatusTips, Temperatures) {
    using P = std::pair<std::u16string, Kind>;
    const Kind I = Kind::Inline, N = Kind::Line;
    const struct Row {
        const char* name;
        int sensors;
        uint32_t subType;
        std::vector<int> shielded;
        std::vector<P> shown;
    } rows[] = {
        {"seven on sub-type 0: four", 7, 0, {}, {{u"S1", I}, {u"S2", I}, {u"S3", N}, {u"S4", N}}},
        {"seven on sub-type 2: all",
         7,
         2,
         {},
         {{u"S1", I}, {u"S2", I}, {u"S3", N}, {u"S4", I}, {u"S5", I}, {u"S6", I}, {u"L396007", N}}},
        {"78 to 83 shielded: the seventh stays", 7, 2, {78, 79, 80, 81, 82, 83}, {{u"L396007", N}}},
        {"two sensors: the second closes", 2, 0, {}, {{u"S1", I}, {u"S2", N}}},
        {"sensor 2 shielded: its row stays open", 4, 0, {79, 80}, {{u"S1", I}, {u"S4", N}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedStatusShields shields(r.shielded);
        TipVehicle spec{{Dev("D1", 11, 0, 1)}};
        spec.sensors = r.sensors;
        CVehicleFunc v = Register(spec);
        GpsRecordBuilder rec = Record("D1");
        // The sub-type belongs to the record, so it must be set before the record is routed.
        rec.SubType(r.subType);
        Route(v, rec);
        EXPECT_EQ(Sensors(Items(Live(DeviceOf(v, 11)))), r.shown);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// Edition bit 27 replaces the ordinary head of the tip with four lines, two of them read from the
// base-info file. Without the file those two lines stay, with empty values.
TEST_F(StatusTips, BaseInfoEdition) {
    ScopedEdition edition(1 << 27);
    // Forty digits against an expected thirty-two show that the card number is cut to 32
    // characters.
    const std::string id40(40, '7');
    // The file is present in the first pass and gone in the second, so values remembered from the
    // first read would fail the second.
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "file present" : "file missing");
        if (present)
            WriteBaseInfo("[Bus 9]\r\nID_Card=" + id40 + "\r\nHome_Address=<img>\r\n");
        else
            RemoveBaseInfo();
        TipVehicle spec{{Dev("D1", 11, 0, 1)}};
        spec.showName = u"Bus 9";
        spec.phone = u"555-1";
        CVehicleFunc v = Register(spec);
        GpsRecordBuilder rec = Record("D1");
        rec.Height(5);
        Route(v, rec);
        v.SetGPSAddress(u"Harbour road");
        const std::vector<Item> items = Items(Live(DeviceOf(v, 11)));
        // Guards the four head items and the fifth, which is read by index further down.
        ASSERT_GE(items.size(), 5u);
        const std::vector<Item> head(items.begin(), items.begin() + 4);
        const std::u16string id = present ? std::u16string(32, u'7') : u"";
        const std::u16string home = present ? u"&lt;img&gt;" : u"";
        const std::vector<std::pair<std::u16string, std::u16string>> want = {
            {u"联系方式", u"555-1"}, {u"身份证号", id}, {u"家庭详细住址", home}, {u"北斗定位位置", u"Harbour road"}};
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(head[i].kind, Kind::Line);
            EXPECT_EQ(head[i].label, want[i].first);
            EXPECT_EQ(head[i].value, want[i].second);
        }
        // No time, speed, IDNO or position line of the ordinary form.
        for (int gone : {16112, 20007, 61004, 27109}) EXPECT_EQ(Find(items, gone), nullptr) << gone;
        // The status line is rebuilt: online text, then the height.
        ASSERT_EQ(items[4].label, U(27035));
        // Compares the beginning only, as rfind from position 0 does; whatever follows the height
        // is left open.
        EXPECT_EQ(items[4].value.rfind(u"L19994,L19800 5 (m)", 0), 0u) << testing::PrintToString(items[4].value);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// Version 2 stands for V7. There the name line moves behind the status line and the two
// declarations follow it; on version 0 the name comes before the IDNO and neither declaration
// appears. Swipe support changes nothing here because neither a driver nor a swipe time is set.
TEST_F(StatusTips, DriverAndDeclarationLines) {
    const struct Row {
        const char* name;
        int version, swipe;
        std::vector<std::u16string> tail;  // labels after the status line
    } rows[] = {
        {"older server: name line, no declarations", 0, 1, {}},
        {"V7 without swipe", 2, 0, {U(26019), U(84202), U(84203)}},
        {"V7 with swipe", 2, 1, {U(26019), U(84202), U(84203)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedServer server(r.version, 0);
        CSvrVer::GetInstance()->SetDriverSwipe(r.swipe);
        TipVehicle spec{{Dev("D1", 11, 0, 1)}};
        spec.name = u"Ann";
        spec.phone = u"135";
        CVehicleFunc v = Register(spec);
        Route(v, Record("D1"));
        // This text yields the line of id 84202 and the packed data below the one of 84203;
        // V7DriverAndSwipeLines sets just the first and gets just 84202.
        v.SetEleDeclaration(u"decl");
        v.SetCompressDataAnsi("packed", 0);
        const std::vector<Item> items = Items(Live(DeviceOf(v, 11)));
        const Item* name = Find(items, 26019);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->value, u"Ann(L39791: 135)");
        // The scan stops at the list's size if there is no status line, which the following
        // ASSERT_LT turns into a failure. Alarm items are left out of the tail because they depend
        // on the record's status, not on the server version.
        size_t status = 0;
        while (status < items.size() && items[status].label != U(27035)) ++status;
        ASSERT_LT(status, items.size());
        std::vector<std::u16string> tail;
        for (size_t i = status + 1; i < items.size(); ++i)
            if (items[i].label != U(26018)) tail.push_back(items[i].label);
        EXPECT_EQ(tail, r.tail);
        // On older servers the name line stands before the IDNO line.
        const std::vector<std::u16string> labels = Labels(items);
        // Gives a label's place in the tip; an absent label yields the list's size and so counts
        // as standing after all the others.
        const auto at = [&](int id) { return std::find(labels.begin(), labels.end(), U(id)) - labels.begin(); };
        EXPECT_EQ(at(26019) < at(61004), r.version != 2);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// The detail appears only in brackets behind a driver's name, and a detail without a driver gives
// no line at all. One vehicle serves all rows, since only the arguments of the track call change.
TEST_F(StatusTips, TrackDriverLine) {
    CVehicleFunc v = Register(TipVehicle({Dev("D1", 11, 0, 1)}));
    Route(v, Record("D1"));
    const struct Row {
        const char16_t *driver, *detail, *shown;
    } rows[] = {{u"Bo", u"B-7", u"Bo(B-7)"}, {u"Bo", u"", u"Bo"}, {u"", u"B-7", nullptr}};
    for (const Row& r : rows) {
        const std::vector<Item> items = Items(Track(DeviceOf(v, 11), Record("D1"), 1.0f, 0, u"", r.driver, r.detail));
        const Item* line = Find(items, 67122);
        if (!r.shown) {
            EXPECT_EQ(line, nullptr);
            // The remaining checks read through the pointer, which is null in this row.
            continue;
        }
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->value, std::u16string(r.shown));
    }
}

TEST_F(StatusTips, DeviceModeAgainstVehicleMode) {
    // A main device with nothing second, and a second device with a fuel
    // sensor in hundredths; the main one counts fuel in whole units.
    const int fuelWhole = 1 << 7 | 1 << 14, fuelHundredths = 1 << 7;
    ScopedServer server(2, 0);
    TipVehicle spec{{Dev("DA", 11, fuelWhole, 1), Dev("DB", 12, fuelHundredths)}};
    spec.seconds = {u"", u"rb"};
    CVehicleFunc v = Register(spec);
    // The two records differ in second and position, so each expected value can come from one
    // source only. The second device is routed first with the later time, the main one after it
    // with the earlier.
    Route(v, Record("DB", 9).Fuel(1234).Position(115000000, 23000000));
    Route(v, Record("DA", 1).Fuel(1234));
    v.SetGPSAddress(u"Depot road");
    const CString vehicleTime = ::FormatGpsTime(v.GetVehiTime());
    const CString deviceTime = ::FormatGpsTime(Record("DB", 9).Short().Time);
    // Were the two times equal, the time line could not tell the modes apart.
    ASSERT_NE(vehicleTime, deviceTime);
    const struct Row {
        int byDevice;
        CString time, idno, second, position, fuel;
    } rows[] = {
        {0, vehicleTime, u"DA,DB", u"", u"Depot road", u"1234 L39664"},
        {1, deviceTime, u"DB", u"rb", ::FormatGPSToStrEx(115000000, 23000000), u"12.34 L39664"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.byDevice ? "device mode" : "vehicle mode");
        ScopedSetting mode(930, r.byDevice);
        // Both rows ask for the second device; only setting 930 differs. In vehicle mode the tip
        // still lists both IDNOs, the vehicle's address and the main device's fuel unit, while
        // device mode falls back to the device's own coordinates.
        const std::vector<Item> items = Items(Live(DeviceOf(v, 12)));
        const Item *time = Find(items, 16112), *idno = Find(items, 61004), *second = Find(items, 61018),
                   *position = Find(items, 27109), *fuel = Find(items, 39665);
        // The second value is left out of this check because vehicle mode expects it to be absent.
        ASSERT_TRUE(time && idno && position && fuel);
        EXPECT_EQ(time->value, r.time.Str());
        EXPECT_EQ(idno->value, r.idno.Str());
        // Without a second value the IDNO closes its own row; with one it stays inline so that
        // both share the row.
        if (r.second.IsEmpty()) {
            EXPECT_EQ(idno->kind, Kind::Line);
            EXPECT_EQ(second, nullptr);
        } else {
            EXPECT_EQ(idno->kind, Kind::Inline);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->value, r.second.Str());
        }
        EXPECT_EQ(position->value, r.position.Str());
        EXPECT_EQ(fuel->value, r.fuel.Str());
    }
}

// Both passes use the same server, so the vehicle's kind alone decides. The ordinary form drops
// the \r\n of an address and joins it to NorthGate, while the people form keeps it.
TEST_F(StatusTips, LineBreaksOfAddresses) {
    ScopedServer server(0, 1002);
    for (const char16_t* kind : {u"", u"4"}) {
        SCOPED_TRACE(kind[0] ? "people kind" : "ordinary");
        TipVehicle spec{{Dev("D1", 11, 0, 1)}};
        spec.kind = kind;
        CVehicleFunc v = Register(spec);
        Route(v, Record("D1"));
        const CString tip = Track(DeviceOf(v, 11), Record("D1"), 1.0f, 0, u"North\r\nGate");
        const std::vector<Item> items = Items(tip);
        const Item* position = Find(items, 27109);
        ASSERT_NE(position, nullptr);
        EXPECT_EQ(position->value, kind[0] ? u"North\r\nGate" : u"NorthGate");
        // The people form: time as a line of its own, no speed line.
        EXPECT_EQ(items.front().kind, kind[0] ? Kind::Line : Kind::Inline);
        EXPECT_EQ(Find(items, 20007) == nullptr, kind[0] != 0);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

TEST_F(StatusTips, PeopleNameAndIdnoLines) {
    ScopedServer server(2, 1002);
    TipVehicle spec{{Dev("P1", 11, 0, 1)}};
    spec.kind = u"5";
    spec.name = u"Old";
    spec.phone = u"9";
    spec.seconds = {u"sec"};
    CVehicleFunc v = Register(spec);
    Route(v, Record("P1"));
    v.SetGPSAddress(u"Main st");
    {
        std::vector<Item> items = Items(Live(DeviceOf(v, 11)));
        // Alarm items depend on the status bits of the record and would disturb a check that is
        // about the order of the other lines.
        items.erase(std::remove_if(items.begin(), items.end(), [](const Item& i) { return i.label == U(26018); }),
                    items.end());
        EXPECT_EQ(Labels(items), (std::vector<std::u16string>{U(16112), U(26019), U(61004), U(61018), U(27109),
                                                               U(27035)}));
        EXPECT_EQ(Find(items, 26019)->value, u"Old(L39791: 9)");
        EXPECT_EQ(Find(items, 27109)->value, u"Main st");
        EXPECT_EQ(Find(items, 16112)->value, u"2026-12-01 08:30:00");
    }
    // On V7 the driver's own name and phone come first.
    v.SetDriverNameEx(u"Kim");
    v.SetDriverPhone(u"1");
    // In the people form the driver takes over the value of the name line itself, in place of Old
    // and 9; the separate driver line of id 67122 belongs to the ordinary form.
    EXPECT_EQ(Find(Items(Live(DeviceOf(v, 11))), 26019)->value, u"Kim(L39791: 1)");
}

// These two device types build a tip from the record and the device alone, without a registered
// vehicle, whereas EmptyTips shows an ordinary device giving nothing in that case. The devices
// never enter the registry, so the test deletes them itself.
TEST_F(StatusTips, DvsAndMobileDevices) {
    GpsRecordBuilder rec = Record("X");
    const _tagGPSVehicleGps g = rec.Short();
    // No address is given, so the position line is expected to hold the record's coordinates in
    // the parser's own format.
    const CString where = CGPSStatusParse(g).FormatGPSToStr();
    DevSpec dvs = Dev("X", 1);
    dvs.type = 3;
    CDevBase* d = MakeDevice(dvs);
    EXPECT_EQ(Labels(Items(CGPSStatusParse(g).GetVehicleRunningStatus(d))),
              (std::vector<std::u16string>{U(16112), U(10101), U(39791), U(27109), U(39793)}));
    EXPECT_EQ(Find(Items(CGPSStatusParse(g).GetVehicleRunningStatus(d)), 27109)->value, where.Str());
    CFactory::GetInstance()->DeleteDeviceObject(d);

    DevSpec mobile = Dev("M", 2);
    mobile.type = 2;
    mobile.protocol = 2;
    CDevBase* m = MakeDevice(mobile);
    _tagGPSDeviceClient c = *m->GetDeviceClient();
    c.strTextR1 = u"<sim>";
    m->SetDeviceClient(&c);
    const std::vector<Item> items = Items(CGPSStatusParse(g).GetVehicleTrackStatus(m, 1.0f, 0, u"", u"", u""));
    EXPECT_EQ(Labels(items), (std::vector<std::u16string>{U(16112), U(27109), U(70222), U(20050), U(20051), U(20052),
                                                           U(20053), U(20055), U(39791), U(20056), U(39793)}));
    // For this device type the second value fills the line of id 39791, and it is escaped like
    // other outside text.
    EXPECT_EQ(Find(items, 39791)->value, u"&lt;sim&gt;");
    CFactory::GetInstance()->DeleteDeviceObject(m);
}

// A missing device or vehicle gives an empty text from the public entry points and from the form
// methods alike. The checks are EXPECTs, so the loose device is deleted at the end even if one of
// them fails.
TEST_F(StatusTips, EmptyTips) {
    GpsRecordBuilder rec = Record("Z");
    const _tagGPSVehicleGps g = rec.Short();
    EXPECT_TRUE(CGPSStatusParse(g).GetVehicleRunningStatus(nullptr).IsEmpty());
    EXPECT_TRUE(CGPSStatusParse(g).GetVehicleTrackStatus(nullptr, 1.0f, 0, u"a", u"b", u"c").IsEmpty());
    // An ordinary device no registered vehicle holds.
    CDevBase* loose = MakeDevice(Dev("Z", 77));
    EXPECT_TRUE(CGPSStatusParse(g).GetVehicleRunningStatus(loose).IsEmpty());
    EXPECT_TRUE(CGPSStatusParse(g).GetMDVRRunningStatus(nullptr, 0, 0.0f, 0, u"", u"", u"").IsEmpty());
    EXPECT_TRUE(CGPSStatusParse(g).GetPeopleRunningStatus(nullptr, 0, 0.0f, 0, u"").IsEmpty());
    EXPECT_TRUE(CGPSStatusParse(g).GetDVRRunningStatus(nullptr, 0).IsEmpty());
    EXPECT_TRUE(CGPSStatusParse(g).GetMoblieRunningStatus(nullptr, 0).IsEmpty());
    CFactory::GetInstance()->DeleteDeviceObject(loose);
}

// Each row sends markup through a different source: vehicle name, track address, track driver,
// base-info file and live address. The vehicle also carries markup in its lines-operation text in
// all rows.
TEST_F(StatusTips, OutsideTextIsEscaped) {
    ScopedEdition edition(0);
    // Written once for the whole loop, since only the row with edition bit 27 uses it. The section
    // is V1 because that is the default showName.
    WriteBaseInfo("[V1]\r\nHome_Address=<img>\r\n");
    const struct Row {
        const char* name;
        int editionMask, version, track;
        const char16_t *vehicleName, *address, *driver;
        int label;
        const char16_t* shown;
        const char16_t* labelText;
    } rows[] = {
        {"vehicle name", 0, 0, 0, u"<b>x</b>", u"", u"", 26019, u"&lt;b&gt;x&lt;/b&gt;", nullptr},
        {"track address", 0, 0, 1, u"", u"a&b<script>", u"", 27109, u"a&amp;b&lt;script&gt;", nullptr},
        {"track driver", 0, 0, 1, u"", u"", u"\"q\"", 67122, u"&quot;q&quot;", nullptr},
        {"base-info value", 1 << 27, 0, 0, u"", u"", u"", 0, u"&lt;img&gt;", u"家庭详细住址"},
        {"live address", 0, 2, 0, u"", u"it's <here>", u"", 27109, u"it&#39;s &lt;here&gt;", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedEdition e(r.editionMask);
        ScopedServer server(r.version, 0);
        TipVehicle spec{{Dev("D1", 11, 0, 1)}};
        spec.name = r.vehicleName;
        spec.lines = u"<i>route</i>";
        spec.sensors = 1;
        CVehicleFunc v = Register(spec);
        Route(v, Record("D1"));
        // A live tip reads the address from the vehicle, while a track tip gets it as an argument
        // below.
        if (!r.track && r.address[0]) v.SetGPSAddress(r.address);
        const CString tip =
            r.track ? Track(DeviceOf(v, 11), Record("D1"), 1.0f, 0, r.address, r.driver) : Live(DeviceOf(v, 11));
        const std::vector<Item> items = Items(tip);
        // The base-info line has a fixed label that is not in the language table, so it is found
        // by its text instead of an id.
        const Item* item = r.labelText ? Find(items, std::u16string(r.labelText)) : Find(items, r.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->value, std::u16string(r.shown));
        if (!r.track && !r.editionMask) {
            // The lines-operation text is a label of its own, escaped too.
            ASSERT_FALSE(items.empty());
            EXPECT_EQ(items.front().kind, Kind::Label);
            EXPECT_EQ(items.front().label, u"&lt;i&gt;route&lt;/i&gt;");
        }
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// Puts <, & and > around the alarm code, so a tip that passed the callback's text through
// unescaped would fail the scanner.
CString HostAlarmText(int, int code, int) {
    CString s;
    s.Format(u"<A&%d>", code);
    return s;
}

// The ampersand must be replaced first; done later, it would turn a finished &lt; into &amp;lt;.
// An alarm text <A&7> becomes &lt;A&amp;7&gt;. The parameter is a copy, so the caller's string
// stays as it was.
CString Escaped(CString s) {
    s.Replace(u"&", u"&amp;");
    s.Replace(u"<", u"&lt;");
    s.Replace(u">", u"&gt;");
    s.Replace(u"\"", u"&quot;");
    s.Replace(u"'", u"&#39;");
    return s;
}

// Setting 1110 hides the alarm line of ordinary vehicles but has no effect on the people form. The
// expected text is fetched through GetVehicleGpsStatus from the same state that the tip reads.
TEST_F(StatusTips, AlarmLine) {
    SetFormatAlarmString(&HostAlarmText);
    ScopedServer server(0, 1002);
    const struct Row {
        const char* name;
        const char16_t* kind;
        int shield;
        bool shown;
    } rows[] = {
        {"ordinary, 1110 off", u"", 0, true},
        {"ordinary, 1110 on", u"", 1, false},
        {"people kind, 1110 off", u"4", 0, true},
        {"people kind ignores 1110", u"4", 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedSetting shield(1110, r.shield);
        TipVehicle spec({Dev("D1", 11, 0, 1)});
        spec.kind = r.kind;
        CVehicleFunc v = Register(spec);
        GpsRecordBuilder rec = Record("D1");
        // All bits of two status words are set so that alarms are certain to arise.
        rec.StatusWord(1, 0xFFFFFFFFu).StatusWord(2, 0xFFFFFFFFu);
        Route(v, rec);
        CDevFunc d = DeviceOf(v, 11);
        _GPSVehicleState st;
        d.GetData()->CopyVehiRunning(&st);
        CString status, alarms, detail, u1, u2, u3;
        CGPSStatusParse(st.GetGps()).GetVehicleGpsStatus(v.GetData(), d.GetData(), 0, status, alarms, detail, u1, u2,
                                                         u3);
        // An empty alarm text would make a missing line meaningless in the row that expects it
        // hidden.
        ASSERT_FALSE(alarms.IsEmpty());
        const std::vector<Item> items = Items(Live(d));
        const Item* line = Find(items, 26018);
        if (r.shown) {
            ASSERT_NE(line, nullptr);
            // The font tag is the tip's own markup and stays intact; only the alarm text inside it
            // is escaped.
            EXPECT_EQ(line->value, (u"<font color=#ff0000>" + Escaped(alarms) + u"</font>").Str());
            // Compares addresses within the list, which proves that the alarm line is the last
            // item.
            EXPECT_EQ(&items.back(), line);
        } else {
            EXPECT_EQ(line, nullptr);
        }
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    // The callback is a process-wide hook, so it is taken off again for the tests that follow.
    SetFormatAlarmString(nullptr);
}

// A driver's name replaces the vehicle's name line, id 26019, with the driver line, id 67122. The
// pair 84274 and 84275 needs a driver, swipe support and a swipe time together; with one of them
// lacking, neither line appears.
TEST_F(StatusTips, V7DriverAndSwipeLines) {
    ScopedServer server(2, 0);
    const struct Row {
        const char* name;
        const char16_t* driver;
        int swipe;
        bool swipeTime;
        std::vector<std::u16string> tail;
    } rows[] = {
        {"driver, no swipe support", u"Drv", 0, true, {U(67122), U(84202)}},
        {"driver and swipe", u"Drv", 1, true, {U(67122), U(84274), U(84275), U(84202)}},
        {"swipe without a swipe time", u"Drv", 1, false, {U(67122), U(84202)}},
        {"no driver: the name line", u"", 1, true, {U(26019), U(84202)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CSvrVer::GetInstance()->SetDriverSwipe(r.swipe);
        TipVehicle spec({Dev("D1", 11, 0, 1)});
        spec.name = u"Ann";
        CVehicleFunc v = Register(spec);
        // The record is at second 30 and the swipe time at second 0, so the expected 08:30:00 can
        // only be the swipe time and not the time of the record.
        Route(v, Record("D1", 30));
        v.SetDriverNameEx(r.driver);
        v.SetDriverPhone(r.driver[0] ? u"135" : u"");
        v.SetEleDeclaration(u"decl");
        if (r.swipeTime) v.SetSwipeTime(Record("D1", 0).Short().Time);
        const std::vector<Item> items = Items(Live(DeviceOf(v, 11)));
        size_t status = 0;
        while (status < items.size() && items[status].label != U(27035)) ++status;
        ASSERT_LT(status, items.size());
        std::vector<std::u16string> tail;
        for (size_t i = status + 1; i < items.size(); ++i)
            if (items[i].label != U(26018)) tail.push_back(items[i].label);
        EXPECT_EQ(tail, r.tail);
        // Rows without a driver skip this check; whether the line is present at all has already
        // been settled by the tail.
        if (const Item* driver = Find(items, 67122)) {
            EXPECT_EQ(driver->value, u"L84209:Drv(L39791: 135)");
        }
        if (const Item* swipe = Find(items, 84274)) {
            EXPECT_EQ(swipe->value, u"2026-12-01 08:30:00");
        }
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// Checks the scanner that Items() relies on, and needs no fixture because it works on plain text.
// Known tags and entities pass, including &nbsp without a semicolon, while a bare &, > or quote is
// reported by position. In the last row the span fills positions 0 to 25, so the foreign tag
// starts at 26.
TEST(TipMarkup, ScannerFindsForeignMarkup) {
    const struct Row {
        const char16_t* tip;
        int at;
    } rows[] = {
        {u"<span class =\"b\">a:</span>b&amp;c<br/>", -1},
        {u"<font color=#ff0000>x</font>&nbsp&lt;&gt;&quot;&#39;", -1},
        {u"a<b>", 1},
        {u"a&b", 1},
        {u"x>", 1},
        {u"say \"hi\"", 4},
        {u"<span class =\"b\">a:</span><img src=x>", 26},
    };
    for (const Row& r : rows) EXPECT_EQ(tipmarkup::FirstForeignMarkup(r.tip), r.at) << testing::PrintToString(CString(r.tip));
}

}  // namespace
