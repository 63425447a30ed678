// Server version and mode, edition masks, login and application information
// as the library's singletons hold them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../model/records/RecordImage.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "platform/string.h"
#include "platform/ui.h"
#include "registry_fixture.h"

namespace {

// Each test writes ini files into a temporary app folder, reloads the process-wide managers from
// it and then questions them through their getters. The edition masks held by CVersionsMgr also
// decide what CMgrAppInfo answers, since address mapping works only under certain editions. The
// singletons outlive a test, so SetUp loads them from the new folder and TearDown points them at
// one the fixture never creates. Files must be written before Reload, and a mode or version set on
// CSvrVer is lost by it.
class ServerInfo : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        app = tmp.path() + "/app/";
        CreateDirectoryA(app.c_str(), nullptr);
        Reload();
    }
    // The managers are moved off the app folder before the base fixture is torn down, so no mask,
    // login or mode reaches the next test.
    void TearDown() override {
        CVersionsMgr::GetInstance()->TestReload(W(tmp.path() + "/none/").GetString());
        CMgrAppInfo::GetInstance()->TestReload(W(tmp.path() + "/none/").GetString());
        CSvrVer::GetInstance()->TestReset();
        RegistryFixture::TearDown();
    }
    void Reload() {
        CVersionsMgr::GetInstance()->TestReload(W(app).GetString());
        CMgrAppInfo::GetInstance()->TestReload(W(app).GetString());
        CSvrVer::GetInstance()->TestReset();
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a following Reload. An existing file is replaced.
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(app + name) << text;
    }
    std::string Versions() const { return app + "Versions.ini"; }
    static CVersionsMgr* V() { return CVersionsMgr::GetInstance(); }
    static CMgrAppInfo* A() { return CMgrAppInfo::GetInstance(); }

    std::string app;
};

TEST_F(ServerInfo, EditionMasksFromTheFile) {
    struct Case {
        const char* text;  // [VERSIONS] Client; null: no file
        // 2056 is 8 + 2048, so bits 3 and 11 are set. Text that is no number and a missing file
        // both give an empty mask.
        uint32_t bits;
    } cases[] = {
        {"2056", (1u << 3) | (1u << 11)},
        {"-2147483648", 1u << 31},
        {"abc", 0},
        {nullptr, 0},
    };
    for (const auto& tc : cases) {
        // Without this the null case would still find the file of the case before it.
        std::remove(Versions().c_str());
        if (tc.text) WriteFile("Versions.ini", std::string("[VERSIONS]\nClient=") + tc.text + "\n");
        Reload();
        for (int bit = 0; bit < 32; ++bit)
            EXPECT_EQ(V()->IsVersions(bit), int((tc.bits >> bit) & 1u)) << (tc.text ? tc.text : "none") << " " << bit;
        // Bit numbers wrap modulo 32: 32 asks for bit 0, 35 for bit 3 and -1 for bit 31.
        EXPECT_EQ(V()->IsVersions(32), V()->IsVersions(0));
        EXPECT_EQ(V()->IsVersions(35), V()->IsVersions(3));
        EXPECT_EQ(V()->IsVersions(-1), V()->IsVersions(31));
        EXPECT_EQ(V()->IsSubVersions(0), 0);
    }
}

TEST_F(ServerInfo, EditionMasksAreWrittenWhole) {
    WriteFile("Versions.ini", "[VERSIONS]\nClient=-2147483648\n");
    Reload();
    // With the file gone, the values checked below can only come from the masks in memory.
    std::remove(Versions().c_str());
    V()->SaveVersionToFile();
    EXPECT_EQ(IniValue(Versions(), "VERSIONS", "Client"), "-2147483648");
    EXPECT_EQ(IniValue(Versions(), "VERSIONS_SUB", "Client"), "0");
    std::ifstream in(Versions());
    std::string first;
    // The section header has to open the file, with no byte order mark or blank line before it.
    std::getline(in, first);
    EXPECT_EQ(first.rfind("[VERSIONS]", 0), 0u) << first;

    V()->SetVersionValue(0);
    // Setting a single bit writes the file at once: 1 << 27 is 134217728. Bit -1 below wraps to
    // 31, the sign bit, hence the negative number.
    V()->SetVersions(27, 1);
    EXPECT_EQ(IniValue(Versions(), "VERSIONS", "Client"), "134217728");
    V()->SetSubVersions(-1, 1);
    EXPECT_EQ(IniValue(Versions(), "VERSIONS_SUB", "Client"), "-2147483648");
    V()->SetSubVersionValue(5);  // memory only
    EXPECT_EQ(IniValue(Versions(), "VERSIONS_SUB", "Client"), "-2147483648");
    // 5 has bits 0 and 2 set, so memory answers yes while the file keeps the older mask.
    EXPECT_EQ(V()->IsSubVersions(2), 1);

    // The two-mask question needs both.
    V()->SetVersionValue(1 << 3);
    V()->SetSubVersionValue(0);
    EXPECT_EQ(V()->IsVersions(3, 0), 0);
    V()->SetSubVersionValue(1);
    EXPECT_EQ(V()->IsVersions(3, 0), 1);
    // The reverse half: sub-edition bit 0 is still set, but the main mask no longer has bit 3.
    V()->SetVersionValue(0);
    EXPECT_EQ(V()->IsVersions(3, 0), 0);
}

TEST_F(ServerInfo, ModeAndVersionSwitches) {
    struct Case {
        // 0 is normal only, 1001 people only and 1002 both, so "only" must fail for 1002. An
        // unknown mode such as 5 supports neither.
        int mode, normal, people, onlyPeople;
    } modes[] = {{0, 1, 0, 0}, {1001, 0, 1, 1}, {1002, 1, 1, 0}, {5, 0, 0, 0}};
    for (const auto& tc : modes) {
        CSvrVer::GetInstance()->SetSvrMode(tc.mode);
        EXPECT_EQ(IsSupportSvrNormal(), tc.normal) << tc.mode;
        EXPECT_EQ(IsSupportSvrPeople(), tc.people) << tc.mode;
        EXPECT_EQ(IsOnlySupportSvrPeople(), tc.onlyPeople) << tc.mode;
    }
    EXPECT_EQ(IsSvrVerV6(), 1) << "version 0 at load";
    for (int v : {1, 2, 3}) {
        CSvrVer::GetInstance()->SetSvrVer(v);
        EXPECT_EQ(IsSvrVerV7(), v == 2 ? 1 : 0) << v;
        EXPECT_EQ(IsSvrVerV6(), v == 2 ? 0 : 1) << v;
    }
    // The stored number comes back as it is, not reduced to 0 or 1.
    CSvrVer::GetInstance()->SetDriverSwipe(3);
    EXPECT_EQ(IsSupportDriverSwipe(), 3);
}

TEST_F(ServerInfo, CheckModeKeepsItsFirstAnswer) {
    CConfigPlenvoINI* reg = CConfigPlenvoINI::GetInstance();
    reg->CheckKestroClientIni(W(appData).GetString(), W(install).GetString());
    reg->Init();
    IniPut(install + "Platform.ini", "CONFIG", "IsShowPlatform", "1");
    EXPECT_EQ(IsCheckMode(), 1);
    reg->WriteIniInt(901, 0);
    // Reading 0 back proves that the setting did change, so the 1 below is a kept answer and not a
    // fresh read.
    EXPECT_EQ(reg->ReadIniInt(901), 0);
    EXPECT_EQ(IsCheckMode(), 1);
}

TEST_F(ServerInfo, LevelPredicates) {
    using P = int (CMgrAppInfo::*)();
    // The position carries the meaning: the predicate at index i turns on at level i + 1. Leaving
    // out the null would move each later predicate one level down.
    const P features[] = {&CMgrAppInfo::IsVersionExTTS1024,       &CMgrAppInfo::IsVersionExServerLoadMap,
                          &CMgrAppInfo::IsVersionExMapLableUtf8,  nullptr,
                          &CMgrAppInfo::IsVersionExTTSUtf8,       &CMgrAppInfo::IsVersionExTrans2048,
                          &CMgrAppInfo::IsVersionExMutliPlayback, &CMgrAppInfo::IsVersionExOtherParam,
                          &CMgrAppInfo::IsVersionExMarkerStr,     &CMgrAppInfo::IsVersionEx808Upgrade,
                          &CMgrAppInfo::IsVersionExVehicleDownStr, &CMgrAppInfo::IsVersionExAlarmStr,
                          &CMgrAppInfo::IsVersionExDriverNew};
    // Levels 4 and 5 stand on both sides of the first threshold after the gap, 12 and 13 on both
    // sides of the last. At level 4 the first three predicates hold and the one at index 4 does
    // not.
    for (int level : {-1, 0, 4, 5, 12, 13}) {
        _tagGPSAppInfo info{};
        info.SetFeatureLevel(static_cast<int8_t>(level));
        A()->SetAppInfo(info);
        EXPECT_EQ(A()->IsVersionExOld(), level == 0 ? 1 : 0) << level;
        for (int i = 0; i < 13; ++i) {
            const int threshold = i + 1;  // index 3 (level 4) has no predicate: TTS UTF-8 needs 5
            if (!features[i]) continue;
            EXPECT_EQ((A()->*features[i])(), level >= threshold ? 1 : 0) << level << " predicate " << i;
        }
    }
    // The byte 0xFF is -1.
    _tagGPSAppInfo info{};
    // Set in the raw record, past the setter. Read as unsigned it would be 255 and pass each
    // threshold.
    info.raw[_tagGPSAppInfo::kFeatureLevel] = 0xFF;
    A()->SetAppInfo(info);
    EXPECT_EQ(A()->IsVersionExTTS1024(), 0);
    EXPECT_EQ(A()->IsVersionExOld(), 0);

    // Version level 0: names come in the ANSI code page, in the records too.
    const std::string gbk = "\xBE\xA9";  // U+4EAC in GBK
    Image g(104);
    g.u32(0, 5);
    g.text(4, gbk);
    _tagGPSDEVGroup grp;
    ASSERT_TRUE(_tagGPSDEVGroup::Read(g.b.data(), g.b.size(), &grp));
    // The same two bytes are decoded by the code page at level 0. At level 1 they are not valid
    // UTF-8, so the name must come out different.
    for (int level : {0, 1}) {
        info = _tagGPSAppInfo{};
        info.SetVersionLevel(static_cast<int8_t>(level));
        A()->SetAppInfo(info);
        EXPECT_EQ(A()->IsVersionOld(), level == 0 ? 1 : 0);
        EXPECT_EQ(A()->IsVersionOldUtf(), level == 1 ? 1 : 0);
        _tagGPSDEVGroupClient c;
        ConvertGroupInfo(&grp, &c);
        EXPECT_EQ(c.strName == CString(u"\u4EAC"), level == 0) << level;
    }
}

TEST_F(ServerInfo, AdministratorByNameIgnoringCase) {
    for (const char16_t* user : {u"keeper", u"KEEPER", u"Keeper"}) {
        A()->SetLoginInfo(u"10.0.0.1", 6605, u"cmp", user, u"pw", u"disp");
        EXPECT_EQ(A()->IsAdmin(), 1) << U8(user);
    }
    // The whole name is compared, so a longer one that starts the same is no administrator. The
    // getter below returns the name with its case unchanged.
    A()->SetLoginInfo(u"10.0.0.1", 6605, u"cmp", u"Keeper1", u"pw", u"disp");
    EXPECT_EQ(A()->IsAdmin(), 0);
    EXPECT_EQ(A()->GetDirSvrPort(), 6605);
    EXPECT_EQ(A()->GetLoginCmp(), u"cmp");
    EXPECT_EQ(A()->GetLoginUsr(), u"Keeper1");
    EXPECT_EQ(A()->GetLoginPwd(), u"pw");
}

TEST_F(ServerInfo, ServerAddressAndWebUrl) {
    A()->SetLoginInfo(u"10.0.0.1", 6605, u"", u"u", u"", u"display.example");
    // Argument 0 asks for the display address and 1 for the real one. The web URL below is built
    // from the real one.
    EXPECT_EQ(A()->GetDirSvrIP(0), u"display.example");
    EXPECT_EQ(A()->GetDirSvrIP(1), u"10.0.0.1");

    _tagGPSAppInfo info{};
    info.SetWebPort(8080);
    info.raw[0] = 0xAB;  // unread bytes travel unchanged
    info.raw[323] = 0xCD;
    A()->SetAppInfo(info);
    EXPECT_EQ(A()->GetWebPort(), 8080);
    EXPECT_EQ(A()->GetWebUrl(), u"http://10.0.0.1:8080/");
    EXPECT_EQ(A()->GetAppInfo().raw[0], 0xAB);
    EXPECT_EQ(A()->GetAppInfo().raw[323], 0xCD);

    // Two bytes for U+4EAC and three for ".cn", with no terminator copied; the zeros of the fresh
    // record end the text. An address in this field replaces both login addresses.
    std::memcpy(info.raw + 8, "\xBE\xA9.cn", 5);
    info.SetHttps(1);
    A()->SetAppInfo(info);
    EXPECT_EQ(A()->GetDirSvrIP(0), u"\u4EAC.cn");
    EXPECT_EQ(A()->GetDirSvrIP(1), u"\u4EAC.cn");
    EXPECT_EQ(A()->GetWebHttps(), 1);
    EXPECT_EQ(A()->GetWebUrl(), u"https://\u4EAC.cn:8080/");
    // The byte is signed, so 0x80 reads as -128.
    info.raw[_tagGPSAppInfo::kHttps] = 0x80;
    A()->SetAppInfo(info);
    EXPECT_EQ(A()->GetWebHttps(), -128);

    // A full address field stops at byte 295, before the level bytes.
    std::memset(info.raw + 8, 'a', 288);
    // 288 bytes from offset 8 fill the field up to 295 without a terminator. The level bytes are
    // made non-zero, so reading too far would lengthen the address.
    info.SetVersionLevel(1);
    info.SetFeatureLevel(0x62);
    // Back to http, the URL is 7 + 288 + 6 = 301 characters, long enough to be cut below.
    info.SetHttps(0);
    A()->SetAppInfo(info);
    EXPECT_EQ(A()->GetDirSvrIP(1), CString(std::u16string(288, u'a')));

    WCHAR buf[300];
    std::fill(std::begin(buf), std::end(buf), WCHAR(u'#'));
    // The buffer receives 259 characters and a terminator at index 259, so index 260 keeps its
    // filler.
    A()->GetWebUrl(buf);
    const std::u16string full = A()->GetWebUrl().Str();
    ASSERT_GT(full.size(), 259u);
    EXPECT_EQ(std::u16string(buf), full.substr(0, 259));
    EXPECT_EQ(buf[260], u'#') << "nothing past the 260 characters";
}

TEST_F(ServerInfo, DeploymentMappingAndTestAddresses) {
    WriteFile("Deploy.ini",
              "[IP_MAPPING]\nCOUNT=2\nDISPLAY0=zeta\nREAL0=10.1.1.1\nDISPLAY1=alpha\nREAL1=10.2.2.2\n"
              "[TEST_ALIAS]\nCOUNT=1\nNAME0=devbox\nSERVER0=10.9.9.9\n"
              "[TEST_NET]\nPREFIX=192.168.5.\n");
    Reload();
    CComboBox box;
    // An old entry shows that the box is emptied even when there is nothing to fill in.
    box.AddString(u"stale");
    // Without editions 3 and sub-edition 0 there is no mapping.
    A()->FillCombobox(box);
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(A()->TrueIP2False(u"10.1.1.1"), u"10.1.1.1");
    EXPECT_EQ(A()->FalseIP2TrueIP(u"zeta"), u"zeta");

    // A bare number gets the prefix, but 1, 255 and 0100 stay as typed. Aliases are matched by
    // exact case here, so DEVBOX is not replaced.
    struct Case {
        const char16_t* in;
        const char16_t* real;
    } cases[] = {
        {u"7", u"192.168.5.7"}, {u"1", u"1"},           {u"255", u"255"},        {u"0100", u"0100"},
        {u"devbox", u"10.9.9.9"}, {u"DEVBOX", u"DEVBOX"}, {u"zeta", u"10.1.1.1"},
    };
    // No Reload follows, so the editions are looked at when an address is asked for, not when the
    // file is read.
    V()->SetVersionValue(1 << 3);
    V()->SetSubVersionValue(1);
    for (const auto& tc : cases) EXPECT_EQ(A()->FalseIP2TrueIP(tc.in), tc.real) << U8(tc.in);
    EXPECT_EQ(A()->TrueIP2False(u"10.2.2.2"), u"alpha");
    A()->FillCombobox(box);
    ASSERT_EQ(box.GetCount(), 2);
    CString t;
    // The file lists zeta first; the box shows the names in sorted order.
    box.GetLBText(0, t);
    EXPECT_EQ(t, u"alpha");
    box.GetLBText(1, t);
    EXPECT_EQ(t, u"zeta");

    // IsTestIP: settled by the first non-empty display address.
    struct TestCase {
        const char16_t* display;
        int test;
    } tests[] = {{u"7", 1}, {u"1", 1}, {u"255", 0}, {u"0100", 0}, {u"devbox", 1}, {u"DevBox", 1}, {u"zeta", 0}};
    for (const auto& tc : tests) {
        // Drops the answer kept from the row before, together with its display address.
        A()->TestReload(W(app).GetString());
        EXPECT_EQ(A()->IsTestIP(), 0) << "nothing while the display address is empty";
        A()->SetLoginInfo(u"c", 1, u"", u"u", u"", tc.display);
        EXPECT_EQ(A()->IsTestIP(), tc.test) << U8(tc.display);
        // The second login uses an address that would give the opposite answer if it were judged
        // afresh.
        A()->SetLoginInfo(u"c", 1, u"", u"u", u"", tc.test ? u"255" : u"7");
        EXPECT_EQ(A()->IsTestIP(), tc.test) << "kept after " << U8(tc.display);
    }
}

}  // namespace
