/*
 * Answers which system name, LEFTRIGHT value and logo image the client uses. The name object
 * prefers the install folder's ini and falls back to the per-user one; the logo object tries image
 * files in order of preference. The objects keep paths and the last logo level but no ini values,
 * so each question goes back to the file. CheckKestroClientIni and CMgrLogo::Init have to run
 * first, since the per-user paths are empty until then.
 */
#include "Client/brenlow/config/MgrLogo.h"

#include <cstdint>

#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/PathManager.h"
#include "Client/brenlow/config/SeedFile.h"
#include "Client/brenlow/model/text/WebUrlMgr.h"
#include "platform/ini.h"

namespace {

constexpr DWORD kValueBuffer = 260;  // 259 characters and the terminator
const WCHAR kIniName[] = u"logo.ini";

// A missing key or an empty file name gives an empty text, and a value longer than 259 characters
// is cut to fit.
CString ReadText(const WCHAR* section, const WCHAR* key, const CString& file) {
    WCHAR buf[kValueBuffer] = {};
    if (file.IsEmpty()) return CString();
    GetPrivateProfileStringW(section, key, u"", buf, kValueBuffer, file.GetString());
    return CString(buf);
}

int ReadInt(const WCHAR* section, const WCHAR* key, const CString& file) {
    if (file.IsEmpty()) return 0;
    return static_cast<int>(GetPrivateProfileIntW(section, key, 0, file.GetString()));
}

void WriteInt(const WCHAR* section, const WCHAR* key, int value, const CString& file) {
    if (file.IsEmpty()) return;
    CString text;
    text.Format(u"%d", value);
    WritePrivateProfileStringW(section, key, text.GetString(), file.GetString());
}

bool Exists(const CString& path) {
    uint32_t length = 0;
    return IsFileEixt(path.GetString(), length) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CConfigSystemName

CConfigSystemName::CConfigSystemName() = default;
CConfigSystemName::~CConfigSystemName() = default;

CString CConfigSystemName::InstallIni() { return CMgrConfig::GetInstance()->GetAppPath() + kIniName; }

void CConfigSystemName::CheckKestroClientIni(const WCHAR* userFolder, const WCHAR* installFolder) {
    // The user folder comes without a trailing '/' and the install folder with one, hence the
    // separator here and none in the seed path.
    m_configPath = CString(userFolder ? userFolder : u"") + u"/" + kIniName;
    const CString seed = CString(installFolder ? installFolder : u"") + kIniName;
    // The first test just saves a needless copy; a file that appears after it is still kept,
    // because the copy refuses an existing target.
    if (!Exists(m_configPath) && Exists(seed)) SeedFileExclusive(seed, m_configPath);
}

CString CConfigSystemName::GetConfigPath() { return m_configPath; }

CString CConfigSystemName::GetLocalLogoText() { return ReadText(u"NAME", u"NAME", InstallIni()); }

int CConfigSystemName::GetLocalLogoShowRect() { return ReadInt(u"LOGO", u"LEFTRIGHT", InstallIni()); }

CString CConfigSystemName::GetLogoText() {
    const CString fixed = GetLocalLogoText();
    if (!fixed.IsEmpty()) return fixed;
    return ReadText(u"NAME", u"NAME", m_configPath);
}

int CConfigSystemName::IsUpdateLogoText() { return GetLocalLogoText().IsEmpty() ? 1 : 0; }

CString CConfigSystemName::GetDefineLogoText() { return ReadText(u"LOGO", u"NAME", InstallIni()); }

// The value comes from the same file as the name, so an install name without LEFTRIGHT gives 0
// even if the per-user file holds 1.
int CConfigSystemName::GetLogoShowRect() {
    if (!GetLocalLogoText().IsEmpty()) return GetLocalLogoShowRect();
    return ReadInt(u"LOGO", u"LEFTRIGHT", m_configPath);
}

void CConfigSystemName::SetLogoShowRect(int value) { WriteInt(u"LOGO", u"LEFTRIGHT", value, m_configPath); }

CString CConfigSystemName::GetSvrConfigURL() {
    CString url;
    // The parts are joined as they are, so the web address has to bring its own trailing '/'.
    url.Format(u"%sproduct/kestrov6/install/%s", CMgrAppInfo::GetInstance()->GetWebUrl().GetString(), kIniName);
    return url;
}

// ---------------------------------------------------------------------------
// CMgrLogo

CMgrLogo::CMgrLogo() = default;
CMgrLogo::CMgrLogo(const CMgrLogo& other) = default;
CMgrLogo& CMgrLogo::operator=(const CMgrLogo& other) = default;
CMgrLogo::~CMgrLogo() = default;

void CMgrLogo::Init(const CString& userFolder) {
    m_logoFolder = userFolder + u"/logo/";
    CheckKestroConfigPath(m_logoFolder.GetString());
    m_logoFile = m_logoFolder + u"logo.png";
    m_tmpLogoFile.Format(u"%ssvrlogo.png.tmp", m_logoFolder.GetString());
}

// Looks at the disk on each call and records the level as a side effect, so GetLevel describes the
// latest call and is 0 before the first.
CString CMgrLogo::GetLogoFilePath() {
    if (Exists(m_logoFile)) {
        m_level = 1;
        return m_logoFile;
    }
    const CString theme = GetLocalLogoPath();
    if (Exists(theme)) {
        m_level = 2;
        return theme;
    }
    m_level = 3;
    return m_logoFolder + u"svrlogo.png";
}

CString CMgrLogo::GetDefineLogoPath() { return m_logoFile; }
CString CMgrLogo::GetLogoFloderPath() { return m_logoFolder; }
CString CMgrLogo::GetTmpLogoFile() { return m_tmpLogoFile; }
int CMgrLogo::GetLevel() { return m_level; }

CString CMgrLogo::GetLocalLogoPath() { return g_PathManager.GetLogoFolder() + u"logo_ex.png"; }

// Reads the theme folder's ini, so this value is independent of the one CConfigSystemName gives.
int CMgrLogo::GetLogoShowRect() { return ReadInt(u"LOGO", u"LEFTRIGHT", g_PathManager.GetLogoFolder() + kIniName); }

void CMgrLogo::SetLogoShowRect(int value) {
    WriteInt(u"LOGO", u"LEFTRIGHT", value, g_PathManager.GetLogoFolder() + kIniName);
}

CString CMgrLogo::GetSvrLogoURL() { return CStaticObject<CWebUrlMgr>::GetInstance()->GetSvrLogoURL(); }
