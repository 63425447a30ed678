// The theme folders under the application path, fixed when the library
// loads: "Theme/Common/" (device state images) and "Theme/Logo/" (the theme
// logo and its "logo.ini").
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"

class BRENLOW_API CPathManager {
public:
    CPathManager();
    virtual ~CPathManager();

    CString GetCommonFolder();
    CString GetLogoFolder();

    // Tests only: the folders again from appFolder (ending in '/'), null for
    // the application path.
    FLEET_HIDDEN void TestReload(const WCHAR* appFolder);

private:
    CString m_commonFolder;
    CString m_logoFolder;
};

// The library's one theme-folder object.
BRENLOW_API extern CPathManager g_PathManager;
