// The base status list: its steps and stop points, the speed, ACC and GPS
// items, the equipment table against the facts stated apart from its rows,
// flow, the layout blocks and the upgrade detail, over records made by the
// test builder and vehicles handed to the registry.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/status/BaseStatusTexts.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/LanguageTexts.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestDecodeFleet.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestLanguageIds.h"
#include "model_support/TestOverrides.h"
#include "platform/string.h"
#include "support/U16Printers.h"

namespace {

CString L(int id) { return TestLanguage::L(id); }
CString A(int code) { return ScopedAlarmText::Expected(code); }
CString S(const char16_t* s) { return CString(s); }
CString Join(std::initializer_list<CString> items, const char16_t* sep) {
    CString out;
    for (const CString& i : items) AddStringStatus(out, i, sep);
    return out;
}
// A substring test: an item counts as present when its text occurs anywhere, even inside a longer
// item. Find gives 0 for a match at the start, hence the >= 0.
bool Has(const CString& list, const CString& item) { return list.Find(item.GetString()) >= 0; }
std::string U8(const CString& s) { return Utf16ToUtf8(s.GetString()); }

std::map<int, CString> BaseTexts() {
    std::map<int, CString> m;
    for (int id : {13, 19806, 19807, 19984, 19992, 20040, 20049, 20091, 31041, 31042, 31043, 31044, 32412, 39560,
                   39561, 39562, 39563, 39564, 40046, 62006, 62007, 62035, 62036, 62037, 62038, 62039, 62040, 62041,
                   62042, 62043, 62044, 62045, 62046, 62047, 63003, 63004, 63024, 63025, 63035, 63037, 63038, 63039,
                   63040, 63052, 63184, 84141, 84142, 84143, 84144, 84145, 84146, 84147, 84148, 84149, 84150, 84159,
                   84160, 84161})
        m[id] = L(id);
    // A door pattern with the number, as FormatStringInt fills it.
    m[62038] = S(u"D%1");
    return m;
}

struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

struct Lists {
    CString status, alarms, detail;
};

// A fixed position with a fix.
GpsRecordBuilder Fix() {
    GpsRecordBuilder b;
    b.StatusBit(1, 0).Position(113000000, 22000000);
    return b;
}

constexpr int kVehicle = 81;
constexpr int kDev = 8101, kVideoDev = 8102;

class StatusBase : public ::testing::Test {
protected:
    // The registry outlives a single test, so the vehicle is removed after every one. Pointers
    // from Vehicle() and Device() must not be used past this point.
    void TearDown() override { CVehicleBaseMgr::GetInstance()->FreeDevInfo(); }

    // One registered vehicle: device kDev (protocol 6, capability bit 15),
    // and with twoDevices a video device kVideoDev (capability bit 0);
    // kDev then has none. Sensors T1 and T2.
    void Register(bool twoDevices = false) {
        DecodeVehicleSpec spec;
        DevSpec dev{"DB1"};
        dev.id = kDev;
        dev.protocol = 6;
        // Bit 15 is set in both cases, giving 0x8001 with the video bit and 0x8000 without it; the
        // video bit then moves to the second device.
        dev.capability = twoDevices ? 1 << 15 : (1 << 15 | 1);
        spec.base = {kVehicle, "VB", 0, {dev}};
        if (twoDevices) {
            DevSpec video{"DB2"};
            video.id = kVideoDev;
            video.capability = 1;
            spec.base.devices.push_back(video);
        }
        spec.info.chnCount = 4;
        spec.info.sensorCount = 2;
        spec.info.sensorNames = {S(u"T1"), S(u"T2")};
        HandOverDecodeFleet({spec}, {});
    }
    // Looks the vehicle up again on each call instead of keeping a pointer. Register() must have
    // run before, as Device() goes straight through the result.
    CVehicleBase* Vehicle() { return CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(kDev).GetData(); }
    CDevBase* Device(int id = kDev) { return Vehicle()->FindDeviceByID(id); }
    void StateEx(std::initializer_list<std::pair<size_t, uint32_t>> words) {
        Image img(_tagGPSVehicleStateExDataAlarm::kSize);
        for (const auto& w : words) img.u32(w.first, w.second);
        _tagGPSVehicleStateExDataAlarm ex;
        std::memcpy(ex.Data, img.data(), sizeof ex.Data);
        Vehicle()->SetGPSVehicleStateExData(&ex);
    }

    // Builds the long record, whose tail the layout blocks need, and keeps it in a local so that
    // it outlives the parser working on its Gps part.
    static Lists Base(const GpsRecordBuilder& b, CDevBase* device, int stopAtFirst, int flag = 1) {
        const _tagGPSVehicleLongGps rec = b.Long();
        Lists l;
        CGPSStatusParse(rec.Gps).GetBaseStatusInfo(device, l.status, l.alarms, l.detail, flag, stopAtFirst);
        return l;
    }

    ConfigReady m_config;
    TestLanguage m_lang{ModelLanguageIds(), BaseTexts()};
    // Version 2 and mode 0 make a V7 vehicle server, on which the status word steps and the bus
    // block run. Tests swap in another server by declaring their own.
    ScopedServer m_server{2, 0};
    ScopedEdition m_edition{0};
    ScopedCheckMode m_check{0};
    ScopedSetting m_deviation{170, 0};
    ScopedSetting m_bus{213, 1};
    ScopedSetting m_flow{653, 1};
    ScopedSetting m_accSetting{1101, 0};
    ScopedSetting m_drop{1110, 0};
    ScopedSetting m_busWord{1112, 0};
};

// --- steps and stop points ---------------------------------------------------

// Each row's trigger gives the first alarm at its step; every row also
// carries items of steps 2, 4 and 7 and a later alarm (control on, step 14).
TEST_F(StatusBase, StopAtFirstReturnsRightAfterTheFirstAlarmStep) {
    ScopedAlarmText texts;
    Register();
    enum Trigger { kAlarm11, kFlow, kState63184, kFee, kVideo, kStatusWord };
    const struct Row {
        const char* name;
        Trigger trigger;
    } rows[] = {
        {"alarm 11, step 1", kAlarm11}, {"flow alarm, step 3", kFlow},  {"63184, step 5", kState63184},
        {"fee text, step 6", kFee},     {"JT/T 1078, step 8", kVideo}, {"status word, step 9", kStatusWord},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GpsRecordBuilder b = Fix();
        // Bit 5 brings text 63003, temperature 1 the sensor T1, and the control form the late
        // alarm. ACC and the run bit are left clear, which gives 62007 and 84141.
        b.StatusBit(1, 5).Temperature(1, 215).LayoutBit(9).Control(true, 1, 0);
        // The vehicle is shared by the rows, so the fee state has to go back to 0 in the others.
        // Otherwise the fee alarm of step 6 would come before those of steps 8 and 9.
        Vehicle()->SetUseStatus(r.trigger == kFee ? 1 : 0);
        CString first;
        switch (r.trigger) {
        case kAlarm11: b.StatusBit(1, 14); first = L(63025); break;
        case kFlow: b.StatusBit(2, 9); first = L(31042); break;
        case kState63184: b.StatusBit(1, 18); first = L(63184); break;
        case kFee: first = L(20040); break;
        // The wording is taken from the video parser itself, with the 4 channels the vehicle has,
        // so this row pins the place of the step and not its text.
        case kVideo: {
            b.StatusBit(2, 0);
            const _tagGPSVehicleLongGps rec = b.Long();
            CString st;
            CGPSStatusParse(rec.Gps).GetVideo1078Status(st, first, 4, 1);
            break;
        }
        case kStatusWord: b.StatusBit(4, 3); first = A(2); break;
        }
        // With an empty expected text the comparison below would pass even if no alarm were found.
        ASSERT_FALSE(first.IsEmpty());

        const Lists stop = Base(b, Device(), 1);
        EXPECT_EQ(stop.alarms, first);
        // Even the row that stops at step 9, after steps 2, 4 and 7, must lack these items: with
        // stop-at-first they aren't collected at all. The full run below proves that the record
        // does hold them.
        for (const CString& item : {L(63003), S(u"T1"), L(84141), L(62007)})
            EXPECT_FALSE(Has(stop.status, item)) << U8(item);

        const Lists full = Base(b, Device(), 0);
        EXPECT_TRUE(Has(full.alarms, first));
        EXPECT_TRUE(Has(full.alarms, S(u"管制开启:平台管制")));
        for (const CString& item : {L(63003), S(u"T1"), L(84141), L(62007)})
            EXPECT_TRUE(Has(full.status, item)) << U8(item);
    }
    // Nothing alarming: stop-at-first runs every step and leaves both empty
    // of plain status.
    const Lists quiet = Base(Fix().StatusBit(1, 5), Device(), 1);
    EXPECT_EQ(quiet.alarms, S(u""));
    EXPECT_FALSE(Has(quiet.status, L(63003)));
}

TEST_F(StatusBase, StatusWordAlarmsOnlyOnV7Servers) {
    ScopedAlarmText texts;
    Register();
    GpsRecordBuilder b = Fix();
    b.StatusBit(4, 3).StatusBit(3, 30).StatusBit(3, 31).StatusBit(2, 0).SubType(3).AdasWord(1);
    const _tagGPSVehicleLongGps rec = b.Long();
    CString st, safety;
    // Gathers what the two 1078 parsers give for this record into safety; st is a throwaway. These
    // alarms don't come from the status word steps and must stay on either server version.
    CGPSStatusParse(rec.Gps).GetVideo1078Status(st, safety, 4, 0);
    CGPSStatusParse(rec.Gps).GetSB1078Status(st, safety, 0);
    ASSERT_FALSE(safety.IsEmpty());
    for (int version : {0, 2}) {
        SCOPED_TRACE(version);
        ScopedServer server(version, 0);
        const Lists l = Base(b, Device(), 0);
        EXPECT_TRUE(Has(l.alarms, safety));
        EXPECT_EQ(Has(l.alarms, A(2)), version == 2);
        EXPECT_EQ(Has(l.alarms, A(151)), version == 2);
        EXPECT_EQ(Has(l.alarms, L(20049)), version == 2);
    }
}

// Without a host text the language and literal items still come.
TEST_F(StatusBase, WithoutHostCallbackOnlyAlarmItemsGo) {
    ScopedNoAlarmText none;
    Register();
    GpsRecordBuilder b = Fix();
    b.StatusBit(1, 14).StatusBit(1, 18).StatusBit(4, 3).LayoutBit(9).Control(true, 2, 1);
    const Lists l = Base(b, Device(), 0);
    // Control type 2 and reason bit 0 give the last two items. Comparing the whole list also shows
    // that the speed alarm 63025 and the item for code 2, both of which need the host's text, are
    // gone.
    EXPECT_EQ(l.alarms, Join({L(63184), S(u"管制开启:超速管制"), S(u"SIM 卡异常")}, u","));
    EXPECT_TRUE(Has(l.status, L(62007)));
    EXPECT_FALSE(Has(l.status, L(63025)));
}

// --- single items -------------------------------------------------------------

TEST_F(StatusBase, SpeedTable) {
    ScopedAlarmText texts;
    const CString d125 = FormatSecondEx(125u), d60 = FormatSecondEx(60u), d90 = FormatSecondEx(90u);
    const CString acc16 = GetLanguageStr(16), acc13 = GetLanguageStr(13);
    ASSERT_FALSE(acc16.IsEmpty());
    ASSERT_FALSE(acc13.IsEmpty());
    // If the two ACC texts were equal, the stopped rows couldn't tell which one was chosen.
    ASSERT_NE(acc16, acc13);
    const CString l63052 = L(63052) + u"(" + d125 + u")";
    const struct Row {
        const char* name;
        GpsRecordBuilder rec;
        // Setting 170 changes how bit 14 reads. Off, it is 63025 whatever the duration. On, it is
        // 63037, or 63038 with a duration, and with the marker in bit 17 it becomes 63039 or
        // 63040. A duration of 90 with the marker thus gives 63040 and the formatted 90 in
        // brackets.
        int s170;
        // A plain stop ends the work before the alarm part: in the row with ACC on, bit 14 is set
        // and the alarms stay empty. Shielding item 107 hides the stop text but does not bring the
        // alarm back. Layout bit 7 with a duration is different and gives both a status item and
        // an alarm.
        std::vector<int> shields;
        CString status, alarms;
    } rows[] = {
        {"no fix", GpsRecordBuilder().StatusBit(1, 14).StatusBit(1, 13), 1, {}, S(u""), S(u"")},
        {"version 1 moving", Fix().StatusBit(2, 12), 0, {}, L(20091), S(u"")},
        {"version 1 stopped", Fix().StatusBit(2, 12).StatusBit(1, 13), 0, {107}, S(u""), S(u"")},
        {"bit 7 with a duration, step 3 runs", Fix().LayoutBit(7).StopDuration(125).StatusBit(1, 13).StatusBit(1, 14),
         1, {}, l63052, L(63038) + u"(" + d125 + u")"},
        {"bit 7 without one", Fix().LayoutBit(7).StatusBit(1, 14), 1, {}, S(u""), L(63037)},
        {"stopped, ACC on", Fix().StatusBit(1, 13).StatusBit(1, 1).StopDuration(60).StatusBit(1, 14), 1, {},
         acc16 + u"(" + d60 + u")", S(u"")},
        {"stopped, ACC off", Fix().StatusBit(1, 13).StatusBit(1, 16), 1, {}, acc13, S(u"")},
        {"stopped, item 107 shielded", Fix().StatusBit(1, 13).StatusBit(1, 14), 0, {107}, S(u""), S(u"")},
        {"bit 14, 170 off", Fix().StatusBit(1, 14).StopDuration(90), 0, {}, S(u""), L(63025)},
        {"bit 14, 170 on", Fix().StatusBit(1, 14), 1, {}, S(u""), L(63037)},
        {"bit 14, 170 on, M", Fix().StatusBit(1, 14).StatusBit(1, 17), 1, {}, S(u""), L(63039)},
        {"bit 14, duration", Fix().StatusBit(1, 14).StopDuration(90), 1, {}, S(u""), L(63038) + u"(" + d90 + u")"},
        {"bit 14, duration, M", Fix().StatusBit(1, 14).StatusBit(1, 17).StopDuration(90), 1, {}, S(u""),
         L(63040) + u"(" + d90 + u")"},
        {"bit 16 alone", Fix().StatusBit(1, 16), 1, {}, S(u""), L(63035)},
        {"bit 14 over bit 16", Fix().StatusBit(1, 14).StatusBit(1, 16), 0, {}, S(u""), L(63025)},
        // The control word at 52 is no duration: neither a stop item nor
        // a duration in the alarm.
        {"control form", Fix().LayoutBit(9).Control(true, 3, 0x7FF).StatusBit(1, 13).StatusBit(1, 14), 1, {},
         S(u""), L(63037)},
        {"load form", Fix().LayoutBit(11).LoadValue(true, true, 500).StatusBit(1, 14), 1, {}, S(u""), L(63037)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedSetting s170(170, r.s170);
        ScopedStatusShields shields(r.shields);
        const _tagGPSVehicleLongGps rec = r.rec.Long();
        Lists l;
        CGPSStatusParse(rec.Gps).GetSpeedStatus(l.status, l.alarms);
        EXPECT_EQ(l.status, r.status);
        EXPECT_EQ(l.alarms, r.alarms);
    }
}

TEST_F(StatusBase, AccAndGpsItems) {
    const struct Row {
        const char* name;
        GpsRecordBuilder rec;
        std::vector<int> shields;
        int mode, s1101;
        // A fix without the flag gives no GPS item, so the row for setting 1101 ends up empty once
        // the ACC item is dropped. Word 2 bit 18 overrides the fix and gives 19984, and the flag
        // in word 1 bit 15 then adds 19806 right behind it with no separator.
        CString status;
    } rows[] = {
        {"ACC on, fix", Fix().StatusBit(1, 1), {}, 0, 0, L(62006)},
        {"ACC off, no fix", GpsRecordBuilder(), {}, 0, 0, L(62007) + u", " + L(19984)},
        {"last position, flag", Fix().StatusBit(1, 1).StatusBit(2, 18).StatusBit(1, 15), {}, 0, 0,
         L(62006) + u", " + L(19984) + L(19806)},
        {"fix, flag alone", Fix().StatusBit(1, 15), {}, 0, 0, L(62007) + u", " + L(19807)},
        {"ACC shielded", GpsRecordBuilder(), {1}, 0, 0, L(19984)},
        {"GPS shielded", GpsRecordBuilder().StatusBit(1, 15), {2}, 0, 0, L(62007)},
        {"people only", GpsRecordBuilder().StatusBit(1, 1), {}, 1001, 0, L(19984)},
        {"people and vehicles", GpsRecordBuilder().StatusBit(1, 1), {}, 1002, 0, L(62006) + u", " + L(19984)},
        {"setting 1101", Fix().StatusBit(1, 1), {}, 0, 1, S(u"")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedServer server(2, r.mode);
        ScopedSetting s1101(1101, r.s1101);
        ScopedStatusShields shields(r.shields);
        const _tagGPSVehicleLongGps rec = r.rec.Long();
        CString status;
        CGPSStatusParse p(rec.Gps);
        p.GetACCStatus(0x7FFFFFFF, status);
        p.GetGPSStatus(status);
        EXPECT_EQ(status, r.status);
    }
}

TEST(BaseStatusData, EquipmentRowsHoldTheirFacts) {
    using namespace basestatus;
    ASSERT_EQ(std::size(kEquipment), 5u);
    std::set<unsigned> bits;
    for (size_t i = 0; i < std::size(kEquipment); ++i) {
        const EquipmentRow& r = kEquipment[i];
        // A row's op is its own index, so the table can be indexed by an Equipment value.
        EXPECT_EQ(r.op, static_cast<Equipment>(i));
        EXPECT_TRUE(bits.insert(r.bit).second) << r.bit;
        // Texts come in pairs, clear then set: 84141 and 84142 in the first row, 84149 and 84150
        // in the last.
        EXPECT_EQ(r.setText, r.clearText + 1);
    }
    EXPECT_EQ(bits, (std::set<unsigned>{20, 21, 22, 23, 24}));
    EXPECT_EQ(kEquipment[0].clearText, 84141);
    EXPECT_EQ(kEquipment[4].setText, 84150);
}

TEST_F(StatusBase, EquipmentEachBitOnce) {
    using Op = void (CGPSStatusParse::*)(CString&);
    // Must follow the order of the Equipment values, because the loop picks the method by r.op. A
    // swapped pair would test one bit with another's method.
    const Op ops[] = {&CGPSStatusParse::GetRunStatus, &CGPSStatusParse::GetEncipherStatus,
                      &CGPSStatusParse::GetOilStatus, &CGPSStatusParse::GetElectricStatus,
                      &CGPSStatusParse::GetVehiDoorStatus};
    for (const basestatus::EquipmentRow& r : basestatus::kEquipment) {
        SCOPED_TRACE(r.bit);
        for (bool on : {false, true}) {
            const _tagGPSVehicleLongGps rec = GpsRecordBuilder().StatusBit(2, r.bit, on).Long();
            CString status = S(u"x");
            CGPSStatusParse p(rec.Gps);
            (p.*ops[r.op])(status);
            EXPECT_EQ(status, S(u"x, ") + L(on ? r.setText : r.clearText));
        }
    }
}

// The bus block of a protocol-6 device on V7 with setting 213, byte-exact
// against the system's literals written as UTF-8 bytes.
TEST_F(StatusBase, BusEquipmentBlock) {
    Register();
    ScopedSetting busWord(1112, 1);
    // Load state 3, doors 1 and 4 open; run and oil set.
    GpsRecordBuilder b;
    // The low two bits are the load state and door n sits at bit n + 1, so 3 | 4 | 32 = 39 means
    // load state 3 with doors 1 and 4 open. In word 2, bits 20 and 22 are run and oil; bits 21, 23
    // and 24 stay clear.
    b.BusStatusWord(uint16_t(3 | 1 << 2 | 1 << 5)).StatusBit(2, 20).StatusBit(2, 22);
    const Lists l = Base(b, Device(), 0, 0);
    const char* doors[] = {
        "\xe9\x97\xa8\x20\x31\x20\xe5\xbc\x80\xef\xbc\x88\xe5\x89\x8d\xe9\x97\xa8\xef\xbc\x89",      // door 1 open
        "\xe9\x97\xa8\x20\x32\x20\xe5\x85\xb3\xef\xbc\x88\xe4\xb8\xad\xe9\x97\xa8\xef\xbc\x89",      // door 2 closed
        "\xe9\x97\xa8\x20\x33\x20\xe5\x85\xb3\xef\xbc\x88\xe5\x90\x8e\xe9\x97\xa8\xef\xbc\x89",      // door 3 closed
        "\xe9\x97\xa8\x20\x34\x20\xe5\xbc\x80\xef\xbc\x88\xe9\xa9\xbe\xe9\xa9\xb6\xe5\xb8\xad\xe9\x97\xa8\xef\xbc\x89",
        "\xe9\x97\xa8\x20\x35\x20\xe5\x85\xb3\xef\xbc\x88\xe8\x87\xaa\xe5\xae\x9a\xe4\xb9\x89\xef\xbc\x89",
    };
    // The load text comes between the encipher and the oil item, joined by a bare comma, and the
    // door texts follow the equipment, also with bare commas. Searching for one contiguous string
    // checks order and separators together.
    std::string expected = U8(L(84142) + u", " + L(84143)) + ",\xe6\xbb\xa1\xe8\xbd\xbd, " +
                           U8(L(84146) + u", " + L(84147) + u", " + L(84149));
    for (const char* d : doors) expected += std::string(",") + d;
    const std::string got = U8(l.status);
    EXPECT_NE(got.find(expected), std::string::npos) << got;

    // A version-1 record, or setting 1112 off: no load or door items.
    for (bool v1 : {true, false}) {
        // Each pass lacks one condition: the first has the setting on but a version-1 record, the
        // second a later record with the setting off.
        ScopedSetting word(1112, v1 ? 1 : 0);
        GpsRecordBuilder r = b;
        if (v1) r.StatusBit(2, 12);
        const Lists o = Base(r, Device(), 0, 0);
        EXPECT_TRUE(Has(o.status, L(84142) + u", " + L(84143) + u", " + L(84146)));
        EXPECT_FALSE(Has(o.status, S(u"满载")));
        EXPECT_FALSE(Has(o.status, S(u"门")));
    }
    // Not protocol 6, setting 213 off or an older server: no block at all.
    {
        ScopedSetting s213(213, 0);
        EXPECT_FALSE(Has(Base(b, Device(), 0, 0).status, L(84142)));
    }
    {
        ScopedServer older(0, 0);
        EXPECT_FALSE(Has(Base(b, Device(), 0, 0).status, L(84142)));
    }
}

TEST_F(StatusBase, Version1States) {
    const struct Row {
        const char* name;
        GpsRecordBuilder rec;
        int check;
        std::vector<int> shields;
        // Word 2 bit 19 and word 3 bit 20 select one item: 62037 when just the second is set,
        // 62036 when neither is, 62035 when just the first is, and none when both are. The later
        // rows set both, which keeps this item out of their lists.
        CString status;
    } rows[] = {
        {"not version 1", GpsRecordBuilder().StatusWord(3, 0xFFFFFFFF), 1, {}, S(u"")},
        {"w2 19 clear, w3 20 set", GpsRecordBuilder().StatusBit(2, 12).StatusBit(3, 20), 0, {}, L(62037)},
        {"w2 19 clear, w3 20 clear", GpsRecordBuilder().StatusBit(2, 12), 0, {}, L(62036)},
        {"w2 19 set, w3 20 clear", GpsRecordBuilder().StatusBit(2, 12).StatusBit(2, 19), 0, {}, L(62035)},
        {"w2 19 set, w3 20 set", GpsRecordBuilder().StatusBit(2, 12).StatusBit(2, 19).StatusBit(3, 20), 0, {},
         S(u"")},
        {"item 7 shielded", GpsRecordBuilder().StatusBit(2, 12), 0, {7}, S(u"")},
        {"equipment bits", GpsRecordBuilder().StatusBit(2, 12).StatusBit(2, 19).StatusBit(3, 20).StatusWord(3, 0xF << 26 | 1 << 20),
         0, {17}, Join({L(62044), L(62046), L(62047)}, u",")},
        {"check-mode doors", GpsRecordBuilder().StatusBit(2, 12).StatusBit(2, 19).StatusBit(3, 20).StatusBit(3, 21).StatusBit(3, 24),
         1, {12}, Join({L(62039), S(u"D3"), L(62042), S(u"D5")}, u",")},
        {"doors need check mode", GpsRecordBuilder().StatusBit(2, 12).StatusBit(2, 19).StatusBit(3, 20).StatusBit(3, 21),
         0, {}, S(u"")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedCheckMode check(r.check);
        ScopedStatusShields shields(r.shields);
        const _tagGPSVehicleLongGps rec = r.rec.Long();
        CString status;
        CGPSStatusParse(rec.Gps).GetVersion1Status(status);
        EXPECT_EQ(status, r.status);
    }
}

// --- flow -----------------------------------------------------------------------

TEST_F(StatusBase, FlowTable) {
    const struct Row {
        const char* name;
        // Bit 9 takes precedence over bit 8, and bit 11 over bit 10: bits 8, 10 and 11 together
        // give 31041 and the alarm 31044, but not 31043. The result is 1 when there is an alarm.
        // Shielding item 108 hides the status texts of bits 8 and 10.
        std::vector<unsigned> bits;
        bool shield108;
        CString status, alarms;
        int result;
    } rows[] = {
        {"bit 9", {9, 8, 10}, false, L(31043), L(31042), 1},
        {"bit 8", {8}, false, L(31041), S(u""), 0},
        {"bit 8 and 10 shielded", {8, 10}, true, S(u""), S(u""), 0},
        {"bit 11 at once", {8, 10, 11}, false, L(31041), L(31044), 1},
        {"bits 9 and 11", {9, 11}, false, S(u""), L(31042) + u"," + L(31044), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedStatusShields shields(r.shield108 ? std::vector<int>{108} : std::vector<int>{});
        GpsRecordBuilder b;
        for (unsigned bit : r.bits) b.StatusBit(2, bit);
        const _tagGPSVehicleLongGps rec = b.Long();
        Lists l;
        EXPECT_EQ(CGPSStatusParse(rec.Gps).FormatFlowStatusEx(l.status, l.alarms), r.result);
        EXPECT_EQ(l.status, r.status);
        EXPECT_EQ(l.alarms, r.alarms);
        CString one;
        EXPECT_EQ(CGPSStatusParse(rec.Gps).FormatFlowStatus(one), r.result);
    }
}

TEST_F(StatusBase, FlowStoredOnTheDeviceAndItsVideoDevice) {
    Register(true);
    // The video device's own latest record has flow alarm bit 9.
    const _GPSVehicleState videoState = GpsRecordBuilder().Idno("DB2").Time(2026, 12, 1, 8, 0, 0).StatusBit(2, 9).State();
    ASSERT_EQ(Device(kVideoDev)->UpdateVehiRunning(&videoState, 0), 1);
    // The record passed in has no flow bit, so the alarm has to come from the record stored on the
    // video device.
    Lists l = Base(GpsRecordBuilder(), Device(), 0);
    EXPECT_TRUE(Has(l.alarms, L(31042)));
    EXPECT_EQ(Device()->GetFlowStatus(), 0);
    EXPECT_EQ(Device(kVideoDev)->GetFlowStatus(), 1);

    // This device's stored record with bit 9: its own result only, the
    // video device is not parsed again.
    const _GPSVehicleState ownState = GpsRecordBuilder().Idno("DB1").Time(2026, 12, 1, 8, 0, 0).StatusBit(2, 9).State();
    ASSERT_EQ(Device()->UpdateVehiRunning(&ownState, 0), 1);
    // 7 is a value the flow analysis doesn't return in these tests, so finding it unchanged
    // afterwards shows that the device wasn't written.
    Device(kVideoDev)->SetFlowStatus(7);
    l = Base(GpsRecordBuilder().StatusBit(2, 9), Device(), 0);
    // Equality and not Has: the text must occur once, though the passed record, the stored one and
    // the video device's all have bit 9.
    EXPECT_EQ(l.alarms, L(31042));
    EXPECT_EQ(Device()->GetFlowStatus(), 1);
    EXPECT_EQ(Device(kVideoDev)->GetFlowStatus(), 7);

    // Setting 653 off: no flow at all.
    ScopedSetting off(653, 0);
    // 5 must survive: with setting 653 off the stored result is left alone, not reset to 0.
    Device()->SetFlowStatus(5);
    l = Base(GpsRecordBuilder().StatusBit(2, 9), Device(), 0);
    EXPECT_FALSE(Has(l.alarms, L(31042)));
    EXPECT_EQ(Device()->GetFlowStatus(), 5);
}

// --- layout blocks and the upgrade detail -----------------------------------------

TEST_F(StatusBase, LayoutBlocks) {
    ScopedAlarmText texts;
    Register();
    const struct Row {
        // Scales differ by block. LoadValue 123 prints as 12.3(T), in tenths. The sensor word
        // holds the weight in its low 18 bits, in thousandths, so 12345 prints as 12.345 T; bits
        // 18 to 21 are flags and the percentage starts at bit 22. A percentage of 0 gives no item.
        const char* name;
        GpsRecordBuilder rec;
        int capability15;
        // Control type 0 prints the heading with nothing after the colon. When control is off the
        // type is not shown, and of the three reason bits two yield a text. Standby modes 1 and 2
        // have a text, while mode 0 drops that item.
        CString status, alarms;
    } rows[] = {
        {"load value, 198 and 199", GpsRecordBuilder().LayoutBit(11).LoadValue(true, true, 123), 1,
         L(39563) + u": 12.3(T)", L(39560) + u", " + L(39562)},
        {"load value, no 198", GpsRecordBuilder().LayoutBit(11).LoadValue(false, false, 5), 1,
         L(39563) + u": 0.5(T)," + L(39561), S(u"")},
        {"411 to 413", GpsRecordBuilder().LayoutBit(7).LayoutBit(4).LayoutBit(6), 1, S(u""), A(411) + u", " + A(413)},
        {"411 without bit 7", GpsRecordBuilder().LayoutBit(4).LayoutBit(5), 1, S(u""), S(u"")},
        {"sensor word", GpsRecordBuilder().LayoutBit(8).SensorWord(12345 | 1u << 18 | 1u << 19 | 1u << 21 | 77u << 22), 1,
         Join({L(39564) + u":77%", L(39562), L(39561), L(39563) + u":12.345 T"}, u","), A(332) + u", " + A(333)},
        {"sensor word, flag A", GpsRecordBuilder().LayoutBit(8).SensorWord(1u << 20), 1,
         Join({L(39560), L(39563) + u":0.000 T"}, u","), S(u"")},
        {"sensor word without capability 15", GpsRecordBuilder().LayoutBit(8).SensorWord(0xFFFFFFFF), 0, S(u""),
         S(u"")},
        {"control on", GpsRecordBuilder().LayoutBit(9).Control(true, 7, 0), 1, S(u""), S(u"管制开启:人脸抓拍摄像头异常管制")},
        {"control on, type 0", GpsRecordBuilder().LayoutBit(9).Control(true, 0, 0), 1, S(u""), S(u"管制开启:")},
        {"control off, reasons", GpsRecordBuilder().LayoutBit(9).Control(false, 5, uint16_t(1 | 1 << 10 | 1 << 11)), 1,
         S(u"管制关闭"), S(u"SIM 卡异常,燃油异常报警")},
        {"standby, vibration", GpsRecordBuilder().LayoutBit(10).LongStandby(87, 1, 460, 9360, 4121), 1,
         S(u"超长待机设备电池剩余电量:87%,超长待机设备上报模式:震动检测模式,MCC:460,LAC:9360,CELL ID:4121"), S(u"")},
        {"standby, fixed", GpsRecordBuilder().LayoutBit(10).LongStandby(0, 2, 0, 0, 65535), 1,
         S(u"超长待机设备电池剩余电量:0%,超长待机设备上报模式:固定上报模式,MCC:0,LAC:0,CELL ID:65535"), S(u"")},
        {"standby, mode 0", GpsRecordBuilder().LayoutBit(10).LongStandby(5, 0, 1, 2, 3), 1,
         S(u"超长待机设备电池剩余电量:5%,MCC:1,LAC:2,CELL ID:3"), S(u"")},
    };
    // Steps 11 to 15 run last and only with a non-empty tail; the record's
    // other steps are quiet, so the lists end with the block's items.
    ScopedSetting flowOff(653, 0);
    // Items 1 and 2 are the ACC and GPS texts, which would otherwise join the block's items and
    // break the whole-list comparison.
    ScopedStatusShields shields({1, 2});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Works on a copy and writes it back. The device is shared by the rows, so each row sets
        // its own capability and inherits nothing from the one before.
        _tagGPSDeviceClient c = *Device()->GetDeviceClient();
        c.nCapability = r.capability15 ? 1 << 15 | 1 : 1;
        // With a protocol other than 6 the bus equipment block stays out of the status.
        c.cProtocol = 1;
        Device()->SetDeviceClient(&c);
        const Lists l = Base(r.rec, Device(), 0, 0);
        EXPECT_EQ(l.status, r.status);
        EXPECT_EQ(l.alarms, r.alarms);
    }
}

TEST_F(StatusBase, UpgradeDetail) {
    Register();
    using Ex = _tagGPSVehicleStateExDataAlarm;
    const struct Row {
        // Bit 6 announces the upgrade result. Result 0 gives a plain text, 1 and 2 add the value
        // in brackets, and 3 gives nothing; bit 5 alone doesn't bring the detail.
        uint32_t flags;
        uint32_t result;
        std::vector<int> shields;
        CString detail;
    } rows[] = {
        {1u << 6, 0, {}, L(84159)},
        {1u << 6, 1, {}, L(84160) + u"(" + L(40046) + u":-7)"},
        {1u << 6, 2, {}, L(84161) + u"(" + L(40046) + u":-7)"},
        {1u << 6, 3, {}, S(u"")},
        {1u << 5, 0, {}, S(u"")},
        {1u << 6, 0, {106}, S(u"")},
    };
    ScopedSetting flowOff(653, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.result);
        // The word is unsigned, so -7 is stored as 4294967289, and the expected ":-7" shows that
        // it is read back as a signed number.
        StateEx({{Ex::OFF_FLAGS, r.flags}, {Ex::OFF_UPGRADE_RESULT, r.result}, {Ex::OFF_UPGRADE_VALUE, uint32_t(-7)}});
        // Rows without shields of their own hide items 1 and 2 so that the detail stands alone.
        // The row for item 106 shields just that one, so the ACC and GPS items come back; hence
        // the other expectation below.
        ScopedStatusShields shields(r.shields.empty() ? std::vector<int>{1, 2} : r.shields);
        _tagGPSDeviceClient c = *Device()->GetDeviceClient();
        c.cProtocol = 1;
        Device()->SetDeviceClient(&c);
        const Lists l = Base(GpsRecordBuilder(), Device(), 0, 0);
        CString expected = r.detail;
        if (!r.shields.empty()) expected = Join({L(62007), L(19984)}, u", ");
        EXPECT_EQ(l.status, expected);
    }
}

// No device and no vehicle: the record's own items only, nothing crashes.
TEST_F(StatusBase, NullDeviceAndUnregisteredDevice) {
    ScopedAlarmText texts;
    GpsRecordBuilder b = Fix();
    // The sensor word has every bit set, yet gives nothing here, because that block needs a device
    // with capability bit 15.
    b.StatusBit(1, 14).StatusBit(1, 5).StatusBit(4, 3).LayoutBit(8).SensorWord(0xFFFFFFFF);
    const Lists none = Base(b, nullptr, 0);
    // Setting 170 is off, so bit 14 reads as 63025; the status word step needs no device and adds
    // code 2.
    EXPECT_EQ(none.alarms, L(63025) + u", " + A(2));
    EXPECT_FALSE(Has(none.status, L(63003)));
    EXPECT_FALSE(Has(none.status, L(39563)));
    // Made outside the registry, so the test deletes it itself and doesn't leave it to TearDown.
    CDevBase* stray = MakeDevice(DevSpec{"ZZ"});
    const Lists unregistered = Base(b, stray, 0);
    EXPECT_EQ(unregistered.alarms, none.alarms);
    CFactory::GetInstance()->DeleteDeviceObject(stray);
}

}  // namespace
