/*
 * Works out where the client keeps its files and creates those folders when they are needed. Load
 * sets the base paths and empties the rest; Init(0) then prepares the shared ini and language
 * files, and Init with a nonzero login builds the folders of that user and server, so the login
 * must already be stored in CMgrAppInfo. Most getters go through Checked, which copies a path
 * under the lock and creates the folder after releasing it. Until a login has run, the
 * login-dependent paths are empty and nothing is created for them.
 */
#include "Client/brenlow/config/MgrConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/config/MgrLogo.h"
#include "Client/brenlow/config/UserSettingStore.h"
#include "base/PathHelpers.h"
#include "platform/string.h"
#include "platform/time.h"

namespace {

// Includes the closing zero, so the longest path allowed has 259 characters.
constexpr int kMaxPath = 260;

std::string Narrow(const CString& s) { return Utf16ToUtf8(s.View()); }

// $TMPDIR when it is an absolute folder, else /tmp; with a trailing '/'.
// Longer than a Windows path buffer holds: empty, as the system call fails.
CString SystemTempFolder() {
    const char* env = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, because its meaning would change with the working directory.
    std::string t = env && env[0] == '/' ? env : "/tmp";
    if (t.back() != '/') t += '/';
    CString w(Utf8ToUtf16(t));
    if (w.GetLength() >= kMaxPath) return CString();
    return w;
}

// The result has no trailing '/', unlike the temporary folder, so code that builds on it adds one.
CString AppDataFolder() {
    WCHAR buf[kMaxPath] = {};
    if (GetAppDataDir(buf)) return CString(buf) + u"/kestrov6";
    // No home known at all: keep the client's files with the temporary ones
    // rather than at the root of the file system.
    return SystemTempFolder() + u"kestrov6";
}

// Writes one byte as '%' and two hex digits, high half first: 0x2F becomes %2F.
void AppendEscapedByte(std::u16string& out, unsigned char b) {
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back(u'%');
    out.push_back(static_cast<char16_t>(kHex[b >> 4]));
    out.push_back(static_cast<char16_t>(kHex[b & 15]));
}

}  // namespace

// Makes a user or server name usable as part of one folder name. '%' is escaped as well, so
// different texts stay different: "a/b" gives "a%2Fb", while a literal "a%2Fb" gives "a%252Fb".
CString EscapeFolderPart(const CString& text) {
    std::u16string out;
    out.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t c : text.View()) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (c == u'/' || c == u'\\' || c == u'%' || control) {
            // Escaping works on UTF-8 bytes, so a control character from 0x80 up yields two
            // groups: U+0085 becomes %C2%85.
            const std::string bytes = Utf16ToUtf8(std::u16string_view(&c, 1));
            for (unsigned char b : bytes) AppendEscapedByte(out, b);
        } else {
            out.push_back(c);
        }
    }
    return CString(std::move(out));
}

// Returns 1 for whatever stat finds, folders included. The length is filled in only for a regular
// file that can be opened, so 1 with length 0 can also mean a folder or an unreadable file.
int IsFileEixt(const WCHAR* path, uint32_t& length) {
    length = 0;
    if (!path || !*path) return 0;
    const std::string p = Narrow(CString(path));
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return 0;
    // O_NONBLOCK keeps the open from waiting when the path is a pipe with no writer. The size is
    // then taken from the descriptor, so type and size belong to the same opened file.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat opened;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
            length = static_cast<uint32_t>(static_cast<uint64_t>(opened.st_size));
        ::close(fd);
    }
    return 1;
}

// An empty folder gives 0 and creates nothing, which is what lets Checked be called on paths that
// are not set yet.
int CheckKestroConfigPath(const WCHAR* folder) {
    if (!folder || !*folder) return 0;
    return CreateDirectoryTree(folder) == 1 ? 1 : 0;
}

CMgrConfig::CMgrConfig() { Load(nullptr); }
CMgrConfig::~CMgrConfig() = default;

void CMgrConfig::Load(const WCHAR* installFolder) {
    std::lock_guard<std::mutex> g(m_lock);
    const WCHAR* app = installFolder ? installFolder : GetAppInstallPath();
    m_appPath = CString(app ? app : u"");
    m_appDataPath = AppDataFolder();
    m_tempPath = SystemTempFolder();
    // Before a login the user's folder is the shared data folder, and Init(0) puts the client ini
    // there.
    m_userAppDataPath = m_appDataPath;
    for (CString* s : {&m_previewPath, &m_armActionPath, &m_alarmWavPath, &m_devUserInfoPath, &m_videoPollGroupPath,
                       &m_markerPicturePath, &m_treeInfoPath, &m_alarmPicturePath, &m_localTrackPath, &m_pttAccPath,
                       &m_pttLogPath})
        s->Empty();
}

// Replaces the base paths and clears the login-dependent ones, so Init has to run again
// afterwards.
void CMgrConfig::TestReload(const WCHAR* installFolder) { Load(installFolder); }

void CMgrConfig::Init(int login) {
    CString userFolder, appData, install, treeFolder;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (login != 0) {
            // CMgrAppInfo takes its own lock while m_lock is held here. That order must hold
            // everywhere: calling this class with the CMgrAppInfo lock held could deadlock.
            CMgrAppInfo* info = CMgrAppInfo::GetInstance();
            const CString user = EscapeFolderPart(info->GetLoginUsr());
            const CString server = EscapeFolderPart(info->GetDirSvrIP(0));
            // User "a/b" on server "srv" gets the folder "a%2Fb_srv"; the track folder below
            // reverses the order, "srv-a%2Fb/".
            m_userAppDataPath.Format(u"%s/%s_%s", m_appDataPath.GetString(), user.GetString(), server.GetString());
            m_localTrackPath.Format(u"%s/GPSData/%s-%s/", m_appDataPath.GetString(), server.GetString(),
                                    user.GetString());
        }
        // Copies let the folder creation and the other managers run without m_lock, so a getter
        // called from them would not block.
        userFolder = m_userAppDataPath;
        appData = m_appDataPath;
        install = m_appPath;
    }
    // The folder is created before the ini checks and the logo manager are given its path.
    CheckKestroConfigPath(userFolder.GetString());
    if (login == 0) {
        CConfigPlenvoINI::GetInstance()->CheckKestroClientIni(userFolder.GetString(), install.GetString());
        CLangMgr::GetInstance()->CheckLanguageIni(appData.GetString(), install.GetString());
    } else {
        CStaticObject<CMgrLogo>::GetInstance()->Init(userFolder);
        CStaticObject<CConfigSystemName>::GetInstance()->CheckKestroClientIni(userFolder.GetString(),
                                                                              install.GetString());
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_videoPollGroupPath = userFolder + u"/VideoPollGroup/";
            m_previewPath = userFolder + u"/Preview/";
            m_devUserInfoPath = userFolder + u"/DevUserInfo/";
            m_armActionPath = userFolder + u"/AlarmAction/";
            m_markerPicturePath = userFolder + u"/MarkerPicture/";
            // The one path here under the install folder, shared by all users. It is joined
            // without a '/', so the install path must end in one.
            m_alarmWavPath = install + u"AlarmWav/";
            m_treeInfoPath = userFolder + u"/TreeInfo/";
            treeFolder = m_treeInfoPath;
        }
        // Created at once because its path is handed on in the next call; the other folders set
        // here wait for their getter.
        CheckKestroConfigPath(treeFolder.GetString());
        CConfigPlenvoINI::GetInstance()->SetTreeAttentionCfg(treeFolder);
        // This guard lasts to the end of the branch, so the database is initialised after the lock
        // is released.
        std::lock_guard<std::mutex> g(m_lock);
        m_alarmPicturePath = userFolder + u"/AlarmPicture/";
        m_pttAccPath.Format(u"%s/AudioFile/", userFolder.GetString());
        m_pttLogPath.Format(u"%s/Ptt_Log/", userFolder.GetString());
    }
    ::InitLocalDatabase(login);
}

// The parameter refers to a member, so it may be read only under the lock. The path is returned
// even if the folder could not be created; callers learn of that when they use it.
CString CMgrConfig::Checked(const CString& folder) {
    CString copy;
    {
        std::lock_guard<std::mutex> g(m_lock);
        copy = folder;
    }
    CheckKestroConfigPath(copy.GetString());
    return copy;
}

// These getters return the path as it stands and, unlike those using Checked, create no folder.
#define MGR_CONFIG_PLAIN(name, member)         \
    CString CMgrConfig::name() {               \
        std::lock_guard<std::mutex> g(m_lock); \
        return member;                         \
    }
MGR_CONFIG_PLAIN(GetAppPath, m_appPath)
MGR_CONFIG_PLAIN(GetAppDataPath, m_appDataPath)
MGR_CONFIG_PLAIN(GetUserAppDataPath, m_userAppDataPath)
MGR_CONFIG_PLAIN(GetTempPathW, m_tempPath)
#undef MGR_CONFIG_PLAIN

CString CMgrConfig::GetPreviewPath() { return Checked(m_previewPath); }
CString CMgrConfig::GetArmActionPath() { return Checked(m_armActionPath); }
CString CMgrConfig::GetAlarmWavPath() { return Checked(m_alarmWavPath); }
CString CMgrConfig::GetDevUserInfoPath() { return Checked(m_devUserInfoPath); }
CString CMgrConfig::GetMarkerPicturFolder() { return Checked(m_markerPicturePath); }
CString CMgrConfig::GetAlarmPicturePath() { return Checked(m_alarmPicturePath); }
CString CMgrConfig::GetLocalTrackPath() { return Checked(m_localTrackPath); }
CString CMgrConfig::GetPttAccPath() { return Checked(m_pttAccPath); }
CString CMgrConfig::GetPttLogPath() { return Checked(m_pttLogPath); }

// Creates an empty file and returns its name, or an empty text on failure. The file stays on disk,
// and removing it is up to the caller. Prefix "alarm" with number 0x1A2B gives "ala1A2B.TMP".
CString CMgrConfig::GetTempFileNameW(const WCHAR* prefix) {
    const CString folder = GetTempPathW();
    if (folder.IsEmpty()) return CString();
    CString pre(prefix ? prefix : u"");
    if (pre.GetLength() > 3) pre = pre.Left(3);
    // Numbers from a start that differs between processes and calls, as the
    // system's unique numbering does; the exclusive create settles races.
    static std::atomic<unsigned> counter{0};
    const unsigned start = (GetTickCount() ^ static_cast<unsigned>(::getpid()) * 2654435761u) +
                           counter.fetch_add(1, std::memory_order_relaxed);
    for (unsigned i = 0; i < 0x10000; ++i) {
        // Keeps the number within 1 to FFFF: it wraps after FFFF, and 0 is replaced by 1. The
        // 65536 rounds therefore try every number once and 1 twice.
        const unsigned n = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        CString name;
        name.Format(u"%s%s%X.TMP", folder.GetString(), pre.GetString(), n);
        if (name.GetLength() >= kMaxPath) return CString();
        // O_EXCL makes testing and creating one step, so two processes cannot get the same name.
        // Mode 0600 limits the file to its owner.
        const int fd = ::open(Narrow(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already in use is worth another number; a missing folder or denied access
        // would fail the same way each time.
        if (errno != EEXIST) return CString();
    }
    // Reached when every number is taken for this prefix.
    return CString();
}
