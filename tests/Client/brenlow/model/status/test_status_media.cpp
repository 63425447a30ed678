// The media half of the status lists: disks, 3G signal, IO inputs, lost
// video and recording, device state codes and the fuel text, over records
// made by the test builder.
// Alarm items go through the parser's insertion rule with no user masks:
// to the alarm list, or to the status list when forced; the codes inserted
// under are those the host is asked to name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/DevBase.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "Client/brenlow/model/stores/AlarmStores.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "model_support/TestDecodeFleet.h"
#include "model_support/TestFleet.h"
#include "model_support/TestGpsRecord.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestLanguageIds.h"
#include "model_support/TestOverrides.h"
#include "platform/time.h"
#include "support/U16Printers.h"

namespace {

CString L(int id) { return TestLanguage::L(id); }
CString S(const char16_t* s) { return CString(s); }

// Every id the media lists name, each reading "L<n>".
std::map<int, CString> MediaTexts() {
    std::map<int, CString> m;
    for (int id : {63015, 63017, 63018, 63019, 63020, 63026, 63028, 63029, 63030, 63031, 63032, 63033, 63034, 31077,
                   39814, 39816, 39851, 39665, 39664})
        m[id] = L(id);
    return m;
}

// The codes the host is asked to name, in order (a code asked again at
// once counted once): the insertion asks for every alarm it inserts.
std::vector<int>& Asked() {
    // The list lives for the whole process, so the codes of one test would still be there in the
    // next. SetUp and Run clear it, and a test that checks several calls has to clear it in
    // between.
    static std::vector<int> codes;
    return codes;
}
CString HostText(int, int code, int) {
    // Just neighbours are merged: asking for 39, 39, 40 records {39, 40}, while 39, 40, 39 would
    // stay three entries.
    if (Asked().empty() || Asked().back() != code) Asked().push_back(code);
    CString s;
    s.Format(u"A%d", code);
    return s;
}
void ClearAsked() { Asked().clear(); }
std::vector<int> Codes() { return Asked(); }

// Fills the settings before a ScopedSetting touches them. This works by position: members are
// built in declaration order, so m_config has to stay ahead of the overrides in the fixture.
struct ConfigReady {
    ConfigReady() { CConfigPlenvoINI::GetInstance()->Init(); }
};

class StatusMedia : public ::testing::Test {
protected:
    // Runs after the members are built, so the overrides already hold when the host callback goes
    // in. TearDown puts null back, so that later tests do not get "A<n>" names.
    void SetUp() override {
        ClearAsked();
        SetFormatAlarmString(&HostText);
        // The offset found on entry has two uses: TearDown restores it, and DiskTable goes back to
        // it before each row.
        m_tick = GetTickTestOffset();
    }
    void TearDown() override {
        SetFormatAlarmString(nullptr);
        SetTickTestOffset(m_tick);
    }
    ConfigReady m_config;
    TestLanguage m_lang{ModelLanguageIds(), MediaTexts()};
    // These are baseline values. A test that needs another one declares a second Scoped object of
    // its own, which ends before the fixture does.
    ScopedServer m_server{0, 0};
    ScopedEdition m_edition{0};
    ScopedCheckMode m_check{0};
    ScopedSetting m_ioEnabled{435, 1};
    ScopedSetting m_ioTegrin{921, 1};
    ScopedSetting m_ioHours{922, 72};
    ScopedSetting m_delay{904, 180};
    int64_t m_tick = 0;
};

// Status word 1 with disk 1 in state d1 and, when two >= 0, disk 2 in that
// state; bit 0 keeps the word from being 0.
uint32_t Disks(uint32_t d1, int two = -1) {
    uint32_t w = 1u | d1 << 8;
    if (two >= 0) w |= 1u << 28 | uint32_t(two) << 29;
    return w;
}

enum class Delay { None, Running, Over };

// A vehicle whose disk-alarm delay is running (four states routed) or over
// (the same, with the tick jumped past the 180 s); None gives no vehicle.
CVehicleBase* DelayVehicle(Delay d) {
    if (d == Delay::None) return nullptr;
    CVehicleBase* v = MakeVehicle(DevSpec{"HDD", 1});
    for (int i = 0; i < 4; ++i) {
        // A word with just bit 0 set puts disk 1 in state 0, the state whose alarm the delay holds
        // back. The seconds 1 to 4 make each state later than the one before.
        const _GPSVehicleState st = GpsRecordBuilder().Idno("HDD").Time(2026, 12, 1, 8, 0, i + 1).StatusWord(1, 1).State();
        EXPECT_EQ(v->UpdateVehiRunning(&st, 1), 1);
    }
    // The jump is in milliseconds and passes the 180 s of setting 904 by one second; if m_delay
    // grows, this has to grow with it.
    if (d == Delay::Over) AddTickTestOffset(181000);
    return v;
}

// Each row feeds one word to GetHDDStatus and compares both texts, the flag and the names asked
// for. For a single disk, state 0 is an alarm unless a running delay keeps it in the status, state
// 1 is status, state 2 is an alarm, and state 3 adds nothing.
TEST_F(StatusMedia, DiskTable) {
    const CString t1 = L(63033), t2 = L(63028), s0 = L(63029), s1 = L(63030), s2 = L(63031);
    const struct Row {
        const char* name;
        uint32_t word;
        // With 1122 on, disks are named by position: t1 for disk 1 and t2 for disk 2, whatever the
        // type. Disk 2 is then reported even with bit 28 clear, so Disks(0) of type 3 gives both
        // t1(s0) and t2(s0).
        int s1122, s912;
        // The type picks the name: 1 gives 63033 and 3 gives 63034, while 2 names the first disk
        // 63028 and the second 63033. Type 7 has no name, so its alarm is the bare state text. Two
        // disks of type 1 share a name and are told apart by a 1 or 2 after it.
        unsigned short type;
        Delay delay;
        // Value of the flag before the call. The last two rows start with 1, raise no alarm and
        // still expect 1: the call sets the flag but does not clear it, so the caller has to start
        // from 0.
        int preset;
        CString status, alarms;
        // An alarm text does not always raise the flag. In "912, second ready" the first disk is
        // listed as an alarm, yet the flag stays 0 because the other disk is ready; with neither
        // ready it becomes 1.
        int flag;
        // Code 39 belongs to disk 1 and 40 to disk 2. They are recorded for status entries too, so
        // the "state 1" row expects {39} with an empty alarm list.
        std::vector<int> codes;
    } rows[] = {
        {"word 0", 0, 0, 0, 1, Delay::None, 0, S(u""), S(u""), 0, {}},
        {"bit 31", Disks(2) | 1u << 31, 0, 0, 1, Delay::None, 0, S(u""), S(u""), 0, {}},
        {"state 0, delay running", Disks(0), 0, 0, 1, Delay::Running, 0, t1 + u"(" + s0 + u")", S(u""), 0, {39}},
        {"state 0, delay over", Disks(0), 0, 0, 1, Delay::Over, 0, S(u""), t1 + u"(" + s0 + u")", 1, {39}},
        {"state 0, no vehicle", Disks(0), 0, 0, 1, Delay::None, 0, S(u""), t1 + u"(" + s0 + u")", 1, {39}},
        {"state 1", Disks(1), 0, 0, 1, Delay::None, 0, t1 + u"(" + s1 + u")", S(u""), 0, {39}},
        {"state 2", Disks(2), 0, 0, 3, Delay::None, 0, S(u""), L(63034) + s2, 1, {39}},
        {"state 3", Disks(3), 0, 0, 1, Delay::None, 0, S(u""), S(u""), 0, {}},
        {"unknown type", Disks(2), 0, 0, 7, Delay::None, 0, S(u""), s2, 1, {39}},
        {"1122, state 0", Disks(0), 1, 0, 3, Delay::None, 0, S(u""),
         t1 + u"(" + s0 + u"), " + t2 + u"(" + s0 + u")", 1, {39, 40}},
        {"1122, state 0, delay running", Disks(0), 1, 0, 3, Delay::Running, 0,
         t1 + u"(" + s0 + u"), " + t2 + u"(" + s0 + u")", S(u""), 0, {39, 40}},
        {"two of type 1 in state 1", Disks(1, 1), 0, 0, 1, Delay::None, 0,
         t1 + u"1(" + s1 + u"), " + t1 + u"2(" + s1 + u")", S(u""), 0, {39, 40}},
        {"two, one not ready", Disks(0, 1), 0, 0, 1, Delay::None, 0, t1 + u"2(" + s1 + u")",
         t1 + u"1(" + s0 + u")", 1, {39, 40}},
        {"type 2, first not ready", Disks(0, 1), 0, 0, 2, Delay::None, 0, t1 + u"(" + s1 + u")",
         t2 + u"(" + s0 + u")", 1, {39, 40}},
        {"type 2, first ready", Disks(1, 2), 0, 0, 2, Delay::None, 0,
         t2 + u"(" + s1 + u"), " + t1 + s2, S(u""), 0, {39, 40}},
        {"912, second ready", Disks(0, 1), 0, 1, 1, Delay::None, 0, t1 + u"2(" + s1 + u")",
         t1 + u"1(" + s0 + u")", 0, {39, 40}},
        {"912, first ready", Disks(1, 2), 0, 1, 1, Delay::None, 0,
         t1 + u"1(" + s1 + u"), " + t1 + u"2" + s2, S(u""), 0, {39, 40}},
        {"912, none ready", Disks(0, 3), 0, 1, 1, Delay::None, 0, S(u""),
         t1 + u"1(" + s0 + u"), " + t1 + u"2(" + s1 + u")", 1, {39, 40}},
        {"1122, two disks", Disks(2, 1), 1, 0, 2, Delay::None, 0, t2 + u"(" + s1 + u")", t1 + s2, 1, {39, 40}},
        {"flag set, both ready", Disks(1, 1), 0, 0, 1, Delay::None, 1,
         t1 + u"1(" + s1 + u"), " + t1 + u"2(" + s1 + u")", S(u""), 1, {39, 40}},
        {"flag set, one disk ready", Disks(1), 0, 0, 1, Delay::None, 1, t1 + u"(" + s1 + u")", S(u""), 1, {39}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedSetting byPosition(1122, r.s1122), oneOfTwo(912, r.s912);
        // Takes back the 181 s jump of a Delay::Over row, which would otherwise stay in the clock
        // of the rows after it.
        SetTickTestOffset(m_tick);
        CVehicleBase* v = DelayVehicle(r.delay);
        // Comes after DelayVehicle, so that names asked for while the vehicle took its four states
        // do not count towards the row.
        ClearAsked();
        _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, r.word).Short();
        CString status, alarms;
        int flag = r.preset;
        CGPSStatusParse(rec).GetHDDStatus(status, alarms, r.type, v, flag);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(alarms, r.alarms);
        EXPECT_EQ(flag, r.flag);
        EXPECT_EQ(Codes(), r.codes);
        // A failed EXPECT does not leave the loop, so the vehicle is deleted after a mismatch as
        // well.
        if (v) CFactory::GetInstance()->DeleteVehicleObject(v);
    }
}

// A masked disk alarm shows as status; the disk alarm flag is set all the same.
TEST_F(StatusMedia, MaskedDiskAlarmStillSetsTheFlag) {
    ScopedSetting byPosition(1122, 0);
    ScopedAlarmMasks masks({39});
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Disks(2)).Short();
    CString status, alarms;
    int flag = 0;
    CGPSStatusParse(rec).GetHDDStatus(status, alarms, 1, nullptr, flag);
    // The text is the one the alarm would carry, the disk name followed by the fault text without
    // brackets; just the list it lands in changes.
    EXPECT_EQ(status, L(63033) + L(63031));
    EXPECT_EQ(alarms, CString());
    EXPECT_EQ(flag, 1);
}

// Disks 3 and 4 carry their own type in the word, so the type argument 1 does not name them. They
// are reported as status alone: even states 0 and 2, which are alarms for disk 1, leave the
// alarms, the flag and the codes untouched.
TEST_F(StatusMedia, DisksThreeAndFourOfSubTypeTwo) {
    ScopedSetting byPosition(1122, 0);
    // Disk 3: state bits 0-2, type bits 3-5; disk 4: state 6-8, type 9-11.
    const auto word = [](uint16_t s3, uint16_t t3, uint16_t s4, uint16_t t4) {
        // For word(1, 2, 2, 3) this gives 1 + 16 + 128 + 1536 = 0x691: disk 3 in state 1 of type
        // 2, disk 4 in state 2 of type 3.
        return uint16_t(s3 | t3 << 3 | s4 << 6 | t4 << 9);
    };
    const struct {
        uint16_t w;
        uint32_t subType;
        // States 3, 5 and 7 add nothing. Type 0 has no name, so the text starts with the bare disk
        // number, "3(". With sub-type 0 the same word as in the first row is ignored.
        CString status;
    } rows[] = {
        {word(1, 2, 2, 3), 2, L(63028) + u"3(" + L(63030) + u"), " + L(63034) + u"4" + L(63031)},
        {word(3, 1, 0, 1), 2, L(63033) + u"4(" + L(63029) + u")"},
        {word(2, 1, 3, 2), 2, L(63033) + u"3" + L(63031)},
        {word(5, 1, 7, 1), 2, S(u"")},
        {word(1, 0, 3, 0), 2, S(u"3(") + L(63030) + u")"},
        {word(1, 2, 2, 3), 0, S(u"")},
    };
    for (const auto& r : rows) {
        // Disk 1 in state 3 adds nothing of its own.
        _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Disks(3)).SubType(r.subType).Disks34(r.w).Short();
        CString status, alarms;
        int flag = 0;
        CGPSStatusParse(rec).GetHDDStatus(status, alarms, 1, nullptr, flag);
        EXPECT_EQ(status, r.status) << std::hex << r.w << " sub-type " << r.subType;
        EXPECT_EQ(alarms, CString());
        EXPECT_EQ(flag, 0);
    }
    // The list is not cleared between rows, so this one check covers the whole table.
    EXPECT_TRUE(Codes().empty());
}

TEST_F(StatusMedia, SignalLevelsAndShield) {
    // Indexed by level; levels 0 and 1 share one text.
    const int texts[] = {63032, 63032, 63017, 63018, 63019, 63020, 63015, 63026};
    for (uint32_t level = 0; level < 8; ++level) {
        // The level takes bits 10-12. Bits 9 and 13 are set on either side, so a mask one bit too
        // wide would read a wrong level: level 3 arrives in the word 0x2E00.
        _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, level << 10 | 1u << 13 | 1u << 9).Short();
        CString status = u"X";
        CGPSStatusParse(rec).Get3GSingal(status);
        EXPECT_EQ(status, CString(u"X, ") + L(texts[level])) << level;
    }
    // Item 105 hides the signal: level 3, which gave a text in the loop, now leaves the status
    // empty.
    ScopedStatusShields shields({105});
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, 3u << 10).Short();
    CString status;
    CGPSStatusParse(rec).Get3GSingal(status);
    EXPECT_EQ(status, CString());
}

// Adds a vehicle to the fixture for the IO inputs. A test sets the number of inputs, ages some
// with Stale and then calls Run. The store behind Stale is keyed by vehicle id and 0-based input,
// so the id has to be in place before Stale is called.
class StatusMediaIo : public StatusMedia {
protected:
    void SetUp() override {
        StatusMedia::SetUp();
        m_vehicle = MakeVehicle(DevSpec{"IO"});
        // Works on a copy and writes it back, so that just the id changes and the rest of the
        // device info is kept.
        _tagGPSDevInfoClient info = *m_vehicle->GetDevInfoClient();
        info.nID = NextId();
        m_vehicle->SetDevInfoClient(&info);
    }
    void TearDown() override {
        CFactory::GetInstance()->DeleteVehicleObject(m_vehicle);
        StatusMedia::TearDown();
    }
    void Inputs(int count) {
        VehicleInfoSpec spec;
        spec.ioInCount = count;
        ApplyVehicleInfo(m_vehicle, spec);
    }
    // Input i (0-based) last seen in alarm long ago.
    void Stale(int i) {
        _tagGPSTime t;
        // Years in the past, far beyond the 72 hours of setting 922, so the result does not hang
        // on the clock of the machine.
        t.Set(2020, 1, 1, 0, 0, 0);
        CTegrinAbnormalIO::GetInstance()->UpdateAlarmStatus(unsigned(m_vehicle->GetID()), unsigned(i), t);
    }
    // Clears the names asked for but not the texts. GetIOStatus appends to what detail holds, so a
    // test empties both texts itself when it wants a fresh list.
    void Run(const _tagGPSVehicleGps& rec, CString& detail, CString& alarms) {
        ClearAsked();
        CGPSStatusParse(rec).GetIOStatus(m_vehicle, detail, alarms);
    }
    // Each test its own vehicle id: the staleness store outlives them.
    static int NextId() {
        static int id = 7100;
        return ++id;
    }
    CVehicleBase* m_vehicle = nullptr;
};

TEST_F(StatusMediaIo, OnInputsListedAndStaleOffInputsFault) {
    Inputs(4);
    for (int i = 0; i < 4; ++i) Stale(i);
    // Input 1 is bit 20 of word 1 and input 3 is bit 22.
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusBit(1, 20).StatusBit(1, 22).Short();
    CString detail = u"D", alarms;
    Run(rec, detail, alarms);
    // Inputs 1 and 3 are on: listed, however stale; 2 and 4 are faults.
    EXPECT_EQ(detail, CString(u"D,") + L(31077) + u":IO_ 1,IO_ 3");
    EXPECT_EQ(alarms, CString(u"IO_ 2故障, IO_ 4故障"));
    // These are the codes of the two faults, inputs 2 and 4. That they equal the numbers of the
    // set status bits is chance: an input that is on is listed without its name being asked for.
    EXPECT_EQ(Codes(), (std::vector<int>{20, 22}));
    EXPECT_EQ(m_vehicle->GetIOStatusAlarm(), 1);

    // An input the status items hide is neither listed nor a fault.
    ScopedStatusShields shields({84, 85});
    detail.Empty();
    alarms.Empty();
    Run(rec, detail, alarms);
    EXPECT_EQ(detail, L(31077) + u":IO_ 3");
    EXPECT_EQ(alarms, CString(u"IO_ 4故障"));
}

TEST_F(StatusMediaIo, UpperInputsAndTheirCodes) {
    Inputs(16);
    // Inputs 1 to 8 are off as well, but nothing is stored for them, so they raise no fault.
    for (int i = 8; i < 16; ++i) Stale(i);
    // Input 9 on (word 3 bit 16); 10 to 16 off and stale.
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusBit(3, 16).Short();
    CString detail, alarms;
    Run(rec, detail, alarms);
    EXPECT_EQ(detail, L(31077) + u":IO_ 9");
    EXPECT_EQ(alarms, CString(u"IO_ 10故障, IO_ 11故障, IO_ 12故障"));
    EXPECT_EQ(Codes(), (std::vector<int>{42, 43, 44}));

    // Input 9 off too: code 41; 13 to 16 never raise a fault.
    // (Bit 27 of word 3 is an IO bit of no input.)
    rec = GpsRecordBuilder().StatusBit(3, 27).Short();
    detail.Empty();
    alarms.Empty();
    Run(rec, detail, alarms);
    EXPECT_EQ(Codes(), (std::vector<int>{41, 42, 43, 44}));
    EXPECT_EQ(alarms, CString(u"IO_ 9故障, IO_ 10故障, IO_ 11故障, IO_ 12故障"));
    EXPECT_EQ(detail, CString());
    // The value follows the inputs listed as on, not the faults: four faults and it is still 0.
    EXPECT_EQ(m_vehicle->GetIOStatusAlarm(), 0);
}

TEST_F(StatusMediaIo, VersionOneSettingAndTheAlarmValue) {
    Inputs(8);
    // Version 1: six inputs at most, however many are on.
    _tagGPSVehicleGps v1 = GpsRecordBuilder().StatusBit(2, 12).StatusWord(1, 0xFFu << 20).Short();
    CString detail, alarms;
    Run(v1, detail, alarms);
    EXPECT_EQ(detail, L(31077) + u":IO_ 1,IO_ 2,IO_ 3,IO_ 4,IO_ 5,IO_ 6");
    EXPECT_EQ(m_vehicle->GetIOStatusAlarm(), 1);

    // An IO bit of an input beyond the count: nothing listed, value back to 0.
    Inputs(4);
    // Bit 25 is input 6, past the count of 4. The run before left the value at 1, so the 0 below
    // shows a real reset.
    _tagGPSVehicleGps beyond = GpsRecordBuilder().StatusBit(1, 25).Short();
    detail.Empty();
    Run(beyond, detail, alarms);
    EXPECT_EQ(detail, CString());
    EXPECT_EQ(m_vehicle->GetIOStatusAlarm(), 0);

    // Setting 435 off: nothing decoded, the value left as it was.
    m_vehicle->SetIOStatusAlarm(1);
    ScopedSetting off(435, 0);
    _tagGPSVehicleGps on = GpsRecordBuilder().StatusBit(1, 20).Short();
    Run(on, detail, alarms);
    EXPECT_EQ(detail, CString());
    EXPECT_EQ(m_vehicle->GetIOStatusAlarm(), 1);
    CGPSStatusParse(on).GetIOStatus(nullptr, detail, alarms);
    EXPECT_EQ(detail, CString());
}

class StatusMediaChannels : public StatusMedia {
protected:
    void SetUp() override {
        StatusMedia::SetUp();
        m_vehicle = MakeVehicle(DevSpec{"CH"});
    }
    void TearDown() override {
        CFactory::GetInstance()->DeleteVehicleObject(m_vehicle);
        StatusMedia::TearDown();
    }
    void Channels(int count) {
        VehicleInfoSpec spec;
        spec.chnCount = count;
        // Ten names are given whatever the count is, so a limit seen in the output comes from the
        // count or the bits and not from a short name list.
        for (int i = 1; i <= 10; ++i) {
            CString n;
            n.Format(u"C%d", i);
            spec.chnNames.push_back(n);
        }
        ApplyVehicleInfo(m_vehicle, spec);
    }
    CVehicleBase* m_vehicle = nullptr;
};

TEST_F(StatusMediaChannels, VideoLostAndRecording) {
    Channels(4);
    // C2 lost; C1 and C3 recording; recording watched (word 2 bit 14).
    _tagGPSVehicleGps rec =
        GpsRecordBuilder().StatusBit(3, 1).StatusBit(3, 8).StatusBit(3, 10).StatusBit(2, 14).Short();
    CString detail, alarms;
    CGPSStatusParse p(rec);
    p.GetVideoLostStatus(m_vehicle, detail);
    EXPECT_EQ(detail, L(39814) + u":C2");
    // detail still holds the lost-video list; the recording list is joined to it with a comma.
    p.GetRecordStatus(m_vehicle, detail, alarms, 0);
    EXPECT_EQ(detail, L(39814) + u":C2," + L(39816) + u":C1,C3");
    // C2 and C4 are those with recording bits 9 and 11 clear; C2 is named although its video is
    // lost as well. One alarm, code -100, covers the whole list.
    EXPECT_EQ(alarms, L(39851) + u":C2,C4");
    EXPECT_EQ(Codes(), (std::vector<int>{-100}));

    // Stop-at-first: only the bare not-recording list, as alarm -100.
    detail.Empty();
    alarms.Empty();
    ClearAsked();
    p.GetRecordStatus(m_vehicle, detail, alarms, 1);
    EXPECT_EQ(detail, CString());
    EXPECT_EQ(alarms, CString(u"C2,C4"));
    EXPECT_EQ(Codes(), (std::vector<int>{-100}));

    // Recording not watched and nothing recording: no alarm in either mode.
    _tagGPSVehicleGps quiet = GpsRecordBuilder().StatusBit(3, 1).Short();
    for (int stop : {0, 1}) {
        CString d, a;
        CGPSStatusParse(quiet).GetRecordStatus(m_vehicle, d, a, stop);
        EXPECT_EQ(d, CString()) << stop;
        EXPECT_EQ(a, CString()) << stop;
    }
    CString text;
    EXPECT_EQ(CGPSStatusParse(quiet).ParseIsNoRecord(m_vehicle, text), 0);
    EXPECT_EQ(CGPSStatusParse(rec).ParseIsNoRecord(m_vehicle, text), 1);
    EXPECT_EQ(text, L(39851) + u":C2,C4");
}

TEST_F(StatusMediaChannels, AtMostEightChannels) {
    Channels(10);
    // Bits 0-7 lost, 8-15 recording: channels 9 and 10 have no bits.
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(3, 0xFF80u).StatusBit(2, 14).Short();
    CString detail, alarms;
    CGPSStatusParse p(rec);
    p.GetVideoLostStatus(m_vehicle, detail);
    p.GetRecordStatus(m_vehicle, detail, alarms, 0);
    EXPECT_EQ(detail, L(39814) + u":C8," + L(39816) + u":C1,C2,C3,C4,C5,C6,C7,C8");
    // Recording is watched, yet channels 9 and 10 are not reported as not recording.
    EXPECT_EQ(alarms, CString());
    CString none;
    p.GetVideoLostStatus(nullptr, none);
    p.GetRecordStatus(nullptr, none, none, 0);
    EXPECT_EQ(none, CString());
}

// The whole media list of a registered device, in its order.
TEST_F(StatusMedia, MediaListOfARegisteredDevice) {
    ScopedSetting byPosition(1122, 0);
    DecodeVehicleSpec spec;
    DevSpec dev{"MX1"};
    dev.id = 7301;
    spec.base = {7300, "VMX", 0, {dev}};
    spec.info.chnCount = 3;
    spec.info.ioInCount = 2;
    spec.info.chnNames = {u"C1", u"C2", u"C3"};
    HandOverDecodeFleet({spec}, {});
    CVehicleFunc found = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(7301);
    ASSERT_TRUE(found.IsValid());
    CDevBase* d = found.GetData()->FindMainDevice();
    ASSERT_NE(d, nullptr);
    d->SetDiskType(1);

    // Disk 1 in fault, signal level 3, input 1 on, C1 lost, C2 recording.
    GpsRecordBuilder b;
    // Word 1 comes to 0x100E01. With C2 alone recording and the watch bit set, C1 and C3 are the
    // channels not recording.
    b.StatusWord(1, Disks(2) | 3u << 10 | 1u << 20).StatusBit(3, 0).StatusBit(3, 9).StatusBit(2, 14);
    _tagGPSVehicleGps rec = b.Short();
    CString status, alarms, detail;
    CGPSStatusParse(rec).GetMediaStatusInfo(d, status, alarms, detail, 0, 0);
    EXPECT_EQ(status, L(63018));
    EXPECT_EQ(alarms, L(63033) + L(63031) + u", " + L(39851) + u":C1,C3");
    EXPECT_EQ(detail, L(31077) + u":IO_ 1," + L(39814) + u":C1," + L(39816) + u":C2");

    // Stop-at-first ends at the disk alarm.
    status.Empty();
    alarms.Empty();
    detail.Empty();
    CGPSStatusParse(rec).GetMediaStatusInfo(d, status, alarms, detail, 0, 1);
    // The signal text is missing too, so the disks are handled before the signal.
    EXPECT_EQ(status, CString());
    EXPECT_EQ(alarms, L(63033) + L(63031));
    EXPECT_EQ(detail, CString());

    // Without a disk alarm it runs on to the bare not-recording list.
    _tagGPSVehicleGps ready = b.StatusWord(1, Disks(1) | 3u << 10 | 1u << 20).Short();
    status.Empty();
    alarms.Empty();
    CGPSStatusParse(ready).GetMediaStatusInfo(d, status, alarms, detail, 0, 1);
    // In this mode the signal text and the lost-video list are left out although their bits are
    // set; the IO list below is still written.
    EXPECT_EQ(status, L(63033) + u"(" + L(63030) + u")");
    EXPECT_EQ(alarms, CString(u"C1,C3"));
    EXPECT_EQ(detail, L(31077) + u":IO_ 1");

    // The vehicle's disk and 3G texts come from its video device.
    d->SetDiskType(3);
    status.Empty();
    alarms.Empty();
    CGPSStatusParse(ready).Format3GAndHDDStatus2Str(ready, found.GetData(), status, alarms);
    EXPECT_EQ(status, L(63034) + u"(" + L(63030) + u"), " + L(63018));
    EXPECT_EQ(alarms, CString());

    // A person of kind 4 has no disks: 3G and the rest only.
    {
        ScopedServer people(0, 1002);
        _tagGPSDevInfoClient info = *found.GetData()->GetDevInfoClient();
        info.strText[2] = u"4";
        found.GetData()->SetDevInfoClient(&info);
        // Asserted first: if the info did not make the vehicle a person, the checks below would
        // fail for the wrong reason.
        ASSERT_EQ(found.GetData()->IsPeopleKind4Or5(), 1);
        status.Empty();
        alarms.Empty();
        detail.Empty();
        // rec still has disk 1 in state 2, which gave an alarm at the start of the test; here the
        // disks are passed over.
        CGPSStatusParse(rec).GetMediaStatusInfo(d, status, alarms, detail, 0, 0);
        EXPECT_EQ(status, L(63018));
        EXPECT_EQ(alarms, L(39851) + u":C1,C3");
        status.Empty();
        CGPSStatusParse(rec).Format3GAndHDDStatus2Str(rec, found.GetData(), status, alarms);
        EXPECT_EQ(status, L(63018));
    }

    // No device, no vehicle: nothing.
    status.Empty();
    alarms.Empty();
    detail.Empty();
    CGPSStatusParse(rec).GetMediaStatusInfo(nullptr, status, alarms, detail, 0, 0);
    CGPSStatusParse(rec).Format3GAndHDDStatus2Str(rec, nullptr, status, alarms);
    EXPECT_EQ(status + alarms + detail, CString());
    // The handle lets go of the vehicle before the registry frees its fleet.
    found = nullptr;
    CVehicleBaseMgr::GetInstance()->FreeDevInfo();
}

TEST_F(StatusMedia, VehicleWithoutVideoDeviceHasNoDiskOr3GText) {
    ScopedServer v7(2, 0);
    CVehicleBase* v = MakeVehicle(DevSpec{"NV", 0});
    // A disk fault and signal level 3, both of which give a text when the vehicle has a video
    // device.
    _tagGPSVehicleGps rec = GpsRecordBuilder().StatusWord(1, Disks(2) | 3u << 10).Short();
    CString status, alarms;
    CGPSStatusParse(rec).Format3GAndHDDStatus2Str(rec, v, status, alarms);
    EXPECT_EQ(status + alarms, CString());
    CFactory::GetInstance()->DeleteVehicleObject(v);
}

TEST_F(StatusMedia, DeviceStateCodes) {
    // The rows show the order of the questions: offline wins over the override, the override over
    // the position, and a missing fix over moving or stopped. ACC matters just for a stopped
    // vehicle, 4 with it on and 5 with it off.
    const struct {
        const char* name;
        int override, online;
        bool fix, stopped, acc;
        int code;
    } rows[] = {
        {"override", 1, 1, true, true, true, 3},       {"no valid position", 0, 1, false, false, false, 6},
        {"moving", 0, 1, true, false, true, 1},        {"stopped, ACC on", 0, 1, true, true, true, 4},
        {"stopped, ACC off", 0, 1, true, true, false, 5}, {"offline", 1, 0, true, false, false, 2},
    };
    CDevBase* d = MakeDevice(DevSpec{"ST"});
    for (const auto& r : rows) {
        d->SetOnline(r.online);
        GpsRecordBuilder b;
        b.StatusBit(1, 0, r.fix).StatusBit(1, 13, r.stopped).StatusBit(1, 1, r.acc).Position(114057000, 22543000);
        _tagGPSVehicleGps rec = b.Short();
        CGPSStatusParse p(rec);
        EXPECT_EQ(p.SGetDevStatus(r.override, d), r.code) << r.name;
        // SGetDevStatusNoOnline gets no device and cannot answer offline, so it is compared on the
        // online rows alone.
        if (r.online) {
            EXPECT_EQ(p.SGetDevStatusNoOnline(r.override), r.code) << r.name;
        }
    }
    // A null device counts as offline, code 2.
    EXPECT_EQ(CGPSStatusParse(GpsRecordBuilder().Short()).SGetDevStatus(0, nullptr), 2);
    CFactory::GetInstance()->DeleteDeviceObject(d);
}

TEST_F(StatusMedia, FuelTextOfTheDevice) {
    ScopedServer v7(2, 0);
    _tagGPSVehicleGps rec = GpsRecordBuilder().Fuel(1234).Short();
    unsigned int fuel = 1234;
    // Bit 7 of the capability allows the fuel text, and bit 14 changes the second argument of the
    // formatter from 0 to 1. Bit 14 alone gives no text, and neither does bit 7 on a device of
    // type 2 with protocol 2.
    const struct {
        int capability, type, protocol;
        CString text;
    } rows[] = {
        {1 << 7, 0, 1, L(39665) + u":" + FormatYouliang2String(fuel, 0)},
        {1 << 7 | 1 << 14, 0, 1, L(39665) + u":" + FormatYouliang2String(fuel, 1)},
        {1 << 14, 0, 1, S(u"")},
        {1 << 7, 2, 2, S(u"")},  // the mobile kind
    };
    for (const auto& r : rows) {
        DevSpec spec{"FU", r.capability};
        spec.type = r.type;
        spec.protocol = r.protocol;
        CDevBase* d = MakeDevice(spec);
        CDevMDVR* mdvr = dynamic_cast<CDevMDVR*>(d);
        ASSERT_NE(mdvr, nullptr);
        EXPECT_EQ(CGPSStatusParse(rec).FormatDevOtherStatus(mdvr), r.text) << r.capability << "/" << r.type;
        CFactory::GetInstance()->DeleteDeviceObject(d);
    }
    EXPECT_EQ(CGPSStatusParse(rec).FormatDevOtherStatus(nullptr), CString());
}

}  // namespace
