// Every folder the client writes to, and the two start-up steps of the
// configuration: Init(0) before the login (application-data folder, the
// user's "config.ini", the language list), Init(1) after each successful
// login (per-user folder, branding file, per-user sub-folders, the local
// databases).
//
// Init runs on the host's thread; the getters copy their text under a small
// lock and may be called from any thread. Folder getters other than the four
// load-time ones make their folder first, so it exists when the caller gets
// it (an empty text makes nothing).
#pragma once
#include <cstdint>
#include <mutex>

#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class BRENLOW_API CMgrConfig : public CStaticObject<CMgrConfig> {
public:
    virtual ~CMgrConfig();

    void Init(int login);

    // Install folder (ends with '/').
    CString GetAppPath();
    // "<application data>/kestrov6", no trailing '/'.
    CString GetAppDataPath();
    // The application-data folder until Init(1), then "<app data>/<user>_<server>".
    CString GetUserAppDataPath();
    // The system's temporary folder, ending with '/'.
    CString GetTempPathW();
    CString GetPreviewPath();
    CString GetArmActionPath();
    CString GetAlarmWavPath();
    CString GetDevUserInfoPath();
    CString GetMarkerPicturFolder();
    CString GetAlarmPicturePath();
    CString GetLocalTrackPath();
    CString GetPttAccPath();
    CString GetPttLogPath();

    // A new empty file in the temporary folder, made atomically: the folder,
    // the first three characters of prefix, a hexadecimal number and ".TMP".
    // Empty when no file could be made or the name would pass 259 characters.
    CString GetTempFileNameW(const WCHAR* prefix);

    // Tests only: back to the load state, the application-data folder read
    // again from the environment; installFolder (ending in '/') in place of
    // the application path, null for the application path.
    FLEET_HIDDEN void TestReload(const WCHAR* installFolder);

private:
    friend class CStaticObject<CMgrConfig>;
    FLEET_HIDDEN CMgrConfig();
    FLEET_HIDDEN void Load(const WCHAR* installFolder);
    FLEET_HIDDEN CString Checked(const CString& folder);

    std::mutex m_lock;
    CString m_appPath;
    CString m_appDataPath;
    CString m_userAppDataPath;
    CString m_previewPath;
    CString m_armActionPath;
    CString m_alarmWavPath;
    CString m_devUserInfoPath;
    CString m_videoPollGroupPath;
    CString m_markerPicturePath;
    CString m_treeInfoPath;
    CString m_tempPath;
    CString m_alarmPicturePath;
    CString m_localTrackPath;
    CString m_pttAccPath;
    CString m_pttLogPath;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CMgrConfig);

// 0 when path has no file status; otherwise 1, and length is the low 32 bits
// of the length of a regular file that opens for reading (else 0).
BRENLOW_API int IsFileEixt(const WCHAR* path, uint32_t& length);
// 1 when folder exists; otherwise it is made with its parents and the
// answer is 0 (whether or not that worked).
BRENLOW_API int CheckKestroConfigPath(const WCHAR* folder);

// A login user or server text as one folder-name part: '/', '\', '%' and
// control characters become %XX of their UTF-8 bytes, all else stays, so no
// such text can leave the folder it is put in.
CString EscapeFolderPart(const CString& text);
