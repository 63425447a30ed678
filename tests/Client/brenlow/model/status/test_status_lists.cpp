// The lists by device kind: which record each block reads for a vehicle of
// several devices, the stop-at-first cut, the height and satellite entries,
// the people and mobile forms, the tool-tip list entries, the driver entry,
// the disk-alarm test and the active-safety list. Records come from the test
// builder, vehicles from the registry fixture, texts read "L<n>".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/objects/PendingServices.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "Client/brenlow/model/text/FormatStringMgr.h"
#include "model_support/TestAlarmText.h"
#include "model_support/TestDecodeFleet.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestLanguageIds.h"
#include "model_support/TestOverrides.h"
#include "support/U16Printers.h"

namespace {

// Short form for the expected texts: L(62006) reads "L62006", so an expected list can be put
// together from ids alone.
CString L(int id) { return TestLanguage::L(id); }
CString S(const char16_t* s) { return CString(s); }

// Each id a test expects to see has to stand here, mapped to its own "L<n>" text, because the
// fixture hands this map to TestLanguage. A test that looks for a new text needs its id added
// first.
std::map<int, CString> ListTexts() {
    std::map<int, CString> m;
    for (int id : {19800, 19805, 19994, 20012, 20086, 20087, 39791, 84209, 70219, 70220, 70221, 62006, 62007,
                   62023, 62024, 62025, 62026, 62027, 62028, 62029, 62030, 62031, 62032, 62033, 62034, 63184,
                   63028, 63029, 63030, 63031, 63032, 63033, 63034, 63015, 63017, 63018, 16167, 10082, 10085, 20039, 20040, 10096, 27113})
        m[id] = L(id);
    return m;
}

// Plain substring search. It is unambiguous because the ids in ListTexts all have five digits, so
// no text can be the beginning of a longer one.
bool Has(const CString& list, const CString& item) { return list.Find(item.GetString()) >= 0; }
// The length is compared first, so an item longer than the list gives false before Right is asked
// for more characters than there are.
bool EndsWith(const CString& list, const CString& item) {
    return list.GetLength() >= item.GetLength() && list.Right(item.GetLength()) == item;
}

// Runs the configuration's Init from a constructor, so that it can take part in the fixture's
// member order.
struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

// Word 1: position valid, ACC as asked, disk 1 in the given state (or no
// disk state at all).
uint32_t Word1(bool acc, int disk) {
    // Bit 0 marks the position valid and bit 1 is ACC; the disk state starts at bit 8. Word1(true,
    // 2) gives 0x203 and Word1(false, 1) gives 0x101. A negative disk sets bit 31 instead, so
    // Word1(false, -1) gives 0x80000001.
    uint32_t w = 1u | (acc ? 2u : 0u);
    if (disk < 0) return w | 1u << 31;
    return w | uint32_t(disk) << 8;
}
// Builds a full state to be routed to a registered device by its idno. Only the second varies, so
// a test can give successive states increasing times.
_GPSVehicleState StateOf(const char* idno, uint32_t word1, int second) {
    return GpsRecordBuilder().Idno(idno).Time(2026, 12, 1, 8, 0, second).StatusWord(1, word1).State();
}

// Shared setup for all list tests. Members are built in declaration order and destroyed in
// reverse, so the configuration is ready before any override is applied. Tests that need another
// server, edition or setting declare their own scoped object on top of these.
class StatusLists : public ::testing::Test {
protected:
    // Runs after the test body has ended, when its local vehicle handles are gone, and before the
    // fixture's members are destroyed, so the vehicles are freed while the overrides still hold.
    void TearDown() override { CVehicleBaseMgr::GetInstance()->FreeDevInfo(); }

    // Registers one vehicle of the given devices; disk type 1 on each.
    CVehicleFunc Register(int id, std::vector<DevSpec> devs, const char16_t* kind = u"") {
        // The list of devices must not be empty, since the vehicle is looked up through the id of
        // the first one.
        DecodeVehicleSpec spec;
        spec.base = {id, "VL", 0, devs};
        HandOverDecodeFleet({spec}, {});
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(devs.front().id);
        EXPECT_TRUE(v.IsValid());
        // The kind text sits in the vehicle's device info, which is copied, changed in slot 2 and
        // handed back whole, so the other fields keep what the registry gave them.
        _tagGPSDevInfoClient info = *v.GetData()->GetDevInfoClient();
        info.strText[2] = kind;
        v.GetData()->SetDevInfoClient(&info);
        for (const DevSpec& d : devs) v.GetData()->FindDeviceByID(d.id)->SetDiskType(1);
        return v;
    }
    // The result 1 is checked here so that a state that reached no device shows up at once, and
    // not later as a puzzling difference in the lists.
    static void Route(CVehicleFunc& v, const _GPSVehicleState& st) {
        EXPECT_EQ(v.GetData()->UpdateVehiRunning(&st, 0), 1);
    }

    // Must stay the first data member: the members below it are constructed only after Init has
    // run.
    ConfigReady m_config;
    TestLanguage m_lang{ModelLanguageIds(), ListTexts()};
    ScopedServer m_server{2, 0};
    ScopedEdition m_edition{0};
    ScopedCheckMode m_check{0};
    ScopedAlarmText m_alarmTexts;
    // Defaults for the tests: height entry on (210), vehicle mode rather than device mode (930),
    // flow judging off (653).
    ScopedSetting m_height{210, 1}, m_byDevice{930, 0}, m_flow{653, 0}, m_positions{1122, 0};
};

// The online and main flags default to 0, so a test names them only where they matter.
DevSpec Dev(const char* idno, int id, int video, int online = 0, int main = 0) {
    DevSpec d{idno, video};
    d.id = id;
    d.online = online;
    d.main = main;
    return d;
}

// The disk texts of type 1 in the ready and fault states.
CString DiskReady() { return L(63033) + u"(" + L(63030) + u")"; }
// Reads "L63033L63031", while the ready text reads "L63033(L63030)". Neither contains the other,
// so Has can tell the two states apart.
CString DiskFault() { return L(63033) + L(63031); }

// The records are made to disagree, so that the text found in the list shows which record was
// read. Every row registers the same two device ids again.
TEST_F(StatusLists, EachBlockReadsItsDevicesRecord) {
    // In the first row LA holds 0x103, LB holds 0x201 and this record 0x80000001. L62006 can then
    // come only from LA, and the disk fault only from LB. In the second row both devices have ACC
    // on and this record has it off, so L62007 points to this record. In the third only this
    // record has disk state 1.
    const struct Row {
        const char* name;
        int videoA, videoB;
        bool accA, accB;
        int diskA, diskB;
        bool accThis;
        int diskThis;
        CString acc;       // the ACC text the base list must show
        CString media;     // the disk text the media list must show
        bool mediaAlarm;   // ... in the alarm list, else in the status list
    } rows[] = {
        // A GPS-only, B video: base from A, media from B.
        {"GPS and video", 0, 1, true, false, 1, 2, false, -1, L(62006), DiskFault(), true},
        // Both video: base from this record, media from the first video device.
        {"same capability", 1, 1, true, true, 1, 2, false, -1, L(62007), DiskReady(), false},
        // Neither video: base from this record, media from this record too.
        {"no video device", 0, 0, true, true, 2, 2, false, 1, L(62007), DiskReady(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CVehicleFunc v = Register(8100, {Dev("LA", 8101, r.videoA), Dev("LB", 8102, r.videoB)});
        Route(v, StateOf("LA", Word1(r.accA, r.diskA), 1));
        Route(v, StateOf("LB", Word1(r.accB, r.diskB), 2));
        _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Word1(r.accThis, r.diskThis)).Short();
        CString status, alarms, detail;
        CGPSStatusParse(rec).FormatMDVRStatus2Str(v.GetData()->FindDeviceByID(8101), status, alarms, detail, 0, 0);
        EXPECT_TRUE(Has(status, r.acc)) << status;
        // The opposite ACC text must be missing too, otherwise a list that decoded two records
        // would pass.
        EXPECT_FALSE(Has(status, r.acc == L(62006) ? L(62007) : L(62006))) << status;
        EXPECT_TRUE(Has(r.mediaAlarm ? alarms : status, r.media)) << status << " / " << alarms;
        EXPECT_FALSE(Has(r.mediaAlarm ? status : alarms, r.media));
        // The other disk state may appear in neither list, which rules out a second media block
        // read from another record.
        EXPECT_FALSE(Has(status + alarms, r.media == DiskFault() ? DiskReady() : DiskFault()));
        // The handle is dropped before the registry frees its vehicles, and the registry is
        // emptied so that the next row can register the same ids.
        v = nullptr;
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
}

// A single device, or one the registry does not know, is decoded from this
// record: base then media.
TEST_F(StatusLists, OneDeviceOrNoneReadsThisRecord) {
    CVehicleFunc v = Register(8200, {Dev("LC", 8201, 1)});
    // The routed state has ACC on and disk state 2, the opposite of the record passed to the
    // parser. Finding L62007 and the ready text therefore proves that the stored state was not
    // used.
    Route(v, StateOf("LC", Word1(true, 2), 1));
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Word1(false, 1)).Short();
    // This device is made outside the registry and belongs to no vehicle, so the test has to
    // delete it itself through the factory.
    CDevBase* loose = MakeDevice(Dev("LOOSE", 8299, 1));
    for (CDevBase* d : {v.GetData()->FindMainDevice(), loose}) {
        CString status, alarms, detail;
        CGPSStatusParse(rec).FormatMDVRStatus2Str(d, status, alarms, detail, 0, 0);
        EXPECT_TRUE(Has(status, L(62007))) << status;
        // Disks are named for a known vehicle only.
        EXPECT_EQ(Has(status, DiskReady()), d != loose) << status;
        EXPECT_EQ(alarms, CString());
    }
    CFactory::GetInstance()->DeleteDeviceObject(loose);
}

// Stop-at-first: a base alarm ends the lists; no media block, no height
// or satellite entries. The single-device form always adds both entries.
TEST_F(StatusLists, StopAtFirstCutsMediaAndHeights) {
    // The record carries two alarms, the base alarm L63184 from bit 18 of word 1 and the disk
    // fault from state 2. Without the second one the cut could not be seen.
    _tagGPSVehicleGps rec = GpsRecordBuilder()
                                .StatusWord(1, Word1(true, 2))
                                .StatusBit(1, 18)
                                .Height(120)
                                .Satellites(7)
                                .Short();
    const CString heights = L(19800) + u" 120 (m)," + L(19805) + u":7";
    {
        CVehicleFunc v = Register(8300, {Dev("LD", 8301, 1)});
        CDevBase* d = v.GetData()->FindMainDevice();
        CString status, alarms, detail;
        // The last argument, 1, asks for the stop at the first alarm. The exact comparison below
        // shows that the disk fault was not added after L63184.
        CGPSStatusParse(rec).FormatMDVRStatus2Str(d, status, alarms, detail, 0, 1);
        EXPECT_EQ(alarms, L(63184));
        EXPECT_EQ(detail, CString());

        // The lists are emptied between calls so that each check sees the output of one call only.
        status.Empty(), alarms.Empty(), detail.Empty();
        CGPSStatusParse(rec).FormatMDVRStatus2Str(d, status, alarms, detail, 0, 0);
        EXPECT_EQ(detail, heights);
        EXPECT_TRUE(Has(alarms, L(63184)));
        EXPECT_TRUE(Has(alarms, DiskFault()));

        status.Empty(), alarms.Empty(), detail.Empty();
        CGPSStatusParse(rec).FormatMDVRStatus2StrEx(d, status, alarms, detail);
        EXPECT_EQ(detail, heights);
        EXPECT_TRUE(Has(alarms, L(63184)));
        EXPECT_TRUE(Has(alarms, DiskFault()));

        // A null device adds nothing.
        status.Empty(), alarms.Empty(), detail.Empty();
        CGPSStatusParse(rec).FormatMDVRStatus2StrEx(nullptr, status, alarms, detail);
        EXPECT_EQ(status + alarms + detail, CString());
        v = nullptr;
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    // A device without video: no media block in the single-device form.
    CVehicleFunc v = Register(8310, {Dev("LE", 8311, 0)});
    CString status, alarms, detail;
    CGPSStatusParse(rec).FormatMDVRStatus2StrEx(v.GetData()->FindMainDevice(), status, alarms, detail);
    EXPECT_FALSE(Has(alarms, DiskFault()));
    EXPECT_EQ(detail, heights);
}

// An entry appears only for a value other than zero, and a negative height counts as a value.
// Setting 210 hides the height but not the satellites. With height -12 and 4 satellites the detail
// reads "L19800 -12 (m),L19805:4"; when the height is left out, no leading comma remains.
TEST_F(StatusLists, HeightAndSatelliteEntries) {
    const struct {
        int setting;
        int16_t height;
        uint32_t satellites;
        CString detail;
    } rows[] = {
        {1, 35, 0, L(19800) + u" 35 (m)"},
        {1, -12, 4, L(19800) + u" -12 (m)," + L(19805) + u":4"},
        {0, 35, 4, L(19805) + u":4"},
        {1, 0, 9, L(19805) + u":9"},
        {1, 0, 0, S(u"")},
    };
    // A device without a vehicle is enough here, because the single-device form adds these entries
    // without looking for one.
    CDevBase* d = MakeDevice(Dev("LF", 8401, 0));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.height);
        ScopedSetting height(210, r.setting);
        _tagGPSVehicleGps rec = GpsRecordBuilder().Height(r.height).Satellites(r.satellites).Short();
        CString status, alarms, detail;
        CGPSStatusParse(rec).FormatMDVRStatus2StrEx(d, status, alarms, detail);
        EXPECT_EQ(detail, r.detail);
    }
    CFactory::GetInstance()->DeleteDeviceObject(d);
}

// A people-kind vehicle goes to the people form: no disks; and the people
// form adds the height entries only when the vehicle is known.
TEST_F(StatusLists, PeopleKindTakesThePeopleForm) {
    // This server together with the kind text "4" makes the vehicle a people vehicle. Both have to
    // be in place before the lists are formatted.
    ScopedServer people(2, 1002);
    CVehicleFunc v = Register(8500, {Dev("LP", 8501, 1)}, u"4");
    CDevBase* d = v.GetData()->FindMainDevice();
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Word1(false, 2)).Height(50).Short();
    CString s1, a1, d1, s2, a2, d2;
    // The general entry and the people form are called with the same input, and equal lists show
    // that the first hands over to the second.
    CGPSStatusParse(rec).FormatMDVRStatus2Str(d, s1, a1, d1, 0, 0);
    CGPSStatusParse(rec).FormatPeopleStatus2Str(d, s2, a2, d2, 0, 0);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(d1, L(19800) + u" 50 (m)");
    // The device has video and the record has disk state 2, so a fault text would be here if the
    // media block had run.
    EXPECT_FALSE(Has(a1 + s1, L(63031)));

    // The same record with height 50, but for a device of no vehicle: the detail list stays empty.
    CDevBase* loose = MakeDevice(Dev("LQ", 8599, 1));
    CString s3, a3, d3;
    CGPSStatusParse(rec).FormatPeopleStatus2Str(loose, s3, a3, d3, 0, 0);
    EXPECT_EQ(d3, CString());
    CFactory::GetInstance()->DeleteDeviceObject(loose);
}

// The status is a prefix (online text, then network text), followed by the list entry for the
// mode, followed by the ride text. Each row changes what goes into the prefix or whether the ride
// text is added.
TEST_F(StatusLists, VehicleGpsStatusTable) {
    // M: main, video, online. G: GPS only, offline; the device asked about.
    CVehicleFunc v = Register(8600, {Dev("LM", 8601, 1, 1, 1), Dev("LG", 8602, 0, 0, 0)});
    CDevBase* m = v.GetData()->FindDeviceByID(8601);
    CDevBase* g = v.GetData()->FindDeviceByID(8602);
    // Bit 19 of word 2, the ride bit, is set for all rows, so whether the ride text shows depends
    // on the edition bit alone.
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Word1(true, -1)).Network(2).StatusBit(2, 19).Short();
    const CString net = FormatStringMgr::GetNetWorkStatus(2);
    // Vehicle mode reports online for G although G itself is offline, because M is online; device
    // mode reports L19994 for the same G. G has no video, so device mode adds no network text for
    // it. Shield 103 removes the online text and 104 the network text. A track record gets no
    // prefix in either mode.
    const struct Row {
        const char* name;
        int byDevice, track;
        bool shield103, shield104, edition14;
        CDevBase* device;
        CString prefix;
    } rows[] = {
        {"vehicle mode, any device online, main device's network", 0, 0, false, false, false, g,
         L(20012) + u", " + net},
        {"device mode, the device's own online value, no video", 1, 0, false, false, false, g, L(19994)},
        {"device mode, a video device", 1, 0, false, false, false, m, L(20012) + u", " + net},
        {"online shielded", 0, 0, true, false, false, g, net},
        {"network shielded", 0, 0, false, true, false, g, L(20012)},
        {"both shielded", 1, 0, true, true, false, m, S(u"")},
        {"track, vehicle mode", 0, 1, false, false, false, g, S(u"")},
        {"track, device mode, ride", 1, 1, false, false, true, m, S(u"")},
        {"live, ride", 0, 0, false, false, true, g, L(20012) + u", " + net},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // These scoped objects live for one row only, so a row's mode, edition and shields do not
        // carry over to the next.
        ScopedSetting mode(930, r.byDevice);
        ScopedEdition edition(r.edition14 ? 1 << 14 : 0);
        std::vector<int> shields;
        if (r.shield103) shields.push_back(103);
        if (r.shield104) shields.push_back(104);
        ScopedStatusShields shielded(shields);

        CString status, alarms, detail, u1 = u"x", u2 = u"y", u3 = u"z";
        CGPSStatusParse(rec).GetVehicleGpsStatus(v.GetData(), r.device, r.track, status, alarms, detail, u1, u2, u3);

        // What the chosen list entry adds after the prefix.
        CString expected = r.prefix, ea, ed;
        // The tail is built by the parser's own list entries, started from the expected prefix.
        // The test thus checks which entry is chosen and in what order the parts are joined, while
        // the content of the tail is left to the other tests.
        if (r.byDevice)
            CGPSStatusParse(rec).FormatDevStatus2Str(r.device, expected, ea, ed);
        else
            CGPSStatusParse(rec).FormatStatus2String(r.device, expected, ea, ed, 0, 0);
        if (r.edition14) AddStringStatus(expected, L(20087), u",");
        EXPECT_EQ(status, expected);
        EXPECT_EQ(alarms, ea);
        EXPECT_EQ(detail, ed);
        EXPECT_TRUE(status.Left(r.prefix.GetLength()) == r.prefix);
        EXPECT_EQ(EndsWith(status, L(20087)), r.edition14);
        // The three extra strings have to come back unchanged from every row.
        EXPECT_EQ(u1 + u2 + u3, CString(u"xyz"));
    }
    // A null vehicle does nothing.
    CString status = u"s", alarms, detail, u1, u2, u3;
    CGPSStatusParse(rec).GetVehicleGpsStatus(nullptr, g, 0, status, alarms, detail, u1, u2, u3);
    EXPECT_EQ(status, CString(u"s"));
    EXPECT_EQ(alarms + detail, CString());
}

// The ride text replaces what the string held, so "old" must be gone. Bit 19 of word 2 chooses
// L20087 when set and L20086 when clear.
TEST_F(StatusLists, RideText) {
    for (bool on : {false, true}) {
        CString text = u"old";
        CGPSStatusParse(GpsRecordBuilder().StatusBit(2, 19, on).Short()).FormatRideStatus2Str(text);
        EXPECT_EQ(text, L(on ? 20087 : 20086));
    }
}

// The mobile form: status list, flow status under 653, fee text with a
// vehicle only, the position status last.
TEST_F(StatusLists, MobileForm) {
    ScopedServer older(0, 0);
    DevSpec mob = Dev("LMO", 8701, 0);
    mob.type = 2;
    mob.protocol = 2;
    CVehicleFunc v = Register(8700, {mob});
    v.GetData()->SetUseStatus(0);
    CDevBase* d = v.GetData()->FindMainDevice();
    // An assertion that ends the test, since for a device that is not mobile the checks below
    // would be run on another form.
    ASSERT_TRUE(d->IsMobileDevice());
    CString fee;
    // The vehicle's own fee text is the expected value, whether or not it is empty with use status
    // 0. MobileFeeText covers the case where it must not be empty.
    v.GetData()->FormatCostsStatus(fee);

    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, 1).StatusBit(3, 28).Short();
    for (int flow : {0, 1}) {
        SCOPED_TRACE(flow);
        ScopedSetting judge(653, flow);
        // 7 is a marker, set again for each pass. With 653 off it must survive the call; with 653
        // on the form must have written another value over it.
        d->SetFlowStatus(7);
        CString status, alarms;
        CGPSStatusParse(rec).FormatMobileStatus2Str(d, status, alarms);
        EXPECT_EQ(d->GetFlowStatus() == 7, flow == 0);
        EXPECT_TRUE(EndsWith(status, L(70220))) << status;
        EXPECT_EQ(alarms, fee);
    }
    // The entry dispatches there for a mobile device.
    CString status, alarms, detail;
    CGPSStatusParse(rec).FormatStatus2String(d, status, alarms, detail, 0, 0);
    EXPECT_TRUE(EndsWith(status, L(70220)));
    EXPECT_EQ(detail, CString());
    // No vehicle: no fee text.
    CDevBase* loose = MakeDevice(mob);
    CString s2, a2;
    CGPSStatusParse(rec).FormatMobileStatus2Str(loose, s2, a2);
    EXPECT_EQ(a2, CString());
    CFactory::GetInstance()->DeleteDeviceObject(loose);
}

// The fee text of a vehicle that has one lands in the alarm list.
TEST_F(StatusLists, MobileFeeText) {
    DevSpec mob = Dev("LMF", 8801, 0);
    mob.type = 2;
    mob.protocol = 2;
    CVehicleFunc v = Register(8800, {mob});
    v.GetData()->SetUseStatus(1);
    CString fee;
    v.GetData()->FormatCostsStatus(fee);
    // Without this the comparison at the end could pass with two empty strings and prove nothing.
    ASSERT_FALSE(fee.IsEmpty());
    CString status, alarms;
    CGPSStatusParse(GpsRecordBuilder().Short()).FormatMobileStatus2Str(v.GetData()->FindMainDevice(), status, alarms);
    EXPECT_EQ(alarms, fee);
}

// Bits 28 and 29 of word 3 count only when exactly one is set: 28 alone gives L70220, 29 alone
// L70221, and both or neither give L70219. The device is null, so the position status needs
// neither device nor vehicle.
TEST_F(StatusLists, PositionStatus) {
    const struct {
        bool b28, b29;
        int text;
    } rows[] = {{true, false, 70220}, {false, true, 70221}, {true, true, 70219}, {false, false, 70219}};
    for (const auto& r : rows) {
        CString status, alarms;
        _tagGPSVehicleGps rec = GpsRecordBuilder().StatusBit(3, 28, r.b28).StatusBit(3, 29, r.b29).Short();
        CGPSStatusParse(rec).FormatMobileStatus2Str(nullptr, status, alarms);
        EXPECT_TRUE(EndsWith(status, L(r.text))) << status;
        // Cuts off the final text and looks for the common start of L70220 and L70221 in the rest,
        // so that neither can also stand earlier in the list.
        EXPECT_FALSE(Has(status.Left(status.GetLength() - L(r.text).GetLength()), S(u"L7022")));
    }
}

// The seven flags are read from the record's stop-duration field. A set bit picks the id in the
// table and a clear bit the id after it, such as 62006 or 62007 for bit 0.
TEST_F(StatusLists, ActiveSafetyList) {
    const unsigned bits[] = {0, 1, 2, 3, 4, 5, 10};
    const int set[] = {62006, 62023, 62025, 62027, 62029, 62031, 62033};
    // 0x43F sets all seven flags. 0x415 sets bits 0, 2, 4 and 10, giving L62006, L62024, L62025,
    // L62028, L62029, L62032, L62033. 0xFFFFFBC0 is the complement of 0x43F: all seven are clear
    // while every other bit is set, which shows that the others are ignored.
    for (uint32_t word : {0u, 0x43Fu, 0x415u, 0xFFFFFBC0u}) {
        SCOPED_TRACE(word);
        GpsRecordBuilder b;
        b.Speed(655).Height(88).StopDuration(word);
        const _tagGPSVehicleGps rec = b.Short();
        CGPSStatusParse p(rec);
        // The list opens with speed and height. The speed text is taken from the parser itself, so
        // only its place in the list is checked here.
        CString expected = p.FormatSpeed2String() + u"," + L(19800) + u" 88 (m)";
        for (size_t i = 0; i < 7; ++i) expected += u"," + L((word >> bits[i]) & 1u ? set[i] : set[i] + 1);
        EXPECT_EQ(p.FormatSubiaoStatus(), expected);
    }
}

TEST_F(StatusLists, DriverEntry) {
    CVehicleFunc v = Register(8900, {Dev("LDR", 8901, 0)});
    CVehicleBase* vehicle = v.GetData();
    // The name is joined with a comma and the phone follows in brackets without one, so a phone
    // alone gives "pre(L39791: 139)". At feature level 13 a name without a phone adds nothing,
    // while a name with a phone reads the same as at level 0.
    const struct {
        const char16_t *name, *phone;
        int featureLevel;
        CString result;
    } rows[] = {
        {u"Li", u"139", 0, S(u"pre,") + L(84209) + u":Li(" + L(39791) + u": 139)"},
        {u"", u"139", 0, S(u"pre(") + L(39791) + u": 139)"},
        {u"Li", u"", 0, S(u"pre,") + L(84209) + u":Li"},
        {u"Li", u"", 13, S(u"pre")},
        {u"Li", u"139", 13, S(u"pre,") + L(84209) + u":Li(" + L(39791) + u": 139)"},
    };
    // The application info is a shared singleton, so it is saved here and put back after the loop.
    // The checks in between must be ones that do not leave the test early, or the changed level
    // would reach later tests.
    const _tagGPSAppInfo saved = CMgrAppInfo::GetInstance()->GetAppInfo();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.featureLevel);
        _tagGPSAppInfo info = saved;
        info.SetFeatureLevel(static_cast<int8_t>(r.featureLevel));
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
        vehicle->SetDriverNameEx(r.name);
        vehicle->SetDriverPhone(r.phone);
        CString text = u"pre";
        // The text is extended in place and also returned, so both are compared.
        const CString copy = CGPSStatusParse(GpsRecordBuilder().Short()).GetDriverInfoEx(vehicle, text);
        EXPECT_EQ(text, r.result);
        EXPECT_EQ(copy, r.result);
        CString viaDevice = u"pre";
        // The overload for a device must give the same text as the one for its vehicle.
        CGPSStatusParse(GpsRecordBuilder().Short()).GetDriverInfoEx(vehicle->FindMainDevice(), viaDevice);
        EXPECT_EQ(viaDevice, r.result);
    }
    CMgrAppInfo::GetInstance()->SetAppInfo(saved);
    // No device, or a device without vehicle: the text stays.
    CDevBase* loose = MakeDevice(Dev("LDX", 8999, 0));
    // The cast gives both list elements the type CDevBase*, which the loop needs to deduce its
    // list type.
    for (CDevBase* d : {static_cast<CDevBase*>(nullptr), loose}) {
        CString text = u"pre";
        EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().Short()).GetDriverInfoEx(d, text), CString(u"pre"));
        EXPECT_EQ(text, CString(u"pre"));
    }
    CString text = u"pre";
    // The cast picks the vehicle overload; a bare nullptr would fit the device overload just as
    // well.
    CGPSStatusParse(GpsRecordBuilder().Short()).GetDriverInfoEx(static_cast<CVehicleBase*>(nullptr), text);
    EXPECT_EQ(text, CString(u"pre"));
    CFactory::GetInstance()->DeleteDeviceObject(loose);
}

// The return value says whether there is a disk alarm, and the text names the disk and its state.
// A ready disk returns 0 but still fills the text, so callers cannot take a filled text for an
// alarm.
TEST_F(StatusLists, DiskAlarmOfAVehicle) {
    _tagGPSVehicleGps fault = GpsRecordBuilder().StatusWord(1, Word1(false, 2)).Short();
    _tagGPSVehicleGps ready = GpsRecordBuilder().StatusWord(1, Word1(false, 1)).Short();
    {
        // The video device's disk type names the disk.
        CVehicleFunc v = Register(9000, {Dev("LH", 9001, 0), Dev("LV", 9002, 1, 1)});
        // The two devices get different disk types, so L63034 in the text can only come from type
        // 3 on the video device LV.
        v.GetData()->FindDeviceByID(9001)->SetDiskType(2);
        v.GetData()->FindDeviceByID(9002)->SetDiskType(3);
        CString text;
        EXPECT_EQ(CGPSStatusParse(fault).ParseIsDiskAlarm(v.GetData(), text), 1);
        EXPECT_EQ(text, L(63034) + L(63031));
        text.Empty();
        EXPECT_EQ(CGPSStatusParse(ready).ParseIsDiskAlarm(v.GetData(), text), 0);
        EXPECT_EQ(text, L(63034) + u"(" + L(63030) + u")");
        // The vehicle's own question reaches the parser over its record.
        Route(v, GpsRecordBuilder().Idno("LV").Time(2026, 12, 1, 8, 0, 3).StatusWord(1, Word1(false, 2))
                     .Position(113000000, 22000000).State());
        // The text still holds the ready wording from the call before, so the exact match below
        // also shows that it is replaced and not extended.
        EXPECT_EQ(v.GetData()->IsDiskAlarm(text), 1);
        EXPECT_EQ(text, L(63034) + L(63031));
        EXPECT_EQ(pendingservices::ParseIsDiskAlarm(nullptr, text), 0);
        v = nullptr;
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    {
        // A vehicle without a video device gives no alarm and no text, even for a record with disk
        // state 2.
        CVehicleFunc v = Register(9100, {Dev("LN", 9101, 0)});
        CString text;
        EXPECT_EQ(CGPSStatusParse(fault).ParseIsDiskAlarm(v.GetData(), text), 0);
        EXPECT_EQ(text, CString());
        v = nullptr;
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
    }
    {
        // Kind text "5" is treated as people as well. The device has video and the record a fault,
        // yet the answer is 0 and the text stays empty.
        ScopedServer people(2, 1002);
        CVehicleFunc v = Register(9200, {Dev("LK", 9201, 1)}, u"5");
        CString text;
        EXPECT_EQ(CGPSStatusParse(fault).ParseIsDiskAlarm(v.GetData(), text), 0);
        EXPECT_EQ(text, CString());
    }
    CString text;
    EXPECT_EQ(CGPSStatusParse(fault).ParseIsDiskAlarm(nullptr, text), 0);
}

}  // namespace
