// The custom-alarm plug-in's core over brenlow's shared managers: which
// alarms it shows, the catalogue by server mode, names, details, handling
// categories, the two lists and the formatting frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Client/brenlow/model/localdb/AlarmLinkage.h"
#include "Client/plugin/alarm/AlarmPluginFixture.h"
#include "Client/plugin/alarm/zephtal_custom/CustomArmTypeMgr.h"
#include "Client/plugin/alarm/zephtal_custom/CustomPlugin.h"
#include "CustomPluginIds.h"
#include "model_support/TestLanguage.h"
#include "model_support/TestRegistryFleet.h"
#include "support/U16Printers.h"

// The fixture builders' record initialisers stay inside brenlow's shared
// library; the same value-initialisation here.
void InitDevInfoClient(_tagGPSDevInfoClient* out) {
    if (out) *out = _tagGPSDevInfoClient();
}
void InitDeviceClient(_tagGPSDeviceClient* out) {
    if (out) *out = _tagGPSDeviceClient();
}

namespace {

constexpr int kDevId = 77;

// Builds an alarm whose info value holds the sub-type. The type can be overridden to check what
// happens outside type 113; fields not given stay zero.
_tagGPSAlarmInfo Sub(int16_t sub, int32_t p0 = 0, int32_t p1 = 0, int16_t type = kCustomAlarmType) {
    _tagGPSAlarmInfo a{};
    a.SetAlarmType(type);
    a.SetInfo(sub);
    a.SetParam(0, p0);
    a.SetParam(1, p1);
    return a;
}

// Lets an expected text with Chinese characters be written as an ordinary literal and compared as
// UTF-16.
std::u16string U(const char* utf8) { return Utf8ToUtf16(utf8); }

// Calls the plug-in's core directly, without loading a library. Since the managers and the
// catalogue are shared by the whole process, each test starts from a fresh Initialize and TearDown
// empties what a test may have filled.
class CustomPlugin : public AlarmPluginFixture {
protected:
    void SetUp() override {
        AlarmPluginFixture::SetUp();
        // Mode and language must both be set before Initialize, which builds the catalogue from
        // them: people-only mode leaves it empty, and a sub-type whose text is missing gets no
        // entry.
        CSvrVer::GetInstance()->SetSvrMode(kVehicleOnly);
        Language();
        ASSERT_EQ(zcustom::Initialize(), 0);
    }
    void TearDown() override {
        // These singletons outlive the test. A leftover shield list would change handling
        // categories in the next one, and leftover vehicles would still resolve device ids.
        CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(nullptr, 0);
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        CustomArmTypes().Clear();
        CustomArmTypes().DeleteAction();
        lang.reset();
        AlarmPluginFixture::TearDown();
    }
    // Every id reads "L<n>" but those left out and those overridden.
    void Language(const std::vector<int>& without = {}, const std::map<int, CString>& overrides = {}) {
        std::vector<int> ids;
        for (int id : CustomPluginLanguageIds())
            if (std::find(without.begin(), without.end(), id) == without.end()) ids.push_back(id);
        // Drops the old list and its directory before the new one is built. The Names test calls
        // this after Initialize and gets the new texts, so names are looked up when an alarm is
        // formatted.
        lang.reset();
        lang = std::make_unique<TestLanguageList>(ids, overrides);
    }
    // preset is the end flag before the call, and isEnd receives the flag after it. No detail
    // buffer is passed, so this covers the name alone.
    static std::u16string Name(const _tagGPSAlarmInfo& a, int32_t preset = 0, int32_t* isEnd = nullptr) {
        AlarmNameOut out{};
        out.SetIsEnd(preset);
        EXPECT_EQ(zcustom::FormatAlarmString(&a, 0, &out, nullptr, 0), 0);
        if (isEnd) *isEnd = out.GetIsEnd();
        return out.name;
    }
    static std::u16string Detail(const _tagGPSAlarmInfo& a, int devId = 0) {
        AlarmNameOut out{};
        // Filled with x, so an alarm without details passes only if an empty string is really
        // written. The size leaves room for the longest expected text, 512 characters.
        std::vector<WCHAR> buf(1024, u'x');
        EXPECT_EQ(zcustom::FormatAlarmString(&a, devId, &out, buf.data(), static_cast<int>(buf.size())), 0);
        return buf.data();
    }
    static int Handle(const _tagGPSAlarmInfo& a) {
        _GPSVehicleAlarm v{};
        v.Alarm = a;
        return zcustom::GetAlarmHandle(&v);
    }

    // TestLanguage over a run-time list.
    struct TestLanguageList {
        TestLanguageList(const std::vector<int>& ids, const std::map<int, CString>& overrides) {
            CString path;
            // Gives each list in the process its own file name, so a later one never reuses the
            // name of an earlier one.
            static int serial = 0;
            path.Format(u"%s/custom%d.ini", dir.path().c_str(), serial++);
            for (int id : ids) Put(path, id, TestLanguage::L(id));
            // Written after the plain texts, so an override replaces the L<n> entry with the same
            // key.
            for (const auto& kv : overrides) Put(path, kv.first, kv.second);
            // Comes last, when the file is complete.
            EXPECT_EQ(GetLanguageInstance()->SetFile(path.GetString()), 1);
        }
        // Entries go under the section STRING with the decimal id as key.
        static void Put(const CString& path, int id, const CString& text) {
            CString key;
            key.Format(u"%d", id);
            EXPECT_TRUE(WritePrivateProfileStringW(u"STRING", key.GetString(), text.GetString(), path.GetString()));
        }
        // A member, so the directory lives as long as the list whose file the language instance
        // was pointed at.
        TempDir dir;
    };
    std::unique_ptr<TestLanguageList> lang;
};

TEST_F(CustomPlugin, ShowsRegisteredSubTypesOfType113Only) {
    // Type and sub-type must both fit: sub-type 1 is refused under type 112. Sub-types 10, 34 and
    // 43 are gaps between shown ones, while 0, -1 and 100 lie outside the range.
    struct Case {
        int16_t type, sub;
        int shown;
    } cases[] = {{112, 1, 0}, {113, 10, 0}, {113, 34, 0},  {113, 43, 0}, {113, 3, 1},  {113, 40, 1},
                 {113, 99, 1}, {113, 1, 1}, {113, 62, 1}, {113, 100, 0}, {113, -1, 0}, {113, 0, 0}};
    for (const Case& c : cases) {
        const _tagGPSAlarmInfo a = Sub(c.sub, 0, 0, c.type);
        EXPECT_EQ(zcustom::IsShowAlarm(&a), c.shown) << c.type << "/" << c.sub;
    }
    EXPECT_EQ(zcustom::IsShowAlarm(nullptr), 0);
}

// A lambda without captures converts to a plain function pointer, so the vector has to travel as
// the user value.
std::vector<AlarmShieldRecord> Shields() {
    std::vector<AlarmShieldRecord> out;
    EXPECT_EQ(zcustom::GetAlarmShield(&out,
                                      [](AlarmShieldRecord* r, void* user) {
                                          static_cast<std::vector<AlarmShieldRecord>*>(user)->push_back(*r);
                                      }),
              0);
    return out;
}

// As Shields, but with the user value first in the callback. No vehicle with id 12345 is handed
// over, and the list still comes.
std::vector<AlarmLinkRecord> Links() {
    std::vector<AlarmLinkRecord> out;
    EXPECT_EQ(zcustom::GetAlarmLinkInfo(12345, &out,
                                        [](void* user, AlarmLinkRecord* r) {
                                            static_cast<std::vector<AlarmLinkRecord>*>(user)->push_back(*r);
                                        }),
              0);
    return out;
}

TEST_F(CustomPlugin, CatalogueFollowsTheServerModeAtInitialisation) {
    // A second Initialize replaces the catalogue: the five entries made in SetUp have to be gone
    // afterwards.
    CSvrVer::GetInstance()->SetSvrMode(kPeopleOnly);
    ASSERT_EQ(zcustom::Initialize(), 0);
    EXPECT_TRUE(Shields().empty());
    EXPECT_TRUE(Links().empty());
    AlarmShieldRecord r;
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(zcustom::FindAlarmShield(0x10071, &r), 0);
    EXPECT_EQ(r.GetType(), 0x5A5A5A5A) << "untouched";
    // Whether an alarm is shown doesn't depend on the catalogue, which is empty at this point.
    const _tagGPSAlarmInfo one = Sub(1);
    EXPECT_EQ(zcustom::IsShowAlarm(&one), 1);

    // A vehicle server later, and a name too long for the record.
    CSvrVer::GetInstance()->SetSvrMode(kVehicleAndPeople);
    const CString longName(std::u16string(80, u'n'));
    // Leaves out 1031, the name of sub-type 44, and gives sub-type 1 a name of 80 characters.
    Language({1031}, {{1000, longName}});
    ASSERT_EQ(zcustom::Initialize(), 0);
    const std::vector<AlarmShieldRecord> shields = Shields();
    // A code is the sub-type shifted left by 16 plus type 113 (0x71), so 0x2D0071 is sub-type 45
    // and 0x630071 is 99.
    const std::vector<int32_t> codes = {0x10071, 0x20071, 0x2D0071, 0x630071};
    ASSERT_EQ(shields.size(), codes.size()) << "44 has no name, so no entry";
    // The first name is checked on its own below, because it comes out cut.
    const char16_t* names[] = {nullptr, u"L1001", u"L1032", u"L1030"};
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shields[i].GetType(), codes[i]);
        EXPECT_EQ(shields[i].GetEndType(), -1);
        EXPECT_EQ(shields[i].GetFlags(), 0);
        if (names[i]) {
            EXPECT_EQ(std::u16string(shields[i].name), names[i]);
        }
        // The lookup must return the same bytes as the list, so r is compared as a whole.
        ASSERT_EQ(zcustom::FindAlarmShield(codes[i], &r), 1);
        EXPECT_EQ(std::memcmp(&r, &shields[i], sizeof r), 0);
    }
    EXPECT_EQ(std::u16string(shields[0].name), std::u16string(62, u'n'));
    // Of the 80 characters 62 are kept; the two bytes after them are the terminating zero.
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(shields[0].name) + 62 * 2;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(tail[i], 0);
    EXPECT_EQ(zcustom::FindAlarmShield(0x30071, nullptr), 0) << "registered, not catalogued";
    // A bare 1 has no type 113 in its low half, so it isn't taken for sub-type 1.
    EXPECT_EQ(zcustom::FindAlarmShield(1, nullptr), 0);
    EXPECT_EQ(zcustom::FindAlarmShield(0x10071, nullptr), 1);
}

TEST_F(CustomPlugin, ListsCarryTheCatalogue) {
    const std::vector<AlarmLinkRecord> links = Links();
    // The catalogue of a vehicle-only server, in the order both lists must deliver it.
    const int subs[] = {1, 2, 44, 45, 99};
    ASSERT_EQ(links.size(), 5u);
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(subs[i]);
        const AlarmLinkRecord& l = links[i];
        EXPECT_EQ(l.GetCode(), CustomAlarmCode(subs[i]));
        // Reads the alarm by raw byte offset, so a shift in the record's layout fails here. Type
        // and sub-type sit in bytes 112 to 115, low byte first, and the remaining bytes must be
        // zero.
        const uint8_t* alarm = reinterpret_cast<const uint8_t*>(&l) + 524;
        EXPECT_EQ(alarm[112] | alarm[113] << 8, 113);
        EXPECT_EQ(alarm[114] | alarm[115] << 8, subs[i]);
        int other = 0;
        for (size_t b = 0; b < sizeof(_tagGPSAlarmInfo); ++b)
            if ((b < 112 || b > 115) && alarm[b]) ++other;
        EXPECT_EQ(other, 0);
        AlarmShieldRecord s;
        ASSERT_EQ(zcustom::FindAlarmShield(l.GetCode(), &s), 1);
        EXPECT_EQ(std::u16string(l.name), std::u16string(s.name));
    }
    // Index 2 is sub-type 44, the one that drops out when text 1031 is missing.
    EXPECT_EQ(std::u16string(links[2].name), u"L1031");

    // The shield callback gets the stored record itself and the user value.
    struct Seen {
        // Addresses, not copies: the test is whether the callback sees the very objects that Find
        // returns.
        std::vector<const AlarmShieldRecord*> records;
        void* self = nullptr;
    } seen;
    // Lets the callback check that the user value arrives as the same address.
    seen.self = &seen;
    EXPECT_EQ(zcustom::GetAlarmShield(&seen,
                                      [](AlarmShieldRecord* r, void* user) {
                                          auto* s = static_cast<Seen*>(user);
                                          EXPECT_EQ(s->self, user);
                                          s->records.push_back(r);
                                      }),
              0);
    ASSERT_EQ(seen.records.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen.records[i], CustomArmTypes().Find(CustomAlarmCode(subs[i])));
    // A null callback is an error for the link list but is accepted with 0 by the shield list
    // below.
    EXPECT_EQ(zcustom::GetAlarmLinkInfo(0, nullptr, nullptr), 1);
    EXPECT_EQ(zcustom::GetAlarmShield(nullptr, nullptr), 0);
}

TEST_F(CustomPlugin, Names) {
    // Sub-types 11 to 14 join two texts, and 12 and 14 are the end forms. Sub-type 19 takes its
    // name from parameter 0: 1 gives L1011, 2 gives L1100, and 3 falls back to the sub-type's
    // number. A preset of -1 is overwritten here, while the common plug-in keeps it.
    struct Case {
        int16_t sub;
        int32_t p0;
        int32_t preset;
        const char16_t* name;
        int32_t isEnd;
    } cases[] = {
        {3, 0, 0, u"Unknow(3)", 0},        {11, 0, -1, u"L1021 L1103", 0}, {12, 0, -1, u"L1021 L1104", 1},
        {13, 0, 7, u"L1022 L1103", 0},     {14, 0, 0, u"L1022 L1104", 1},  {19, 1, 0, u"L1011", 0},
        {19, 2, 0, u"L1100", 0},           {19, 3, 0, u"Unknow(19)", 0},   {1, 0, 0, u"L1000", 0},
        {20, 0, 0, u"L84255", 0},          {62, 0, 0, u"L1400", 0},        {99, 0, 0, u"L1030", 0},
        {10, 0, 0, u"Unknow(10)", 0},      {200, 0, 0, u"Unknow(200)", 0}, {-5, 0, 0, u"Unknow(-5)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        int32_t isEnd = 99;
        EXPECT_EQ(Name(Sub(c.sub, c.p0), c.preset, &isEnd), c.name);
        EXPECT_EQ(isEnd, c.isEnd);
    }
    // Empty texts fall back; a name of two texts needs one of them.
    Language({1000, 1021, 1103}, {{1001, CString(u"")}});
    EXPECT_EQ(Name(Sub(1)), u"Unknow(1)");
    EXPECT_EQ(Name(Sub(2)), u"Unknow(2)");
    EXPECT_EQ(Name(Sub(11)), u"Unknow(11)");
    EXPECT_EQ(Name(Sub(12)), u" L1104");
}

TEST_F(CustomPlugin, Details) {
    HandOver({{1, "V1", 0, {{"D1", 0, 1, u"", 1, 0, kDevId}}}}, {});
    // Each detail lookup uses a group number and a parameter as key. Sub-type 15 reads group 709
    // and 16 reads 710, both by parameter 0; 41 reads 711 by parameter 1. Keys without an entry,
    // such as 8 in 709, give the fallback text.
    ASSERT_EQ(Cfg()->WriteIniStrEx(709, 7, u"Fire drill"), 1);
    ASSERT_EQ(Cfg()->WriteIniStrEx(710, 3, u"Weather"), 1);
    ASSERT_EQ(Cfg()->WriteIniStrEx(711, 5, u"Yes"), 1);
    // Index 1 matches parameter 0 of the sub-type 44 and 45 rows, which select the channel by it.
    const std::u16string channel2 = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(kDevId).GetDevInfo(1, 0)
                                        .GetDevStr(3, 1).GetString();
    // With an empty name, the rows with a device would look just like the row without one.
    ASSERT_FALSE(channel2.empty());

    // Both fields are filled to their last byte with no terminator, so each must be read by its
    // length. Reading on to a zero byte would run from Text1 into what follows it.
    _tagGPSAlarmInfo full = Sub(17);
    std::memset(full.Text1, 'a', sizeof full.Text1);
    std::memset(full.Text2, 'b', sizeof full.Text2);
    _tagGPSAlarmInfo text2 = Sub(18);
    // Sub-type 18 shows Text2 alone; this text must not appear.
    text2.SetText1("not this");
    std::strcpy(text2.Text2, "abc");
    _tagGPSAlarmInfo media = Sub(20, 42, 0x00060301);
    // The top byte is shown plus one, so 0xFF reads 256 here and 0x00 reads 1 in the alarm above.
    // The value is written unsigned and cast because it doesn't fit a positive int32_t.
    _tagGPSAlarmInfo mediaOdd = Sub(20, -1, static_cast<int32_t>(0xFF090907u));
    _tagGPSAlarmInfo note = Sub(54);
    note.SetText1("note");
    _tagGPSAlarmInfo firmware = Sub(62, 9, 1);
    // The two elements appear in reverse order: the 4 comes out under L1403 and the 3 under L1404.
    firmware.Param[2][0] = 3;
    firmware.Param[2][1] = 4;
    firmware.SetText1("fw");
    const std::string gbk = Utf16ToAnsi(u"警报");
    _tagGPSAlarmInfo text99[3];
    // Parameter 0 names the encoding of the text: 0 for the ANSI code page, 1 for UTF-8. With 2
    // the bytes are the same as for 1, but the detail must stay empty.
    for (int p0 = 0; p0 < 3; ++p0) {
        text99[p0] = Sub(99, p0);
        text99[p0].SetText1(p0 == 0 ? gbk.c_str() : "\xE8\xAD\xA6\xE6\x8A\xA5");
    }
    _tagGPSAlarmInfo with54[3] = {note, note, note};
    for (int p0 = 0; p0 < 3; ++p0) with54[p0].SetParam(0, p0);

    // Some rows pin edge cases. For sub-type 16 a parameter 1 of 2 empties the middle part but
    // keeps its comma. For 59 just the low 16 bits count and are printed in hex, so 0x12345 reads
    // 2345 and 0x10000 reads 0. Sub-type 19 needs a known pair of parameters, so 1/1 and 2/4 give
    // nothing. An unknown device leaves the channel name blank. The last row shows that details
    // follow the sub-type and ignore the alarm type, unlike IsShowAlarm.
    struct Case {
        const char* what;
        _tagGPSAlarmInfo alarm;
        std::u16string detail;
        int devId = 0;
    } cases[] = {
        {"15 set", Sub(15, 7), u"L10011ID(7), L84216(Fire drill)"},
        {"15 missing", Sub(15, 8), u"L10011ID(8), L84216(L84218)"},
        {"16 set, p1 0", Sub(16, 3, 0), u"L84215(3), L84217(L10000), L84216(Weather)"},
        {"16 missing, p1 1", Sub(16, 4, 1), u"L84215(4), L84217(L84206), L84216(L84218)"},
        {"16 p1 2", Sub(16, 4, 2), u"L84215(4), , L84216(L84218)"},
        {"17 two full fields", full, std::u16string(256, u'a') + std::u16string(256, u'b')},
        {"18", text2, u"L84207(abc)"},
        {"19 2/1", Sub(19, 2, 1), u"L1014"},
        {"19 3/3", Sub(19, 3, 3), u"L1016"},
        {"19 4/2", Sub(19, 4, 2), u"L1018"},
        {"19 1/1", Sub(19, 1, 1), u""},
        {"19 2/4", Sub(19, 2, 4), u""},
        {"20", media, U("L84250(42), L84251(L84257), L84252(WAV), L84255(车门由开变关,时速从<20 公里到超过20 公里), "
                        "L84254(1)")},
        {"20 unnamed codes", mediaOdd, u"L84250(-1), L84251(L84263), L84252(L84263), L84255(9L84263), L84254(256)"},
        {"41 set", Sub(41, 0, 5), u"L1024(5),L1026(Yes)"},
        {"41 missing", Sub(41, 0, 6), u"L1024(6),L1026(L1025)"},
        {"44 p1 0", Sub(44, 1, 0), u"L1206:" + channel2 + u" L1203:L1204", kDevId},
        {"45 p1 1", Sub(45, 1, 1), u"L1206:" + channel2 + u" L1203:L1205", kDevId},
        {"44 p1 5", Sub(44, 1, 5), u"L1206:" + channel2 + u" L1203:Unknown[5]", kDevId},
        {"44 no device", Sub(44, 1, 0), u"L1206: L1203:L1204", 999},
        {"54 p0 0", with54[0], u"L1200 L1202:note"},
        {"54 p0 1", with54[1], u"L1201 L1202:note"},
        {"54 p0 2", with54[2], u"L1202:note"},
        {"59 unnamed", Sub(59, 0x12345, 0x10000), u"L1300:Unknown[2345],L1350:Unknown[0]"},
        {"59 named", Sub(59, 103, 17), u"L1300:L1307,L1350:L1355"},
        {"62", firmware, u"L1401:9,L1402:L1352,L1403:4,L1404:3,L1405:fw"},
        {"62 p1 0", Sub(62, 0, 0), u"L1401:0,L1402:L1351,L1403:0,L1404:0,L1405:"},
        {"99 GBK", text99[0], u"L84216(警报)"},
        {"99 UTF-8", text99[1], u"L84216(警报)"},
        {"99 other", text99[2], u"L84216()"},
        {"3", Sub(3), u""},
        {"42", Sub(42), u"()"},
        {"not 113", Sub(15, 7, 0, 112), u"L10011ID(7), L84216(Fire drill)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Detail(c.alarm, c.devId), c.detail);
    }
}

TEST_F(CustomPlugin, FormatFrame) {
    const _tagGPSAlarmInfo alarm = Sub(15, 7);
    // The length counts the terminator: 4 leaves three characters, "L10", and 1 leaves an empty
    // string. Lengths 0 and -1 don't touch the buffer but still return 0 with the name filled in,
    // as does a null buffer.
    struct Case {
        const char* what;
        bool alarm, name, detail;
        int len;
        int result;
        const char16_t* written;  // detail after the call, "xxxxx" untouched
    } cases[] = {
        {"null alarm", false, true, true, 6, 1, u"xxxxx"},
        {"null name record", true, false, true, 6, 1, u"xxxxx"},
        {"null detail", true, true, false, 6, 0, u"xxxxx"},
        {"length 1", true, true, true, 1, 0, u""},
        {"length 4", true, true, true, 4, 0, u"L10"},
        {"length 0", true, true, true, 0, 0, u"xxxxx"},
        {"length -1", true, true, true, -1, 0, u"xxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmNameOut out{};
        out.SetIsEnd(-1);
        // Five marks and a closing zero, so the array can be read as a string even when the call
        // leaves it alone.
        WCHAR detail[6] = {u'x', u'x', u'x', u'x', u'x', 0};
        EXPECT_EQ(zcustom::FormatAlarmString(c.alarm ? &alarm : nullptr, 0, c.name ? &out : nullptr,
                                             c.detail ? detail : nullptr, c.len),
                  c.result);
        EXPECT_EQ(std::u16string(detail), c.written);
        // A failed call leaves the name empty and the flag at its preset -1; a successful one
        // turns that -1 into 0.
        EXPECT_EQ(std::u16string(out.name), c.result == 0 ? u"L84200" : u"");
        EXPECT_EQ(out.GetIsEnd(), c.result == 0 ? 0 : -1);
    }
    EXPECT_EQ(zcustom::SendMsg(1, 2, 3), 1);
    EXPECT_EQ(zcustom::UnInitialize(), 0);
}

TEST_F(CustomPlugin, HandlingCategories) {
    // Four catalogue codes the user has shielded. In the second pass 21 and 3 drop to category 0,
    // while 6 and 44 keep theirs although they are on the list too.
    const int32_t shielded[] = {CustomAlarmCode(6), CustomAlarmCode(21), CustomAlarmCode(3), CustomAlarmCode(44)};
    struct Case {
        int16_t sub;
        int plain, whenShielded;
    } cases[] = {{6, 5, 5},   {40, 6, 6},  {44, 18, 18}, {45, 19, 19}, {21, 11, 0}, {22, 7, 7},  {33, 7, 7},
                 {41, 7, 7},  {3, 14, 0},  {99, 14, 14}, {1, 14, 14},  {10, 0, 0},  {34, 0, 0},  {-1, 0, 0}};
    // The first pass runs with no shield list and the second with the four codes. Unregistered
    // sub-types 10, 34 and -1 give 0 in both.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            CVMgrDeviceUserAlarmShield::GetInstance()->SetListAlarmShield(const_cast<int*>(shielded), 4);
        for (const Case& c : cases)
            EXPECT_EQ(Handle(Sub(c.sub)), pass ? c.whenShielded : c.plain) << c.sub << " pass " << pass;
    }
    EXPECT_EQ(zcustom::GetAlarmHandle(nullptr), 0);
}

TEST_F(CustomPlugin, ActionsWithoutADatabase) {
    // brenlow's database is closed here: the built-in values, and writes
    // that cannot be stored say so.
    CustomArmTypes().Clear();
    CustomArmTypes().DeleteAction();
    _tagAlarmBaseAction row;
    // The fill tells written fields from untouched ones: SnapshotParam1 still reads 0x11111111
    // after the call.
    std::memset(&row, 0x11, sizeof row);
    row.VehiID = 5;
    row.AlarmType = CustomAlarmCode(44);
    ASSERT_EQ(zcustom::GetDevAction(&row), 0);
    // The 5 passed in is replaced, as the built-in action belongs to no particular vehicle; the
    // alarm type passed in is kept.
    EXPECT_EQ(row.VehiID, -1);
    EXPECT_EQ(row.AlarmType, CustomAlarmCode(44));
    EXPECT_EQ(row.ActionValid, 1);
    EXPECT_EQ(row.BeginSecond, 0);
    // The last second of a day, 24 * 3600 - 1, so with a start of 0 the action covers the whole
    // day.
    EXPECT_EQ(row.EndSecond, 86399);
    EXPECT_EQ(row.SoundParam, 3);
    EXPECT_EQ(row.RecordParam2, 30);
    EXPECT_EQ(row.PreviewParam3, 30);
    EXPECT_EQ(row.ActionFlags, 0);
    EXPECT_EQ(row.SoundFile[0], 0);
    EXPECT_EQ(row.SnapshotParam1, 0x11111111) << "not a built-in field";
    // From here on the row names no valid type, and the lookup of a default must fail.
    row.AlarmType = -3;
    EXPECT_EQ(zcustom::GetDefultAction(&row), 1);
    EXPECT_EQ(zcustom::UpdateAction(&row), 1);
    EXPECT_EQ(zcustom::SetDefultAction(&row), 1);
    _tagAlarmBaseAction rows[2] = {row, row};
    EXPECT_EQ(zcustom::SetDevAction(2, rows), 1);
    // With a count of 0 there is nothing to store, so the call succeeds even without a database.
    EXPECT_EQ(zcustom::SetDevAction(0, rows), 0);
    // The four functions share one signature, which lets a single loop check that a null row gives
    // 1.
    for (auto* f : {zcustom::GetDevAction, zcustom::GetDefultAction, zcustom::SetDefultAction, zcustom::UpdateAction})
        EXPECT_EQ(f(nullptr), 1);
}

}  // namespace
