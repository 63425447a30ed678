/*
 * Keeps the current login and the application information sent by the server, and works out
 * addresses, web links and feature answers from them. SetLoginInfo and SetAppInfo store the two,
 * and the getters return copies, so no caller holds a reference into guarded state. The deployment
 * lists are read from Deploy.ini at construction, while the display-to-real mapping is filled from
 * them later, by the address methods that need it. One non-recursive mutex guards everything
 * except the atomic test-server answer, so a method that calls another locking method must not
 * hold the lock at that moment.
 */
#include "Client/brenlow/config/MgrAppInfo.h"

#include <cstring>

#include "Client/brenlow/config/SvrVer.h"
#include "base/PathHelpers.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "platform/ui.h"

namespace {

// Counts the closing zero, so a link has room for 259 characters.
constexpr int kWebUrlChars = 260;

// The leading decimal number of a text (blanks, a sign, digits); 0 without
// one. Large values only need to fall outside 1-254.
int LeadingNumber(const CString& text) {
    const WCHAR* p = text.GetString();
    while (*p == u' ' || *p == u'\t') ++p;
    bool negative = false;
    if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
    long v = 0;
    // Stops at the first non-digit, so "12ab" gives 12. Once v reaches 100000 further digits are
    // dropped, which keeps it at 999999 or less and rules out overflow.
    for (; *p >= u'0' && *p <= u'9'; ++p)
        if (v < 100000) v = v * 10 + (*p - u'0');
    return static_cast<int>(negative ? -v : v);
}

// A missing key gives an empty text, and a value longer than 259 characters is cut to fit the
// buffer.
CString ReadText(const CString& file, const WCHAR* section, const CString& key) {
    WCHAR buf[260] = {};
    GetPrivateProfileStringW(section, key, u"", buf, 260, file);
    return CString(buf);
}

// Reads numbered entries such as DISPLAY0 with REAL0 up to COUNT - 1. A gap in the numbering is
// skipped without ending the list; an empty second value is kept, so users of the pairs must check
// for it.
std::vector<std::pair<CString, CString>> ReadPairs(const CString& file, const WCHAR* section, const WCHAR* first,
                                                   const WCHAR* second) {
    std::vector<std::pair<CString, CString>> out;
    const int count = static_cast<int>(GetPrivateProfileIntW(section, u"COUNT", 0, file));
    // A missing or negative COUNT reads nothing, and the cap bounds the work when the file gives a
    // huge one.
    for (int i = 0; i < count && i < 4096; ++i) {
        CString a, b;
        a.Format(u"%s%d", first, i);
        b.Format(u"%s%d", second, i);
        CString key = ReadText(file, section, a);
        if (key.IsEmpty()) continue;
        out.emplace_back(key, ReadText(file, section, b));
    }
    return out;
}

}  // namespace

CMgrAppInfo::CMgrAppInfo() { Load(nullptr); }

// The file name is appended directly, so the folder must end in a separator. All reading goes into
// a local Deployment first; the lock is held just for the move, and readers see either the old
// lists or the new ones.
void CMgrAppInfo::Load(const WCHAR* appFolder) {
    CString file = appFolder ? appFolder : GetAppInstallPath();
    file += u"Deploy.ini";
    Deployment d;
    d.mapping = ReadPairs(file, u"IP_MAPPING", u"DISPLAY", u"REAL");
    d.aliases = ReadPairs(file, u"TEST_ALIAS", u"NAME", u"SERVER");
    d.testNetPrefix = ReadText(file, u"TEST_NET", CString(u"PREFIX"));
    std::lock_guard<std::mutex> g(m_lock);
    m_deploy = std::move(d);
}

void CMgrAppInfo::TestReload(const WCHAR* appFolder) {
    {
        // The inner scope releases the lock before Load takes it again; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> g(m_lock);
        m_connectAddress.Empty();
        m_displayAddress.Empty();
        m_port = 0;
        m_company.Empty();
        m_user.Empty();
        m_password.Empty();
        std::memset(&m_appInfo, 0, sizeof m_appInfo);
        m_mapping.clear();
        m_admin = 0;
    }
    m_testIP.store(-1);
    Load(appFolder);
}

void CMgrAppInfo::SetLoginInfo(const WCHAR* connectAddress, uint16_t port, const WCHAR* company, const WCHAR* user,
                               const WCHAR* password, const WCHAR* displayAddress) {
    std::lock_guard<std::mutex> g(m_lock);
    m_connectAddress = connectAddress;
    m_port = port;
    m_company = company;
    m_user = user;
    m_password = password;
    m_displayAddress = displayAddress;
    // The comparison ignores case, so "keeper" counts too. The flag is settled here, at login, and
    // IsAdmin merely returns it.
    m_admin = m_user.CompareNoCase(u"Keeper") == 0 ? 1 : 0;
}

// An address reported in the application information wins over both login addresses, whatever
// connect says. Without one, nonzero connect picks the address used to connect and zero the one
// shown to the user.
CString CMgrAppInfo::GetDirSvrIP(int connect) {
    std::lock_guard<std::mutex> g(m_lock);
    const std::string_view reported = m_appInfo.ServerAddress();
    if (!reported.empty()) return CString(AnsiToUtf16(reported));
    return connect ? m_connectAddress : m_displayAddress;
}

uint16_t CMgrAppInfo::GetDirSvrPort() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_port;
}

CString CMgrAppInfo::GetLoginCmp() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_company;
}

CString CMgrAppInfo::GetLoginUsr() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_user;
}

CString CMgrAppInfo::GetLoginPwd() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_password;
}

void CMgrAppInfo::SetAppInfo(const _tagGPSAppInfo& info) {
    std::lock_guard<std::mutex> g(m_lock);
    m_appInfo = info;
}

_tagGPSAppInfo CMgrAppInfo::GetAppInfo() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_appInfo;
}

int CMgrAppInfo::GetWebPort() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_appInfo.WebPort();
}

int CMgrAppInfo::GetWebHttps() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_appInfo.Https();
}

// Each of the three getters takes the lock for itself, so this must be called without holding it.
CString CMgrAppInfo::GetWebUrl() {
    const int https = GetWebHttps();
    const CString host = GetDirSvrIP(1);
    CString url;
    url.Format(https ? u"https://%s:%d/" : u"http://%s:%d/", host.GetString(), GetWebPort());
    return url;
}

void CMgrAppInfo::GetWebUrl(WCHAR* buffer) {
    if (!buffer) return;
    const CString url = GetWebUrl();
    // Leaves one place for the zero: a link of 300 characters is cut to 259, and buffer[259] ends
    // it.
    const int n = url.GetLength() < kWebUrlChars ? url.GetLength() : kWebUrlChars - 1;
    std::memcpy(buffer, url.GetString(), static_cast<size_t>(n) * sizeof(WCHAR));
    buffer[n] = 0;
}

int CMgrAppInfo::IsAdmin() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_admin;
}

int8_t CMgrAppInfo::VersionLevel() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_appInfo.VersionLevel();
}

int8_t CMgrAppInfo::FeatureLevel() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_appInfo.FeatureLevel();
}

// Feature levels are cumulative: level 7 satisfies the checks for 1, 2, 3, 5, 6 and 7 but not the
// one for 8. Level 4 has no check of its own and answers like 3. A negative level fails them all.
int CMgrAppInfo::FeatureAtLeast(int level) { return FeatureLevel() >= level ? 1 : 0; }

// Level 0 is old and 1 or more is UTF; a negative level answers 0 to both this and
// IsVersionOldUtf.
int CMgrAppInfo::IsVersionOld() { return VersionLevel() == 0 ? 1 : 0; }
int CMgrAppInfo::IsVersionOldUtf() { return VersionLevel() >= 1 ? 1 : 0; }
int CMgrAppInfo::IsVersionExOld() { return FeatureLevel() == 0 ? 1 : 0; }
int CMgrAppInfo::IsVersionExTTS1024() { return FeatureAtLeast(1); }
int CMgrAppInfo::IsVersionExServerLoadMap() { return FeatureAtLeast(2); }
int CMgrAppInfo::IsVersionExMapLableUtf8() { return FeatureAtLeast(3); }
int CMgrAppInfo::IsVersionExTTSUtf8() { return FeatureAtLeast(5); }
int CMgrAppInfo::IsVersionExTrans2048() { return FeatureAtLeast(6); }
int CMgrAppInfo::IsVersionExMutliPlayback() { return FeatureAtLeast(7); }
int CMgrAppInfo::IsVersionExOtherParam() { return FeatureAtLeast(8); }
int CMgrAppInfo::IsVersionExMarkerStr() { return FeatureAtLeast(9); }
int CMgrAppInfo::IsVersionEx808Upgrade() { return FeatureAtLeast(10); }
int CMgrAppInfo::IsVersionExVehicleDownStr() { return FeatureAtLeast(11); }
int CMgrAppInfo::IsVersionExAlarmStr() { return FeatureAtLeast(12); }
int CMgrAppInfo::IsVersionExDriverNew() { return FeatureAtLeast(13); }

// Fills the mapping once; later calls return at the emptiness test. When a display text is listed
// twice, emplace keeps the first entry. The edition is asked before the lock is taken.
void CMgrAppInfo::InitIPMapping() {
    if (!CVersionsMgr::GetInstance()->IsVersions(3, 0)) return;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_mapping.empty()) return;
    for (const auto& pair : m_deploy.mapping) m_mapping.emplace(pair.first, pair.second);
}

// The test-network address for a short number text in [lowest, 254]; empty
// when the text is no such number or no test network is configured.
CString CMgrAppInfo::TestNetAddress(const WCHAR* text, int lowest) {
    const CString t(text);
    // The length test comes before parsing, so a full address that merely starts with a small
    // number is not taken for a short one.
    if (t.GetLength() > 3) return CString();
    const int n = LeadingNumber(t);
    if (n < lowest || n > 254) return CString();
    std::lock_guard<std::mutex> g(m_lock);
    if (m_deploy.testNetPrefix.IsEmpty()) return CString();
    // The number follows the prefix directly, so the prefix must bring its own last dot. "012" is
    // appended as 12, because the parsed number is used and not the text.
    CString address = m_deploy.testNetPrefix;
    address.AppendFormat(u"%d", n);
    return address;
}

// Tries the mapping, then the aliases, then the test network, and otherwise returns the text
// unchanged. An entry whose target is empty counts as no match and lets the next step decide.
CString CMgrAppInfo::FalseIP2TrueIP(const WCHAR* text) {
    InitIPMapping();
    const CString t(text);
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_mapping.find(t);
        if (it != m_mapping.end() && !it->second.IsEmpty()) return it->second;
        for (const auto& alias : m_deploy.aliases)
            if (alias.first == t && !alias.second.IsEmpty()) return alias.second;
    }
    // Runs after the scope above has released the lock, since TestNetAddress takes it too. With
    // the lowest number 2, "1" stays as typed.
    CString net = TestNetAddress(t, 2);
    return net.IsEmpty() ? t : net;
}

CString CMgrAppInfo::TrueIP2False(const WCHAR* text) {
    InitIPMapping();
    const CString t(text);
    std::lock_guard<std::mutex> g(m_lock);
    // The map is keyed by display text, so the reverse lookup scans it. If several display texts
    // share a real address, the first in key order is returned. Aliases and test-network numbers
    // are not turned back.
    for (const auto& kv : m_mapping)
        if (kv.second == t) return kv.first;
    return t;
}

void CMgrAppInfo::FillCombobox(CComboBox& box) {
    InitIPMapping();
    box.ResetContent();
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& kv : m_mapping) box.AddString(kv.first);
}

// Once settled, the answer is served from the atomic without locking and stays until TestReload.
int CMgrAppInfo::IsTestIP() {
    const int known = m_testIP.load(std::memory_order_acquire);
    if (known >= 0) return known;
    CString display;
    bool alias = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        display = m_displayAddress;
        // Returns without storing, so a question asked before login does not fix the answer at 0.
        if (display.IsEmpty()) return 0;
        for (const auto& a : m_deploy.aliases)
            if (display.CompareNoCase(a.first) == 0) alias = true;
    }
    int answer = alias ? 1 : 0;
    if (!answer && display.GetLength() <= 3) {
        const int n = LeadingNumber(display);
        // Numbers count from 1 here, while FalseIP2TrueIP converts them from 2.
        answer = n >= 1 && n <= 254 ? 1 : 0;
    }
    int expected = -1;
    // If another thread settled the answer first, the exchange fails and loads that value into
    // expected, so both threads return the same result.
    if (!m_testIP.compare_exchange_strong(expected, answer, std::memory_order_acq_rel)) return expected;
    return answer;
}
