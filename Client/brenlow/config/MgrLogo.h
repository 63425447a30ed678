// The system name and logo a deployment brands at three places: the install
// folder (fixed), the per-user folder (from the server) and the UI theme.
// Both objects are set up for the user by CMgrConfig::Init(1) and used on
// the host's thread.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class BRENLOW_API CConfigSystemName : public CStaticObject<CConfigSystemName> {
public:
    CConfigSystemName();
    virtual ~CConfigSystemName();

    // The per-user path becomes userFolder + "/logo.ini"; a missing one is
    // seeded from the install folder's "logo.ini" (never over a file).
    void CheckKestroClientIni(const WCHAR* userFolder, const WCHAR* installFolder);
    CString GetConfigPath();
    // The install folder's [NAME] NAME, or the per-user one when that is empty.
    CString GetLogoText();
    // 1 when the name comes from the per-user file.
    int IsUpdateLogoText();
    CString GetDefineLogoText();
    int GetLogoShowRect();
    void SetLogoShowRect(int value);
    // Where the server's "logo.ini" is fetched from.
    CString GetSvrConfigURL();

private:
    FLEET_HIDDEN CString InstallIni();
    FLEET_HIDDEN CString GetLocalLogoText();
    FLEET_HIDDEN int GetLocalLogoShowRect();

    CString m_configPath;
};

class BRENLOW_API CMgrLogo : public CStaticObject<CMgrLogo> {
public:
    CMgrLogo();
    CMgrLogo(const CMgrLogo& other);
    CMgrLogo& operator=(const CMgrLogo& other);
    virtual ~CMgrLogo();

    // The logo folder userFolder + "/logo/" (made here) and its files.
    void Init(const CString& userFolder);
    // The first of: the user logo, the theme logo, "svrlogo.png" in the logo
    // folder (unchecked); the level says which (1, 2, 3).
    CString GetLogoFilePath();
    CString GetDefineLogoPath();
    CString GetLogoFloderPath();
    CString GetTmpLogoFile();
    int GetLevel();
    // The theme's logo image.
    CString GetLocalLogoPath();
    // [LOGO] LEFTRIGHT of the theme's "logo.ini".
    int GetLogoShowRect();
    void SetLogoShowRect(int value);
    CString GetSvrLogoURL();

private:
    CString m_logoFile;
    CString m_logoFolder;
    CString m_tmpLogoFile;
    int m_level = 0;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CConfigSystemName);
STATIC_OBJECT_DECLARE(BRENLOW_API, CMgrLogo);
