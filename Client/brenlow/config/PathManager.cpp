/*
 * Builds the two theme folder paths once from the application path and hands out copies; a null
 * path leaves them relative, such as "Theme/Logo/".
 */
#include "Client/brenlow/config/PathManager.h"

#include "base/PathHelpers.h"

CPathManager::CPathManager() { TestReload(nullptr); }
CPathManager::~CPathManager() = default;

void CPathManager::TestReload(const WCHAR* appFolder) {
    const WCHAR* app = appFolder ? appFolder : GetAppInstallPath();
    const CString base(app ? app : u"");
    m_commonFolder = base + u"Theme/Common/";
    m_logoFolder = base + u"Theme/Logo/";
}

CString CPathManager::GetCommonFolder() { return m_commonFolder; }
CString CPathManager::GetLogoFolder() { return m_logoFolder; }
