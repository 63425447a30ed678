// Web page addresses: template expansion, the page getters, and hostile
// values from the server, the device and the user, which must never add,
// break or expand a query parameter. The session comes from a login to the
// simulated directory server on 127.0.0.1; the address from the map
// library stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/text/WebUrlMgr.h"
#include "model_support/TestRegistryFleet.h"
#include "model_support/TestOverrides.h"
#include "ornmere/ornmere_test.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "support/TempDir.h"
#include "support/LoginMessages.h"
#include "support/U16Printers.h"
#include "tools/sim/SimDirLogin.h"

namespace {

// Expands web page templates and compares the resulting addresses. WebUrls prepares settings,
// server address, user and a one-vehicle registry but never logs in, so its session values are
// empty and whole strings can be compared. HostileWebUrls runs that setup first, then logs in to
// the simulated server for an awkward session and primes the geocoder with an awkward address. Its
// addresses go through Parse, which splits and decodes the query independently of the code under
// test. Settings, login info, registry and map answers are shared process state, so both fixtures
// reset what they can on the way out.
std::string U8(const CString& s) { return Utf16ToUtf8(s.Str()); }
// In calls such as W(x).GetString() the pointer refers to a temporary that lives only until the
// end of the full expression, so it must not be stored.
CString W(const std::string& s) { return CString(Utf8ToUtf16(s)); }

// The host comes from SetLoginInfo and the port from Server(0, 8088), both in the fixture's SetUp.
constexpr char kHead[] = "http://10.1.2.3:8088";

// --- the test's own reading of a URL ----------------------------------------

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Callers test for a negative result, since 0 is a valid digit.
    return -1;
}

// Percent-decoding of one query value; false on a malformed escape.
bool Decode(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '+') {
            out += ' ';
        } else if (in[i] == '%') {
            // The length test must come first, because it keeps the two index reads in range. For
            // %4 at the end of a value, i + 2 equals the size and the escape is rejected.
            if (i + 2 >= in.size() + 0 || Hex(in[i + 1]) < 0 || Hex(in[i + 2]) < 0) return false;
            // Yields one byte, not one character: %E4%B8%AD takes three rounds to give a single
            // Chinese character in UTF-8.
            out += static_cast<char>(Hex(in[i + 1]) * 16 + Hex(in[i + 2]));
            // Skips the two digits; the loop's own step then moves past the last of them.
            i += 2;
        } else {
            out += in[i];
        }
    }
    return true;
}

// The query is an ordered list and not a map, so a repeated, added or moved parameter is visible
// in a comparison. Only values are decoded; names stay as they were sent.
struct Url {
    bool ok = false;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded values
};

// Each early return leaves ok false, so a caller must check it before trusting path or query.
Url Parse(const std::string& url) {
    Url u;
    // A raw # starts a fragment and would cut the query short in a browser, so one anywhere counts
    // as a failure.
    if (url.find('#') != std::string::npos) return u;
    const size_t q = url.find('?');
    // Without a question mark q is npos, and substr then yields the whole address.
    u.path = url.substr(0, q);
    if (q != std::string::npos) {
        const std::string rest = url.substr(q + 1);
        size_t from = 0;
        // The bound is inclusive so that a trailing & still produces one more, empty pair. For
        // a=1& the second round starts at 4, the length, finds no equals sign and fails.
        while (from <= rest.size()) {
            size_t amp = rest.find('&', from);
            if (amp == std::string::npos) amp = rest.size();
            const std::string pair = rest.substr(from, amp - from);
            const size_t eq = pair.find('=');
            std::string value;
            // Splits at the first equals sign only. A second raw one stays in the value and is
            // left for the comparison with the expected value.
            if (eq == std::string::npos || !Decode(pair.substr(eq + 1), value)) return u;
            u.query.emplace_back(pair.substr(0, eq), value);
            // After the last pair amp is the length, so from becomes one more than that and ends
            // the loop.
            from = amp + 1;
        }
    }
    u.ok = true;
    return u;
}

// --- fixture ----------------------------------------------------------------

class WebUrls : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash matters: Map and the menu ini name are appended directly.
        install = tmp.path() + "/install/";
        ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((install + "Map").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((tmp.path() + "/data").c_str(), nullptr));
        CConfigPlenvoINI* reg = CConfigPlenvoINI::GetInstance();
        // The folders are named before Init, and both lie below the temporary directory.
        reg->CheckKestroClientIni(W(tmp.path() + "/data").GetString(), W(install).GetString());
        reg->Init();
        // With 510 at 4 and 511 mapped to 1, an expected address shows which one was read. The
        // front page's toMap carries 510, while [TOMAP] carries the mapped 511.
        Set(510, 4);
        Set(511, 0);
        Set(1113, 0);
        Server(0, 8088);
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"10.1.2.3", 6605, u"co", u"admin", u"pw", u"demo");
    }
    void TearDown() override {
        // Registry, app info and login info belong to singletons that outlive the fixture, so each
        // is put back to empty.
        HandOver({}, {});
        _tagGPSAppInfo none;
        std::memset(&none, 0, sizeof none);
        CMgrAppInfo::GetInstance()->SetAppInfo(none);
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"", 0, u"", u"", u"", u"");
    }
    static void Set(int id, int v) { ASSERT_EQ(CConfigPlenvoINI::GetInstance()->UpdateIniInt(id, v), 1) << id; }
    // Zeroes the whole record first, so each call replaces all server data. The port is always
    // written into the address, even 443 with https.
    static void Server(int https, int port) {
        _tagGPSAppInfo info;
        std::memset(&info, 0, sizeof info);
        info.SetWebPort(port);
        info.SetHttps(static_cast<int8_t>(https));
        CMgrAppInfo::GetInstance()->SetAppInfo(info);
    }
    // The registry holds one vehicle (id 9, IDNO "V&1") with one device (id
    // 77); the registry's device is returned.
    static CDevBase* Fleet(const char* devIdno, const char16_t* name, int ext = 0, int online = 0,
                           int capability = 0) {
        DevSpec d{devIdno};
        d.id = 77;
        d.online = online;
        d.capability = capability;
        d.protocol = 6;
        HandOver({VehicleSpec{9, "V&1", 0, {d}, name}}, {});
        CVehicleFunc vehicle = CVehicleBaseMgr::GetInstance()->FindVehicleFromDev(devIdno);
        CDevFunc dev = vehicle.GetDevice(devIdno);
        // These two are set on the registry's own device, after the hand-over, because that is the
        // object the page getters are given.
        dev.SetExtendedProtocol(ext);
        dev.SetFactoryType(5);
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(dev.GetData(), nullptr);
        return dev.GetData();
    }
    static std::unique_ptr<_GPSVehicleAlarm> Alarm(const char* devIdno) {
        std::unique_ptr<_GPSVehicleAlarm> a(new _GPSVehicleAlarm);
        // Zeroed before the setters run, so fields a test does not fill read as 0 or empty.
        std::memset(a.get(), 0, sizeof *a);
        a->SetDevIDNO(devIdno);
        a->Alarm.SetAlarmType(113);
        a->Alarm.SetInfo(12);
        // Gives the parameters 10, 11, 12 and 13, so a number in an address tells its index:
        // driverId=13 is parameter 3.
        for (int i = 0; i < 4; ++i) a->Alarm.SetParam(i, 10 + i);
        a->Alarm.SetSecondCode(601);
        // The two times and the two type codes, 113 and 601, differ, so each address reveals which
        // of the pair a page uses.
        a->Alarm.AlarmTime.Set(2024, 2, 3, 4, 5, 6);
        a->Alarm.SecondTime.Set(2024, 1, 2, 3, 4, 5);
        // 0x3FFF is 16383, the number expected unscaled in the speed parameter.
        a->Alarm.Gps.SetSpeed(0x3FFF);
        a->Alarm.AreaFlag = 0xFF;
        return a;
    }

    TempDir tmp;
    std::string install;
    CWebUrlMgr urls;
};

TEST_F(WebUrls, Expansion) {
    // Placeholder names match in any case, and unknown ones stay as written, as do device ones
    // when no device is given. An opening bracket with no partner is dropped with the text after
    // it, up to the next opening bracket or the end: [x[IP] gives just the address. Inserted
    // values are escaped, so V&1 becomes V%261, while %s in a template passes through untouched.
    CDevBase* dev = Fleet("D 1", u"Car 中");
    const struct {
        const char* tmpl;
        bool withDevice;
        std::string expect;
    } cases[] = {
        {"[http_head]/x", false, std::string(kHead) + "/x"},
        {"[HTTP]|[ip]|[Port]|[LANG]|[MAPTYPE]", false, "http|10.1.2.3|8088|en|4"},
        {"a]b", false, "a]b"},
        {"a[]b", false, "a[]b"},
        {"a[abc", false, "a"},
        {"[x[IP]", false, "10.1.2.3"},
        {"[x[y]z", false, "[y]z"},
        {"[DEVIDNO]&[VehiName]&[PROTOCOL]", false, "[DEVIDNO]&[VehiName]&[PROTOCOL]"},
        {"[NoSuch]/[NOSUCH]", true, "[NoSuch]/[NOSUCH]"},
        {"[session]", false, ""},
        {"[PROTOCOL],[FACTORYTYPE],[DEVIDNO],[VEHINAME],[VEHIIDNO],[VEHIID]", true,
         "6,5,D+1,Car+%E4%B8%AD,V%261,9"},
        {"%s%d[IP]%", false, "%s%d10.1.2.3%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(urls.FormatWebUrl(W(c.tmpl), c.withDevice ? dev : nullptr)), c.expect) << c.tmpl;

    // A device of no vehicle: its own values, an empty vehicle IDNO and id 0.
    CDevBase* loose = MakeDevice(DevSpec{"L1"});
    EXPECT_EQ(U8(urls.FormatWebUrl(u"[DEVIDNO]|[VEHIIDNO]|[VEHIID]|[VEHINAME]", loose)), "L1||0|");
    // This device was never handed to the registry, so the test has to delete it itself.
    CFactory::GetInstance()->DeleteDeviceObject(loose);

    // Settings 0, 12 and 13 have codes 1, 3 and 9, while 3 and 9 both end at 2.
    for (const auto& c : {std::pair<int, int>{0, 1}, {3, 2}, {9, 2}, {12, 3}, {13, 9}}) {
        Set(511, c.first);
        EXPECT_EQ(U8(urls.FormatWebUrl(u"[TOMAP]", nullptr)), std::to_string(c.second)) << c.first;
    }
    // The same mapping called directly: 2 shares code 1 with 0, and even a negative setting ends
    // at 2.
    for (const auto& c : {std::pair<int, int>{0, 1}, {2, 1}, {5, 2}, {12, 3}, {13, 9}, {-1, 2}})
        EXPECT_EQ(weburl::WebMapCode(c.first), c.second) << c.first;
    EXPECT_EQ(&CWebUrlMgr::m_Instance, CWebUrlMgr::GetInstance());
    // The singleton and a separately built manager must agree, as both read the same shared
    // settings and login info.
    EXPECT_EQ(CWebUrlMgr::GetInstance()->FormatWebUrl(u"[IP]", nullptr), urls.FormatWebUrl(u"[IP]", nullptr));
}

TEST_F(WebUrls, FixedPages) {
    CDevBase* dev = Fleet("D1", u"Car");
    const std::string h = kHead;
    const std::string p = h + "/prandel/";
    // Must stand above the table, because the getters run while the array is being initialised and
    // the front page depends on this server setting.
    ScopedServer v7(2, 0);
    const struct {
        const char* what;
        CString url;
        std::string expect;
    } cases[] = {
        {"log", urls.GetWebLogUrl(), h + "/log.html"},
        {"front page V7", urls.GetWebInfoManager(0), p + "index.html?userSession=&lang=en&toMap=4"},
        {"front page V7, ctype", urls.GetWebInfoManager(1), p + "index.html?userSession=&lang=en&toMap=4&ctype=1"},
        {"staff", urls.GetPIRKELOtherInfo(42), p + "pirkelManagement/VehicleStaffInfo.html?vehiId=42"},
        {"setting", urls.GetSetting(dev), p + "deviceSetting/5/setting.html?lang=en&DevIDNO=D1&jsession="},
        {"setting without device", urls.GetSetting(nullptr),
         p + "deviceSetting/[FACTORYTYPE]/setting.html?lang=en&DevIDNO=[DEVIDNO]&jsession="},
        {"alarm files", urls.GetSBAlarmFileMgr(), p + "ServerManagement/alarmAttachment.html?userSession=&lang=en"},
        {"weight", urls.GetWeightSenSetUrl(dev), p + "deviceSetting/weight/setting.html?jsession=&DevIDNO=D1&lang=en"},
        {"safety board", urls.GetSafetyBoard(),
         p + "SafeDashboardManagement/SafeDashboard2.html?userSession=&ctype=0&lang=en"},
        {"cloud screen", urls.GetSmartCloudScreen(), p + "zh-screen/zh-screen.html?userSession=&ctype=1&lang=en"},
        {"identity database", urls.GetDriverIdentitySetting(dev),
         p + "deviceSetting/driver/identityDatabase.html?jsession=&devIdno=D1&lang=en"},
        {"OBD", urls.GetOBDUrl(dev), p + "deviceSetting/obdRTInfo/obdrtInfo.html?devIdno=D1&jsession=&lang=en"},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(c.url), c.expect) << c.what;

    // From here the front page is login.html, without language or map parameters.
    ScopedServer older(1, 0);
    EXPECT_EQ(U8(urls.GetWebInfoManager(0)), h + "/login.html?userSession=");
    EXPECT_EQ(U8(urls.GetWebInfoManager(1)), h + "/login.html?userSession=&ctype=1");
    // Any nonzero argument tried here gives ctype=1, a negative one included; the number itself is
    // not passed on.
    EXPECT_EQ(U8(urls.GetWebInfoManager(-3)), h + "/login.html?userSession=&ctype=1");
}

TEST_F(WebUrls, ActiveSafetyDevicePages) {
    const std::string info = std::string(kHead) + "/prandel/deviceSetting/subiao/deviceInfo_shubiao.html"
                                                  "?jsession=&lang=en&DevIDNO=";
    const std::string conf = std::string(kHead) + "/prandel/deviceSetting/subiao/setting.html?jsession=&lang=en&DevIDNO=";
    const std::string national =
        std::string(kHead) + "/prandel/deviceSetting/subiao/setting_guobiao.html?jsession=&lang=en&DevIDNO=D1";
    // Extended protocol 2 adds extra=1 and 3 adds extra=2, while 0 and 1 add nothing. Setting 1113
    // adds showDms=1 to the parameter page only. With protocol 3 that page is the national one,
    // which carries none of these parameters.
    const struct {
        int ext;  // -1: no device
        int dsm;
        std::string query, conf;
    } cases[] = {
        {2, 0, info + "D1&extra=1&ExtendedProtocol=2", conf + "D1&extra=1&ExtendedProtocol=2"},
        {2, 1, info + "D1&extra=1&ExtendedProtocol=2", conf + "D1&extra=1&showDms=1&ExtendedProtocol=2"},
        {3, 1, info + "D1&extra=2&ExtendedProtocol=3", national},
        {1, 0, info + "D1&ExtendedProtocol=1", conf + "D1&ExtendedProtocol=1"},
        {0, 1, info + "D1&ExtendedProtocol=0", conf + "D1&showDms=1&ExtendedProtocol=0"},
        {-1, 0, info + "[DEVIDNO]&ExtendedProtocol=0", conf + "[DEVIDNO]&ExtendedProtocol=0"},
    };
    for (const auto& c : cases) {
        // A null device keeps the [DEVIDNO] placeholder and counts as protocol 0.
        CDevBase* dev = c.ext >= 0 ? Fleet("D1", u"Car", c.ext) : nullptr;
        Set(1113, c.dsm);
        EXPECT_EQ(U8(urls.GetSBQueryDevInfo(dev)), c.query) << c.ext;
        EXPECT_EQ(U8(urls.GetSBParamerConf(dev)), c.conf) << c.ext << "/" << c.dsm;
        // Empties the registry so that each round builds its own device, and the last, device-less
        // round finds none.
        HandOver({}, {});
    }
}

TEST_F(WebUrls, AlarmPages) {
    const std::string p = std::string(kHead) + "/prandel/";
    const struct {
        const char* what;
        int online, capability;
        bool emptySecondTime;
        std::string intervention;
    } cases[] = {
        {"status 0", 0, 0, false, "2024-01-02+03%3A04%3A05&alarmType=601&devIdno=D1&vehiIdno=Car&lang=en&toMap=1&status=0"},
        {"online: 1", 1, 0, false, "2024-01-02+03%3A04%3A05&alarmType=601&devIdno=D1&vehiIdno=Car&lang=en&toMap=1&status=1"},
        {"ability: 2", 0, 1 << 3, false,
         "2024-01-02+03%3A04%3A05&alarmType=601&devIdno=D1&vehiIdno=Car&lang=en&toMap=1&status=2"},
        {"both: 3, no second time", 1, 1 << 3, true,
         "2024-02-03+04%3A05%3A06&alarmType=601&devIdno=D1&vehiIdno=Car&lang=en&toMap=1&status=3"},
    };
    // The status is a sum: 1 for an online device plus 2 when capability bit 3 is set, so both
    // together give 3.
    for (const auto& c : cases) {
        Fleet("D1", u"Car", 0, c.online, c.capability);
        auto a = Alarm("D1");
        a->Alarm.SetGuid("g1");
        a->Alarm.SetText1("t1");
        // A second time of zero counts as absent, and beginTime then falls back to the alarm time,
        // 2024-02-03.
        if (c.emptySecondTime) a->Alarm.SecondTime.SetWord(0);
        EXPECT_EQ(U8(urls.GetAlarmIntervention(a.get())),
                  p + "EvidenceManagement/indexHandle.html?guid=t1&beginTime=" + c.intervention +
                      "&speed=16383&jsession=")
            << c.what;
    }

    // No vehicle for the alarm's device: the device placeholders stay.
    auto a = Alarm("NONE");
    // The two texts differ because the pages disagree on what guid means: intervention and
    // evidence send text 1 under that name, the download sends the real GUID.
    a->Alarm.SetGuid("g1");
    a->Alarm.SetText1("t1");
    // The literal holds one backslash, which the driver page sends escaped as %5C.
    a->Alarm.SetText2("d\\e.jpg");
    EXPECT_EQ(U8(urls.GetAlarmIntervention(a.get())),
              p + "EvidenceManagement/indexHandle.html?guid=t1&beginTime=2024-01-02+03%3A04%3A05&alarmType=601"
                  "&devIdno=[DEVIDNO]&vehiIdno=[VEHINAME]&lang=en&toMap=1&status=0&speed=16383&jsession=");
    EXPECT_EQ(U8(urls.GetEvidenceCenter(a.get())),
              p + "EvidenceManagement/index.html?guid=t1&alarmType=601&armStartTime=2024-01-02+03%3A04%3A05"
                  "&lang=en&mapType=4");
    // Unlike the evidence page, this one takes the alarm's own type and time, 113 and 2024-02-03,
    // not the second pair.
    EXPECT_EQ(U8(urls.GetSBDownloadUrl(a.get())),
              p + "EvidenceManagement/StandardReportAlarmSuBiao_zipdownload.action?guid=g1"
                  "&begintime=2024-02-03+04%3A05%3A06&alarmType=113&toMap=1&language=en");
    // The device IDNO comes from the alarm itself here, so it is filled in although no vehicle is
    // known.
    EXPECT_EQ(U8(urls.GetDriverIdentification(a.get())),
              p + "EvidenceManagement/driver_identification.html?files=d%5Ce.jpg&alarmInfo=12"
                  "&armStartTime=2024-02-03+04%3A05%3A06&driverId=13&param1=10&param2=11&devIdno=NONE&jsession="
                  "&lang=en&status=-1&time=2024-01-02+03%3A04%3A05&user=admin&content=t1");
    // All five getters share one signature, so a single loop can check that a null alarm gives an
    // empty address.
    for (auto getter : {&CWebUrlMgr::GetAlarmIntervention, &CWebUrlMgr::GetEvidenceCenter,
                        &CWebUrlMgr::GetSBDownloadUrl, &CWebUrlMgr::GetDriverIdentification,
                        &CWebUrlMgr::GetFaceControl})
        EXPECT_EQ((urls.*getter)(nullptr), u"");
}

TEST_F(WebUrls, LogoAndResourceCatalog) {
    EXPECT_EQ(U8(urls.GetSvrLogoURL()), std::string(kHead) + "/product/kestrov6/install/logo.png");
    Server(1, 443);
    EXPECT_EQ(U8(urls.GetSvrLogoURL()), "https://10.1.2.3:443/product/kestrov6/install/logo.png");
    // The base address already ends in a slash, so the path is appended without one.
    EXPECT_EQ(urls.GetSvrLogoURL(), CMgrAppInfo::GetInstance()->GetWebUrl() + u"product/kestrov6/install/logo.png");

    const std::string menu = install + "customsetmenu.ini";
    // Menu number n is read from section MENUn, key Url, and then expanded like a built-in
    // template.
    ASSERT_TRUE(WritePrivateProfileStringW(u"MENU2", u"Url", u"[HTTP_HEAD]/res/[LANG]/list.html?s=[SESSION]&m=[TOMAP]",
                                           W(menu).GetString()));
    // An address without placeholders for the server is kept, and so is the unknown [NOPE]. Menu 4
    // has no section and gives an empty address.
    ASSERT_TRUE(WritePrivateProfileStringW(u"MENU3", u"Url", u"http://other/[NOPE]", W(menu).GetString()));
    EXPECT_EQ(U8(urls.GetResourceCatalog(2)), "https://10.1.2.3:443/res/en/list.html?s=&m=1");
    EXPECT_EQ(U8(urls.GetResourceCatalog(3)), "http://other/[NOPE]");
    EXPECT_EQ(U8(urls.GetResourceCatalog(4)), "");
}

// --- hostile values ---------------------------------------------------------

constexpr char kMd5[] = "0cc175b9c0f1b6a831c399e269772661";
// Sent raw, the & would split the parameter and the # would end the query. [LANG] is a real
// placeholder, so a second expansion over inserted values would turn it into en.
constexpr char kSession[] = "s&e=1 [LANG]#%";
// The same for the alarm texts: expanding it again would put the session into the guid.
constexpr char kGuid[] = "[SESSION]&x=1#";
constexpr char kIdno[] = "a b/c";
// The lone % at the end is a malformed escape if sent raw, which Decode rejects.
constexpr char kAddress[] = "Road [7] & Co=%";

// Adds a logged-in session and a known address to the base fixture, so the pages carry values full
// of URL syntax.
class HostileWebUrls : public WebUrls {
protected:
    void SetUp() override {
        // The base setup comes first, because the Set calls below need the configuration it
        // prepares.
        WebUrls::SetUp();
        ASSERT_TRUE(sim.ok());
        sim.AddAccount("co", "u1", kMd5);
        // The session has to be chosen before the login that hands it out.
        sim.SetNextSession(kSession);
        ASSERT_EQ(QUORLIN_Initialize(0), 0);
        // Registered ahead of the login, so that the message awaited below cannot be missed.
        QUORLIN_RegLoginMsg(&messages, &LoginMessages::Callback);
        ASSERT_EQ(QUORLIN_LoginDirSvrMD5("127.0.0.1", sim.port(), "co", "u1", kMd5, 0), 0);
        ASSERT_TRUE(messages.WaitFor(0)) << "login message 0";
        char session[64] = {};
        QUORLIN_GetSession(session, sizeof session);
        // Confirms that the awkward session arrives unchanged, so a later mismatch points at the
        // address building.
        ASSERT_STREQ(session, kSession);
        // Replaces the base fixture's login info with a user name that would add a parameter of
        // its own if sent raw.
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"10.1.2.3", 6605, u"co", u"u&admin=1", u"pw", u"demo");

        // The alarm position's address, known to the geocoder.
        Set(205, 1);
        Set(211, 0);
        MAP_TestReset();
        geo = CGPSAddreeParseManager::GetInstance();
        ASSERT_EQ(geo->Init(), 1);
        // Works on copies, as the position is converted before the answer is registered.
        // Coordinates are in millionths of a degree, so 2350000 stands for 2.35 before conversion.
        int x = kLng, y = kLat;
        CGpsConvert::GetInstance()->GPSConvert(0, x, y, -1);
        MAP_TestSetAnswer(x / 1000000.0, y / 1000000.0, 1, W(kAddress).GetString(), u"city");
        // The query uses the unconverted position, the same one the test later gives its alarm.
        // Waiting for idle ensures the answer has arrived before any page asks for the address.
        ASSERT_EQ(geo->AddGPSAddressParseEx(kLng, kLat, 0, 0), 1);
        ASSERT_EQ(MAP_TestWaitIdle(10000), 0);
    }
    void TearDown() override {
        // Still null if SetUp stopped before the geocoder was fetched.
        if (geo) geo->Free();
        MAP_TestReset();
        QUORLIN_LogoutDirSvr();
        // Drops the pointer to messages before that member is destroyed with the fixture.
        QUORLIN_RegLoginMsg(nullptr, nullptr);
        QUORLIN_UnInitialize();
        WebUrls::TearDown();
    }
    static constexpr int kLng = 2350000, kLat = 48850000;
    sim::DirLoginServer sim;
    LoginMessages messages;
    CGPSAddreeParseManager* geo = nullptr;
};

TEST_F(HostileWebUrls, ValuesNeverShapeTheQuery) {
    // The blank also ends the hex escape; a digit placed directly after A6 would be read as part
    // of it.
    const std::string name = "\xE8\xBD\xA6 1";  // a non-ASCII character and a blank
    // Extended protocol 2 leads to extra=1 below, and an online device without the capability bit
    // to status 1.
    CDevBase* dev = Fleet(kIdno, W(name).GetString(), 2, 1, 0);
    auto alarm = Alarm(kIdno);
    alarm->Alarm.SetGuid(kGuid);
    alarm->Alarm.SetText1(kGuid);
    alarm->Alarm.SetText2("dir\\f 1.jpg&y=2");
    // The position primed in SetUp; with another one the face control page would not find the
    // expected address.
    alarm->Alarm.Gps.SetLongitude(kLng);
    alarm->Alarm.Gps.SetLatitude(kLat);
    ScopedServer v7(2, 0);

    using Keys = std::vector<std::pair<std::string, std::string>>;
    // Expected values are in decoded form, so the blank and the colons appear as they are.
    const std::string at = "2024-02-03 04:05:06", second = "2024-01-02 03:04:05";
    const std::string p = std::string(kHead) + "/prandel/";
    // The files value differs by page: driver identification keeps the backslash, while face
    // control turns it into a forward slash.
    const struct {
        const char* what;
        CString url;
        std::string path;
        Keys keys;
    } cases[] = {
        {"front page", urls.GetWebInfoManager(1), p + "index.html",
         {{"userSession", kSession}, {"lang", "en"}, {"toMap", "4"}, {"ctype", "1"}}},
        {"setting", urls.GetSetting(dev), p + "deviceSetting/5/setting.html",
         {{"lang", "en"}, {"DevIDNO", kIdno}, {"jsession", kSession}}},
        {"query", urls.GetSBQueryDevInfo(dev), p + "deviceSetting/subiao/deviceInfo_shubiao.html",
         {{"jsession", kSession}, {"lang", "en"}, {"DevIDNO", kIdno}, {"extra", "1"}, {"ExtendedProtocol", "2"}}},
        {"parameters", urls.GetSBParamerConf(dev), p + "deviceSetting/subiao/setting.html",
         {{"jsession", kSession}, {"lang", "en"}, {"DevIDNO", kIdno}, {"extra", "1"}, {"ExtendedProtocol", "2"}}},
        {"alarm files", urls.GetSBAlarmFileMgr(), p + "ServerManagement/alarmAttachment.html",
         {{"userSession", kSession}, {"lang", "en"}}},
        {"weight", urls.GetWeightSenSetUrl(dev), p + "deviceSetting/weight/setting.html",
         {{"jsession", kSession}, {"DevIDNO", kIdno}, {"lang", "en"}}},
        {"safety board", urls.GetSafetyBoard(), p + "SafeDashboardManagement/SafeDashboard2.html",
         {{"userSession", kSession}, {"ctype", "0"}, {"lang", "en"}}},
        {"cloud screen", urls.GetSmartCloudScreen(), p + "zh-screen/zh-screen.html",
         {{"userSession", kSession}, {"ctype", "1"}, {"lang", "en"}}},
        {"identity database", urls.GetDriverIdentitySetting(dev), p + "deviceSetting/driver/identityDatabase.html",
         {{"jsession", kSession}, {"devIdno", kIdno}, {"lang", "en"}}},
        {"OBD", urls.GetOBDUrl(dev), p + "deviceSetting/obdRTInfo/obdrtInfo.html",
         {{"devIdno", kIdno}, {"jsession", kSession}, {"lang", "en"}}},
        {"driver identification", urls.GetDriverIdentification(alarm.get()),
         p + "EvidenceManagement/driver_identification.html",
         {{"files", "dir\\f 1.jpg&y=2"}, {"alarmInfo", "12"}, {"armStartTime", at}, {"driverId", "13"},
          {"param1", "10"}, {"param2", "11"}, {"devIdno", kIdno}, {"jsession", kSession}, {"lang", "en"},
          {"status", "-1"}, {"time", second}, {"user", "u&admin=1"}, {"content", kGuid}}},
        {"evidence", urls.GetEvidenceCenter(alarm.get()), p + "EvidenceManagement/index.html",
         {{"guid", kGuid}, {"alarmType", "601"}, {"armStartTime", second}, {"lang", "en"}, {"mapType", "4"}}},
        {"intervention", urls.GetAlarmIntervention(alarm.get()), p + "EvidenceManagement/indexHandle.html",
         {{"guid", kGuid}, {"beginTime", second}, {"alarmType", "601"}, {"devIdno", kIdno}, {"vehiIdno", name},
          {"lang", "en"}, {"toMap", "1"}, {"status", "1"}, {"speed", "16383"}, {"jsession", kSession}}},
        {"face control", urls.GetFaceControl(alarm.get()), p + "PoliceManagement/controlListPepole.html",
         {{"files", "dir/f 1.jpg&y=2"}, {"alarmInfo", "12"}, {"armStartTime", at}, {"peopleId", "12"},
          {"param1", "10"}, {"param2", "11"}, {"vehiId", "9"}, {"lang", "en"}, {"guid", kGuid},
          {"address", kAddress}, {"status", "-1"}, {"content", kGuid}}},
        {"download", urls.GetSBDownloadUrl(alarm.get()),
         p + "EvidenceManagement/StandardReportAlarmSuBiao_zipdownload.action",
         {{"guid", kGuid}, {"begintime", at}, {"alarmType", "113"}, {"toMap", "1"}, {"language", "en"}}},
    };
    for (const auto& c : cases) {
        const Url u = Parse(U8(c.url));
        // Stops at an address that cannot be parsed, since its path and query may be incomplete.
        ASSERT_TRUE(u.ok) << c.what << ": " << U8(c.url);
        EXPECT_EQ(u.path, c.path) << c.what;
        // Compares names, decoded values and order at once, so a value that split, vanished or was
        // expanded shows up as a difference.
        EXPECT_EQ(u.query, c.keys) << c.what << ": " << U8(c.url);
    }
}

}  // namespace
