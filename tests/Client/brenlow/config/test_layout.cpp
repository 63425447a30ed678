// The layout choice, the client functions and the queries that combine the
// edition, the account's switches, the privileges and the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Client/brenlow/config/LayoutMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/UserPrivilegeManger.h"
#include "library_registry_fixture.h"

namespace {

constexpr int kBit3 = 1 << 3, kBit11 = 1 << 11, kBit16 = 1 << 16, kBit17 = 1 << 17, kBit27 = 1 << 27;

// Sets each byte to 1, not each bit. In the flag bytes 26 and 27 this turns on only mask 0x01.
// Byte 11 is on as well, unlike in the record a new manager starts with.
_tagClientFunction AllOn() {
    _tagClientFunction f;
    std::memset(f.raw, 1, sizeof f.raw);
    return f;
}

class Layout : public LibraryRegistryFixture {
protected:
    // The base fixture goes first because the temporary folder and the settings helpers come from
    // it. Privileges, shields and application data sit in shared objects, so each test starts by
    // resetting them.
    void SetUp() override {
        LibraryRegistryFixture::SetUp();
        CMgrAppInfo::GetInstance()->TestReload(W(tmp.path() + "/none/").GetString());
        P()->InitLocalShield();
        User(0, "");
    }
    // Undoes the shared state before the base TearDown, since the reload still uses the temporary
    // path. The remembered safety answer is dropped too, or it would decide the result of a later
    // test.
    void TearDown() override {
        P()->InitLocalShield();
        User(-1, "");
        CMgrAppInfo::GetInstance()->TestReload(W(tmp.path() + "/none/").GetString());
        TestForgetSupportSafety();
        LibraryRegistryFixture::TearDown();
    }
    static CUserPrivilegeManger* P() { return CUserPrivilegeManger::GetInstance(); }
    // restricted 0: every privilege; otherwise only those of the text.
    static void User(int32_t restricted, const char* text) { SetUserPrivilegeText(*P(), restricted, text); }
    static void Shield(int id) { P()->SetShieldPrivilege(&id, 1); }
    // Deletes the file first so that nothing from an earlier row remains. As everywhere in these
    // tests, Use() follows the write before the setting is read.
    void Layout621(int value) {
        std::remove(ConfigIni().c_str());
        IniPut(ConfigIni(), "CLIENT_LAYOUT", "Layout", std::to_string(value));
        Use();
    }
    // Replaces the whole application record, so everything except the level goes back to its
    // initial value. The level is narrowed to eight bits; the tests use 12 and 13.
    static void FeatureLevel(int level) {
        _tagGPSAppInfo info{};
        info.SetFeatureLevel(static_cast<int8_t>(level));
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
    }
};

TEST_F(Layout, LoadValues) {
    CLayoutMgr m;
    EXPECT_EQ(m.GetCurLayoutType(), 3);
    EXPECT_EQ(m.GetCurLayoutSubType(), -1);
    EXPECT_EQ(m.IsShowRealRun(), 1);
    EXPECT_EQ(m.IsShowRealList(), 1);
    EXPECT_EQ(m.IsFullScreen(), 0);
    EXPECT_EQ(m.IsShowTrackInfo(), 1);
    EXPECT_EQ(m.IsShowTrackLostAndFound(), 0);
    EXPECT_EQ(m.IsShowTrackValidityAnalysis(), 0);
    EXPECT_EQ(m.GetCurSafetyType(), 0);
    _tagClientFunction* held = nullptr;
    m.GetClientFunction(&held);
    ASSERT_NE(held, nullptr);
    // Bytes 11 and 12 are the only ones that start at 0. That is why the report is hidden below
    // although every privilege is held.
    for (size_t b = 0; b < _tagClientFunction::kSize; ++b) EXPECT_EQ(held->raw[b], b == 11 || b == 12 ? 0 : 1) << b;

    // Every privilege, no shields, no edition bits.
    EXPECT_EQ(m.IsShowReport(), 0);
    EXPECT_EQ(m.IsShowRealMap(), 1);
    // The 1 and 0 answers of the flag queries follow from bytes 26 and 27 both holding 1: mask
    // 0x01 is set, while 0x02, 0x08 and 0x80 are not.
    EXPECT_EQ(m.IsEnableChildUser(), 1);
    EXPECT_EQ(m.IsEnableCheckPost(), 0);
    EXPECT_EQ(m.IsEnableSafety(), 0);
    EXPECT_EQ(m.IsDriverImageReportFunction(), 1);
    EXPECT_EQ(m.IsEnableSafetyRisk(), 0);
    EXPECT_EQ(m.IsFtpUploadFunction(), 0);
    EXPECT_EQ(m.IsShowPaneNav(), 1) << "setting 626 defaults to 1";
    IniPut(AppIni(), "CLIENT_LAYOUT", "ShowPaneNav", "0");
    Use();
    EXPECT_EQ(m.IsShowPaneNav(), 0);

    // These calls take no value because they flip the current state. Real-run display goes from 1
    // to 0, and a second FullScreen call brings that one back to 0.
    m.SetShowRealRun();
    m.FullScreen();
    m.SetShowTrackInfo();
    m.SetShowTrackLostAndFound();
    m.SetShowTrackValidityAnalysis();
    EXPECT_EQ(m.IsShowRealRun(), 0);
    EXPECT_EQ(m.IsFullScreen(), 1);
    EXPECT_EQ(m.IsShowTrackInfo(), 0);
    EXPECT_EQ(m.IsShowTrackLostAndFound(), 1);
    EXPECT_EQ(m.IsShowTrackValidityAnalysis(), 1);
    m.FullScreen();
    EXPECT_EQ(m.IsFullScreen(), 0);
    m.SetCurSafetyType(4);
    EXPECT_EQ(m.GetCurSafetyType(), 4);
    m.UnInit();
    EXPECT_EQ(m.GetCurSafetyType(), 4);
}

// Each row sets the edition bits, the stored layout, the rights and the shield, then hands over a
// record, which is the moment the layout is chosen. Both the resulting layout and the record kept
// by the manager are checked.
TEST_F(Layout, InitChoosesTheLayout) {
    struct Row {
        const char* name;
        int bits;
        int setting;      // 621
        bool mapByRight;  // privilege 613 (with byte 5 on, the real-time map)
        bool shield508;
        bool liveVideo;   // privilege 621
        int layout;
        bool cleared;     // bytes 6 to 10 and 13
    };
    // Without edition bits, a hidden map button turns layouts 1 to 3 into 0, and a visible one
    // without live video gives 1. Bit 27 leaves 1 and 3 as they are and takes precedence over bit
    // 11. Bit 11 alone forces layout 1 and clears the live bytes, even for setting 7, which
    // otherwise passes through unchanged.
    const Row rows[] = {
        {"everything allowed", 0, 3, true, false, true, 3, false},
        {"map button hidden", 0, 2, false, false, true, 0, false},
        {"map button hidden, no video", 0, 3, false, false, false, 0, false},
        {"map shown, no live video", 0, 2, true, false, false, 1, false},
        {"layout 0, no live video", 0, 0, true, false, false, 1, false},
        {"layout 1, map hidden", 0, 1, false, false, false, 0, false},
        {"bit 27 stops at layout 1", kBit27 | kBit11, 1, true, false, true, 1, false},
        {"bit 27 stops at layout 3", kBit27, 3, false, false, false, 3, false},
        {"bit 27 hides the map button", kBit27, 2, true, false, true, 0, false},
        {"bit 11", kBit11, 0, true, false, true, 1, true},
        {"bit 11 with layout 2", kBit11, 2, true, false, true, 1, true},
        {"outside 0 to 3", 0, 7, false, false, false, 7, false},
        {"outside 0 to 3 with bit 11", kBit11, 7, false, false, false, 1, true},
        {"multi-picture shows the map button", kBit3, 2, false, false, true, 2, false},
        {"multi-picture shielded", kBit3, 2, true, true, true, 0, false},
    };
    for (const Row& r : rows) {
        Layout621(r.setting);
        // A shield set for one row would otherwise still hide the button in the next.
        P()->InitLocalShield();
        if (r.shield508) Shield(508);
        std::string granted;
        if (r.mapByRight) granted += "613,";
        if (r.liveVideo) granted += "621,";
        User(1, granted.c_str());
        // The bits must be in place before SetClientFunction, because the layout and the cleared
        // bytes are worked out during that call.
        Editions(r.bits);
        CLayoutMgr m;
        _tagClientFunction f = AllOn();
        m.SetClientFunction(&f);
        EXPECT_EQ(m.GetCurLayoutType(), r.layout) << r.name;
        _tagClientFunction* held = nullptr;
        m.GetClientFunction(&held);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(held, &f) << "a copy is held";
        for (size_t b = 0; b < _tagClientFunction::kSize; ++b) {
            // These six bytes are zeroed in the bit 11 rows where bit 27 is absent; all others
            // must keep their 1 in every row.
            const bool live = (b >= 6 && b <= 10) || b == 13;
            EXPECT_EQ(held->raw[b], r.cleared && live ? 0 : 1) << r.name << " byte " << b;
        }
        Editions(0);
    }
}

TEST_F(Layout, SetClientFunctionOverwritesTheHostsLayout) {
    // All privileges are held here, so the stored layout 2 survives the choice unchanged and can
    // be told apart from the host's 0.
    Layout621(2);
    CLayoutMgr m;
    m.SetCurLayoutType(0, 5);
    EXPECT_EQ(m.GetCurLayoutType(), 0);
    EXPECT_EQ(m.GetCurLayoutSubType(), 5);
    _tagClientFunction f = AllOn();
    m.SetClientFunction(&f);
    EXPECT_EQ(m.GetCurLayoutType(), 2);
    EXPECT_EQ(m.GetCurLayoutSubType(), 5) << "the sub-type is the host's";

    // A null record changes nothing, not even the layout.
    m.SetCurLayoutType(1, 0);
    m.SetClientFunction(nullptr);
    EXPECT_EQ(m.GetCurLayoutType(), 1);
    // A null output pointer must simply be tolerated; there is no result to check.
    m.GetClientFunction(nullptr);
}

// Edition bits act in two ways. The queries look at them on every call, so a new Editions value
// counts at once. The clearing of bytes happens only when a record is handed over, and only in the
// manager's copy, so f stays fully on.
TEST_F(Layout, EditionCases) {
    CLayoutMgr m;
    _tagClientFunction f = AllOn();

    Editions(kBit11);
    m.SetClientFunction(&f);
    EXPECT_EQ(m.IsShowPTZ(), 0);
    EXPECT_EQ(m.IsShowTalkback(), 0);
    EXPECT_EQ(m.IsShowBroadcast(), 0);
    EXPECT_EQ(m.IsShowCallStatus(), 1);
    EXPECT_EQ(m.IsShowVoipDlg(), 1);
    EXPECT_EQ(m.IsShowRealVideo(), 0);
    EXPECT_EQ(m.IsShowPlayback(), 0);
    // No new record is given: either bit 17 or bit 3 next to bit 11 hides the dialog through the
    // query itself.
    Editions(kBit11 | kBit17);
    EXPECT_EQ(m.IsShowVoipDlg(), 0);
    Editions(kBit11 | kBit3);
    EXPECT_EQ(m.IsShowVoipDlg(), 0);

    Editions(kBit3);
    // Handing f over again is needed here, because the manager's copy still has the bytes cleared
    // under bit 11.
    m.SetClientFunction(&f);
    EXPECT_EQ(m.IsShowMultiPicture(), 1);
    EXPECT_EQ(m.IsShowMapButton(), 1);
    EXPECT_EQ(m.IsShowRealMap(), 0);
    EXPECT_EQ(m.IsShowTrack(), 0);
    EXPECT_EQ(m.IsShowPlaybackMap(), 1) << "no edition test";
    Shield(508);
    EXPECT_EQ(m.IsShowMultiPicture(), 0);
    EXPECT_EQ(m.IsShowMapButton(), 0);
    P()->InitLocalShield();

    // Three different values above 1 show that these queries return the byte itself rather than 0
    // or 1, and that none of them reads another's byte.
    f.raw[_tagClientFunction::kDVS] = 5;
    f.raw[_tagClientFunction::kMobile] = 6;
    f.raw[_tagClientFunction::kWifiSvr] = 9;
    Editions(kBit17);
    m.SetClientFunction(&f);
    EXPECT_EQ(m.IsDVSDevValid(), 0);
    EXPECT_EQ(m.IsMoblieDevValid(), 0);
    EXPECT_EQ(m.IsWifiSvrValid(), 0);
    EXPECT_EQ(m.IsShowPaneNav(), 0);
    // The stored bytes were not cleared by bit 17, only masked in the answers, so 5, 6 and 9
    // return without a new record.
    Editions(0);
    EXPECT_EQ(m.IsDVSDevValid(), 5);
    EXPECT_EQ(m.IsMoblieDevValid(), 6);
    EXPECT_EQ(m.IsWifiSvrValid(), 9);

    EXPECT_EQ(m.IsShowAlarmShield(), 1);
    Editions(kBit16);
    EXPECT_EQ(m.IsShowAlarmShield(), 0);
    Editions(kBit27);
    EXPECT_EQ(m.IsShowReport(), 0);
    EXPECT_EQ(m.IsShowMapButton(), 0);
    Editions(0);
    EXPECT_EQ(m.IsShowReport(), 1) << "byte 11 of the record";
    Editions(1 << 5);
    // With the byte at 0, bit 5 is the only thing that can show the device status; once the bit is
    // gone, the answer is 0.
    f.raw[_tagClientFunction::kDevStatus] = 0;
    m.SetClientFunction(&f);
    EXPECT_EQ(m.IsShowDevStatus(), 1) << "bit 5 shows it without the byte";
    Editions(0);
    EXPECT_EQ(m.IsShowDevStatus(), 0);
}

TEST_F(Layout, PrivilegesAndShieldsBehindTheQueries) {
    CLayoutMgr m;
    _tagClientFunction f = AllOn();
    m.SetClientFunction(&f);
    // With restricted at 1 only the listed privileges count, so queries that need another one give
    // 0. The alarm shield works the other way round: holding 662 would hide it.
    User(1, "613,631");
    EXPECT_EQ(m.IsShowRealMap(), 1);
    EXPECT_EQ(m.IsShowTrack(), 1);
    EXPECT_EQ(m.IsShowPTZ(), 0);
    EXPECT_EQ(m.IsShowTalkback(), 0);
    EXPECT_EQ(m.IsShowAudioMonitor(), 0);
    EXPECT_EQ(m.IsShowBroadcast(), 0);
    EXPECT_EQ(m.IsShowVoipDlg(), 0);
    EXPECT_EQ(m.IsShowAlarmShield(), 1) << "662 not held: the inverted privilege allows";
    EXPECT_EQ(m.IsShowColor(), 1);
    EXPECT_EQ(m.IsShowDevStatus(), 1);
    EXPECT_EQ(m.IsShowPaneNav(), 1) << "colour is enough";
    // Colour and device status each have a shield of their own. With both hidden and no audio or
    // call privilege held, nothing is left to justify the navigation pane.
    int shields[] = {500, 502};
    P()->SetShieldPrivilege(shields, 2);
    EXPECT_EQ(m.IsShowColor(), 0);
    EXPECT_EQ(m.IsShowDevStatus(), 0);
    EXPECT_EQ(m.IsShowPaneNav(), 0);
    // The shields are still in force. One audio privilege is enough to bring the pane back, which
    // shows that it needs any one of its parts and not all of them.
    User(1, "624");
    EXPECT_EQ(m.IsShowAudioMonitor(), 1);
    EXPECT_EQ(m.IsShowVoipDlg(), 1);
    EXPECT_EQ(m.IsShowPaneNav(), 1);
}

TEST_F(Layout, BytesAndBits) {
    CLayoutMgr m;
    _tagClientFunction f{};
    f.raw[_tagClientFunction::kMDVR] = 7;
    m.SetClientFunction(&f);
    EXPECT_EQ(m.IsMDVRDevValid(), 7);
    // Pairs one bit of the record with the query that should report it, through a member pointer,
    // so that a single loop covers all nine.
    struct Bit {
        size_t byte;
        uint8_t mask;
        int (CLayoutMgr::*query)();
    };
    const Bit bits[] = {
        {26, 0x01, &CLayoutMgr::IsDriverImageReportFunction}, {26, 0x02, &CLayoutMgr::IsEnableSafetyRisk},
        {26, 0x04, &CLayoutMgr::IsEnableAiEnableMode},        {26, 0x08, &CLayoutMgr::IsEnableOBDHtml},
        {27, 0x01, &CLayoutMgr::IsEnableChildUser},           {27, 0x02, &CLayoutMgr::IsEnableCheckPost},
        {27, 0x04, &CLayoutMgr::IsEnableGSensor},             {27, 0x08, &CLayoutMgr::IsEnableSafety},
        {27, 0x80, &CLayoutMgr::IsFtpUploadFunction},
    };
    for (const Bit& b : bits) {
        f = {};
        // First every bit except the tested one is set, then that one alone. For mask 0x04 the
        // byte is 0xFB and then 0x04. A query that reads a neighbouring bit, or tests the whole
        // byte for non-zero, fails the first check.
        f.raw[b.byte] = static_cast<uint8_t>(~b.mask);
        m.SetClientFunction(&f);
        // The mask is converted to int because a uint8_t would be printed as a character.
        EXPECT_EQ((m.*b.query)(), 0) << b.byte << "/" << int(b.mask);
        f.raw[b.byte] = b.mask;
        m.SetClientFunction(&f);
        EXPECT_EQ((m.*b.query)(), 1) << b.byte << "/" << int(b.mask);
    }

    // A test server address turns the G-sensor on without its bit.
    f = {};
    // The record has the G-sensor bit clear, so the 1 below can only come from the login data.
    m.SetClientFunction(&f);
    CMgrAppInfo::GetInstance()->SetLoginInfo(u"c", 1, u"", u"u", u"", u"7");
    EXPECT_EQ(m.IsEnableGSensor(), 1);
}

TEST_F(Layout, SafetyFunctions) {
    // The three functions share the same rules and differ only in their bit in byte 27 and their
    // privilege, so each is run through every row.
    struct Kind {
        uint8_t mask;
        int privilege;
        int (CLayoutMgr::*query)();
    };
    const Kind kinds[] = {
        {_tagClientFunction::kSafetyBoard, 16, &CLayoutMgr::IsEnableSafetyBoard},
        {_tagClientFunction::kSafetyMonitor, 18, &CLayoutMgr::IsEnableSafetyMonitor},
        {_tagClientFunction::kSmartCloudScreen, 19, &CLayoutMgr::IsEnableSmartCloudScreen},
    };
    struct Row {
        const char* name;
        bool custom;
        int level;
        bool bit;
        bool privilege;
        int expected;
    };
    // The bit starts to matter at level 13: with it clear, level 12 still gives 1 and level 13
    // gives 0. The privilege is required at both levels. The customer switch overrides everything
    // and gives 0 even when all else allows it.
    const Row rows[] = {
        {"customer switch", true, 13, true, true, 0},
        {"level 13, bit clear", false, 13, false, true, 0},
        {"level 13, bit set", false, 13, true, true, 1},
        {"level 13, bit set, no privilege", false, 13, true, false, 0},
        {"level 12, bit clear", false, 12, false, true, 1},
        {"level 12, no privilege", false, 12, true, false, 0},
    };
    CLayoutMgr m;
    for (const Kind& k : kinds) {
        for (const Row& r : rows) {
            // Removes the Custom entry written by the first row; otherwise every later row would
            // give 0.
            std::remove(AppIni().c_str());
            if (r.custom) IniPut(AppIni(), "TRASKEL", "Custom", "1");
            Use();
            FeatureLevel(r.level);
            User(1, r.privilege ? std::to_string(k.privilege).c_str() : "");
            _tagClientFunction f = AllOn();
            // With the bit off, all the other bits are on, so a query that looks at a neighbour's
            // bit would be caught.
            f.raw[27] = r.bit ? k.mask : static_cast<uint8_t>(~k.mask);
            m.SetClientFunction(&f);
            EXPECT_EQ((m.*k.query)(), r.expected) << r.name << " privilege " << k.privilege;
        }
    }
}

TEST_F(Layout, SupportSafetyFollowsTheServerAndReadsItsSettingOnce) {
    // The IsSupport functions take no manager as an argument, so the record is given to the shared
    // instance instead of a local object.
    CLayoutMgr* m = CLayoutMgr::GetInstance();
    _tagClientFunction f = AllOn();
    f.raw[27] = _tagClientFunction::kActiveSafety | _tagClientFunction::kSafetyBoard;
    m->SetClientFunction(&f);
    // The order matters. In both server modes the answer is 0 even while the setting is 1, and
    // that 1 must not be remembered. The loop ends with the setting at 0, which the first real
    // read below relies on.
    for (const char* value : {"1", "0"}) {
        IniPut(AppIni(), "CONFIG", "SafetyMonitorEnable", value);
        Use();
        for (int mode : {1001, 1002}) {
            CSvrVer::GetInstance()->SetSvrMode(mode);
            EXPECT_EQ(IsSupportSafety(), 0) << mode << " " << value;
            EXPECT_EQ(IsSupportSafetyBoard(), 0) << mode << " " << value;
        }
    }
    CSvrVer::GetInstance()->SetSvrMode(0);
    _tagClientFunction off = f;
    off.raw[27] = 0;
    m->SetClientFunction(&off);
    EXPECT_EQ(IsSupportSafety(), 0) << "no active safety";

    m->SetClientFunction(&f);
    EXPECT_EQ(IsSupportSafety(), 0) << "setting 1200 is 0 now";
    // The setting was read as 0 just above and that value is kept, so changing the file has no
    // effect until the remembered value is dropped.
    IniPut(AppIni(), "CONFIG", "SafetyMonitorEnable", "1");
    Use();
    EXPECT_EQ(IsSupportSafety(), 0) << "the first answer stays";
    EXPECT_EQ(IsSupportSafetyBoard(), 0);

    TestForgetSupportSafety();
    // At level 13 the bits of byte 27 count. The record has the board bit but not the monitor bit,
    // so the board is supported and the monitor is not.
    FeatureLevel(13);
    EXPECT_EQ(IsSupportSafety(), 1);
    EXPECT_EQ(IsSupportSafetyBoard(), 1);
    EXPECT_EQ(IsSupportSafetyMonitor(), 0) << "byte 27 bit 5 clear at feature level 13";
    IniPut(AppIni(), "CONFIG", "SafetyMonitorEnable", "0");
    Use();
    EXPECT_EQ(IsSupportSafety(), 1);
    // Only the setting is remembered. Privileges are checked on each call, so the board goes to 0
    // immediately.
    User(1, "");
    EXPECT_EQ(IsSupportSafetyBoard(), 0) << "privilege 16 gone";
    // The shared instance outlives this test, so it gets back a record equal to the one a new
    // manager starts with: all bytes 1 except 11 and 12.
    _tagClientFunction defaults;
    std::memset(defaults.raw, 1, sizeof defaults.raw);
    defaults.raw[11] = defaults.raw[12] = 0;
    m->SetClientFunction(&defaults);
}

// The flip must reach the file as well as the value in memory, which is why the setting is read
// both before and after Use().
TEST_F(Layout, SetShowPaneNavFlipsTheSetting) {
    CLayoutMgr m;
    EXPECT_EQ(Cfg()->ReadIniInt(626), 1);
    m.SetShowPaneNav();
    EXPECT_EQ(IniValue(AppIni(), "CLIENT_LAYOUT", "ShowPaneNav"), "0");
    EXPECT_EQ(Cfg()->ReadIniInt(626), 0);
    Use();
    EXPECT_EQ(Cfg()->ReadIniInt(626), 0);
    m.SetShowPaneNav();
    const auto stored = IniValue(AppIni(), "CLIENT_LAYOUT", "ShowPaneNav");
    // Going back to the default may either remove the key or store another value, and both are
    // accepted. The message reads *stored only on failure, which can happen only when a value is
    // present.
    EXPECT_TRUE(!stored || *stored != "0") << *stored;
    EXPECT_EQ(Cfg()->ReadIniInt(626), 1);
    Use();
    EXPECT_EQ(Cfg()->ReadIniInt(626), 1);
}

}  // namespace
