/*
 * Keeps numbered settings in two maps, one for plain ids and one for ids whose section or key
 * takes an index, and moves their texts between memory and INI files, host callbacks or a user
 * database. Registration has to run before lookups find anything, and path entries copy the paths
 * as they stand at that moment. A plain read loads its entry on first use and then answers from
 * memory unless caching is off, a write reaches memory only after the store accepts it, and
 * indexed access bypasses the cache. One recursive lock guards the maps and the paths.
 */
#include "Client/brenlow/config/ConfigPlenvoINI.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/SeedFile.h"
#include "Client/brenlow/config/UserSettingStore.h"
#include "base/Language.h"
#include "base/PathHelpers.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/string.h"

namespace {

// The stores' read buffers, in characters.
constexpr DWORD kIntReadBuffer = 259;
// Start size and ceiling of the growing buffer, terminator included: 32, 64, 128, 256, so an
// ordinary text holds at most 255 characters.
constexpr DWORD kTextStart = 32, kTextLimit = 256;
// Doubling from 100 meets the limit exactly after nine steps, as 100 times 512 is 51200.
constexpr DWORD kLongTextStart = 100, kLongTextLimit = 51200;

// Ids whose text names a download folder that must exist.
constexpr int kCaptureFolderId = 540;
constexpr int kDownloadFolderId = 541;
constexpr int kTreeInfoPathId = 10006;
constexpr int kCurrentLanguageId = 431;
constexpr int kMapTypeId = 510;
constexpr int kGeocoderMapTypeId = 511;

// The store is not owned: nothing here deletes it. Release on setting and acquire on reading let a
// thread that sees the pointer also see the set-up done before it was published.
std::atomic<IUserSettingStore*> g_userSettingStore{nullptr};

CString DecimalText(int value) {
    CString s;
    s.Format(u"%d", value);
    return s;
}

bool IsBlank(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Leading blanks, an optional sign, the digits up to the first other
// character; no digits give 0; saturates instead of overflowing.
int DecimalValue(const WCHAR* s) {
    if (!s) return 0;
    while (IsBlank(*s)) ++s;
    bool negative = false;
    // The comparison uses the character just stepped over, so a plus sign is skipped and leaves
    // the flag false.
    if (*s == u'+' || *s == u'-') negative = (*s++ == u'-');
    long long n = 0;
    for (; *s >= u'0' && *s <= u'9'; ++s) {
        n = n * 10 + (*s - u'0');
        // The cap is one above INT_MAX so that negating it gives exactly INT_MIN: "-9999999999"
        // ends as -2147483648, and the same digits without the sign as 2147483647.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) n = INT_MAX;
    return static_cast<int>(n);
}

// The first "%d" of a section or key format replaced by index.
CString FillIndex(const CString& format, int index) {
    std::u16string s(format.GetString(), format.GetLength());
    size_t at = s.find(u"%d");
    // A format without the placeholder comes back unchanged, so every index would then reach the
    // same stored key.
    if (at != std::u16string::npos) {
        CString number = DecimalText(index);
        s.replace(at, 2, number.GetString(), number.GetLength());
    }
    return CString(s.c_str());
}

std::string NarrowPath(const CString& path) {
    return Utf16ToUtf8(std::u16string_view(path.GetString(), path.GetLength()));
}

bool FolderExists(const CString& path) { return !path.IsEmpty() && IsExistingFolderPath(NarrowPath(path).c_str()); }

// An empty path counts as missing without asking the file system, which matters while the paths
// are not set.
bool FileExists(const CString& path) { return !path.IsEmpty() && IsExistingFile(path.GetString()); }

// The user's home folder, where default download folders go.
CString HomeFolder() {
    const char* home = std::getenv("HOME");
    std::string h;
    if (home && *home) {
        h = home;
    } else {
        // The user record is asked only when HOME is unset or empty. The strings of pw lie in buf,
        // so the folder is copied into h while buf is alive.
        struct passwd pw, *found = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            h = found->pw_dir;
    }
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    std::u16string w = Utf8ToUtf16(h);
    return CString(w.c_str());
}

// Reads a text with a growing buffer: while the text fills the buffer and
// the buffer is below the limit, the buffer doubles.
CString ReadProfileText(const CString& section, const CString& key, const CString& defaultValue,
                        const CString& file, DWORD start, DWORD limit) {
    std::vector<WCHAR> buf;
    DWORD size = start;
    DWORD n = 0;
    for (;;) {
        // Filled afresh on each round, because a longer read starts again from the beginning of
        // the text.
        buf.assign(size, 0);
        n = GetPrivateProfileStringW(section.GetString(), key.GetString(), defaultValue.GetString(), buf.data(),
                                     size, file.GetString());
        // A cut-off read returns size - 1 characters, so a smaller count proves that the text
        // fitted. From a start of 32, a text of 40 characters first returns 31, the buffer becomes
        // 64, and the second read returns all 40.
        if (n + 1 < size || size >= limit) break;
        size = size * 2 > limit ? limit : size * 2;
    }
    // Keeps the terminator written below inside the buffer if the count reaches its size.
    if (n >= size) n = size - 1;
    buf[n] = 0;
    return CString(buf.data());
}

}  // namespace

// Null detaches the store; reads of database settings then give the value held in memory and do
// not count as loaded.
void SetUserSettingStore(IUserSettingStore* store) { g_userSettingStore.store(store, std::memory_order_release); }

IUserSettingStore* GetUserSettingStore() { return g_userSettingStore.load(std::memory_order_acquire); }

void InitLocalDatabase(int login) {
    // Without a store the call does nothing.
    if (IUserSettingStore* store = GetUserSettingStore()) store->InitLocalDatabase(login);
}

CConfigPlenvoINI::CConfigPlenvoINI() = default;
CConfigPlenvoINI::~CConfigPlenvoINI() = default;

// ---------------------------------------------------------------------------
// Registration

CConfigInfo CConfigPlenvoINI::MakeInfo(uint32_t flags, const WCHAR* section, const WCHAR* key,
                                       const WCHAR* defaultText, int32_t defaultInt, int32_t minimum,
                                       int32_t maximum, EConfigIni file) const {
    CConfigInfo info;
    info.flags = flags;
    info.section = section;
    info.key = key;
    info.value = defaultText;
    info.defaultInt = defaultInt;
    // NONE has to be caught first, since its value of -1 is no index into the path array.
    info.file = file == CONFIG_INI_NONE ? nullptr : &m_paths[file];
    info.minimum = minimum;
    info.maximum = maximum;
    return info;
}

void CConfigPlenvoINI::InsertNewConfig(int id, const CConfigInfo& info) {
    // A registration group already holds this lock when it gets here, which works because the lock
    // is recursive.
    CExclusiveLock lock(m_lock);
    Entry e;
    e.info = info;
    // Kept apart because info.value is overwritten by reads and writes, while the comparison with
    // the default needs the text as registered.
    e.defaultText = info.value;
    m_main.emplace(id, e);  // the first registration of an id stays
}

void CConfigPlenvoINI::InsertNewConfigEx(int id, const CConfigInfo& info) {
    CExclusiveLock lock(m_lock);
    Entry e;
    e.info = info;
    e.defaultText = info.value;
    // As in the main map, a second registration of the same id is ignored.
    m_indexed.emplace(id, e);
}

void CConfigPlenvoINI::InsertNewConfigPath(int id, const CString& path) {
    CConfigInfo info;
    // Loaded keeps reads from looking for a store, as a path entry has none, and ReadOnly makes
    // WriteIniStr refuse it and keeps it out of saves and exports.
    info.flags = ConfigFlag::ReadOnly | ConfigFlag::Loaded;
    info.value = path;
    InsertNewConfig(id, info);
}

// One table is expanded in three ways: the class turns each group into a declaration, this place
// into a method that registers its rows, and Init into a call. A group added to the table
// therefore needs no further edit in these places.
#define CFG_GROUP(name)             \
    void CConfigPlenvoINI::name() { \
        CExclusiveLock lock(m_lock);
#define CFG_END(name) }
// The last argument is pasted onto CONFIG_INI_, so a row that writes NONE gets no file.
#define CFG_MAIN(id, section, key, flags, text, def, lo, hi, file) \
    InsertNewConfig(id, MakeInfo(flags, section, key, text, def, lo, hi, CONFIG_INI_##file));
#define CFG_INDEXED(id, section, key, flags, text, def, lo, hi, file) \
    InsertNewConfigEx(id, MakeInfo(flags, section, key, text, def, lo, hi, CONFIG_INI_##file));
// Puts the current language number into the key once, at registration. The language setting must
// be registered by then, since an unknown id reads as 0, and a later change of language reaches
// these keys only through another Init. The filled text is a temporary that lives until the
// statement ends, long enough for MakeInfo to copy it.
#define CFG_INDEXED_LANGKEY(id, section, key, flags, text, def, lo, hi, file)                                \
    InsertNewConfigEx(id, MakeInfo(flags, section, FillIndex(key, ReadIniInt(kCurrentLanguageId)).GetString(), \
                                   text, def, lo, hi, CONFIG_INI_##file));
// Copies the path text as it is now, unlike the rows above, whose entries point to it and follow
// later changes.
#define CFG_PATH(id, file) InsertNewConfigPath(id, m_paths[CONFIG_INI_##file]);
#include "Client/brenlow/config/ConfigTable.inc"

void CConfigPlenvoINI::Init() {
    CExclusiveLock lock(m_lock);
    // Cached values go with the entries, so anything changed only in memory and not saved is lost.
    m_main.clear();
    m_indexed.clear();
// The groups run in table order, which decides the winner where two rows share an id, since the
// first one stays.
#define CFG_GROUP(name) name();
#include "Client/brenlow/config/ConfigTable.inc"
}

// ---------------------------------------------------------------------------
// Paths

void CConfigPlenvoINI::CheckKestroClientIni(const WCHAR* appDataFolder, const WCHAR* installFolder) {
    CExclusiveLock lock(m_lock);
    // Null folders are taken as empty texts.
    const CString appData(appDataFolder ? appDataFolder : u"");
    const CString install(installFolder ? installFolder : u"");
    static const struct {
        EConfigIni file;
        const WCHAR* name;
    } kInstallFiles[] = {
        {CONFIG_INI_APP, u"app.ini"},
        {CONFIG_INI_VER, u"ver.ini"},
        {CONFIG_INI_UISTYLE, u"UIStyle.ini"},
        {CONFIG_INI_MAPTYPE, u"MapType.ini"},
        {CONFIG_INI_MAPMARKER, u"MapMarker.ini"},
        {CONFIG_INI_PLATFORM, u"Platform.ini"},
        {CONFIG_INI_MAP, u"Map/map.ini"},
        {CONFIG_INI_WINPOS, u"WinPos.ini"},
        {CONFIG_INI_CUSTOMSETMENU, u"customsetmenu.ini"},
        {CONFIG_INI_COMMIMG, u"Theme/Common/CommImg.ini"},
        {CONFIG_INI_ALARM, u"alarm.ini"},
        {CONFIG_INI_GPSSTATUS, u"gpsstatus.ini"},
    };
    // The install folder has to end in a separator, because the names are appended directly; the
    // two paths under appData bring their own.
    for (const auto& f : kInstallFiles) m_paths[f.file] = install + f.name;
    m_paths[CONFIG_INI_CONFIG] = appData + u"/config.ini";
    m_paths[CONFIG_INI_LANG] = appData + u"/Lang.ini";

    const CString seed = install + u"config.ini.bak";
    // The seed is used only where no config.ini exists, so settings a user already has are not
    // replaced.
    if (!FileExists(m_paths[CONFIG_INI_CONFIG]) && FileExists(seed))
        SeedFileExclusive(seed, m_paths[CONFIG_INI_CONFIG]);
}

// The folder must end in a separator, as the file name is appended directly.
void CConfigPlenvoINI::SetTreeAttentionCfg(const CString& folder) {
    CExclusiveLock lock(m_lock);
    m_paths[CONFIG_INI_TREEINFO] = folder + u"TreeInfo.ini";
    // A later login moves the file; its path entry follows.
    auto it = m_main.find(kTreeInfoPathId);
    // An insertion would not do for a known id, because the map keeps the entry it already has.
    if (it != m_main.end())
        it->second.info.value = m_paths[CONFIG_INI_TREEINFO];
    else
        InsertNewConfigPath(kTreeInfoPathId, m_paths[CONFIG_INI_TREEINFO]);
}

// Returns 0 when path can be used as given and 1 when it was replaced by a folder under the user's
// home. For id 540 the new path ends in GPS_DOWNLOAD/CAPTURE_IMAGE/, and an id without a name of
// its own uses its number as the folder name.
int CConfigPlenvoINI::CheckPathExist(int id, CString& path) {
    if (FolderExists(path)) return 0;
    CString folder = HomeFolder() + u"/GPS_DOWNLOAD/";
    if (id == kCaptureFolderId)
        folder += u"CAPTURE_IMAGE";
    else if (id == kDownloadFolderId)
        folder += u"DOWNLOAD_FILE";
    else
        folder += DecimalText(id);
    folder += u"/";
    CreateDirectoryTree(folder.GetString());
    path = folder;
    return 1;
}

// ---------------------------------------------------------------------------
// Stores

CConfigPlenvoINI::Entry* CConfigPlenvoINI::FindMain(int id) {
    // Takes no lock, so callers must hold m_lock. Map nodes do not move, so the pointer stays good
    // through later insertions until Init clears the map.
    auto it = m_main.find(id);
    return it == m_main.end() ? nullptr : &it->second;
}

CConfigPlenvoINI::Entry* CConfigPlenvoINI::FindIndexed(int id) {
    auto it = m_indexed.find(id);
    return it == m_indexed.end() ? nullptr : &it->second;
}

// HostProfile is tried before UserDatabase, and the file counts only when neither flag is set.
// StoreText uses the same order, so a setting is read from where it was written.
CString CConfigPlenvoINI::FetchStored(const CConfigInfo& info, const CString& section, const CString& key,
                                      const CString& defaultValue, bool textRead, bool& ok) {
    ok = true;
    if (info.flags & ConfigFlag::HostProfile)
        return GetProfileStringEx(section.GetString(), key.GetString(), defaultValue.GetString());
    if (info.flags & ConfigFlag::UserDatabase) {
        IUserSettingStore* store = GetUserSettingStore();
        if (!store || !store->IsUserDatabaseOpen()) {
            ok = false;
            return defaultValue;
        }
        // Section and key are joined without a separator. StoreText and SaveINIToFile build the
        // name the same way; a difference would make written values impossible to find again.
        return store->US_GetSetting((section + key).GetString(), defaultValue.GetString());
    }
    // Here ok stays true, so a memory-only entry becomes loaded, and it keeps its registered text
    // because LoadEntry ignores an empty result.
    if (!info.file) return CString();  // memory only
    if (info.file->IsEmpty()) {
        // The file is not known yet (before the folders are set).
        ok = false;
        return defaultValue;
    }
    // Start and limit are equal, so an integer read makes one pass and the buffer never grows.
    if (!textRead) return ReadProfileText(section, key, defaultValue, *info.file, kIntReadBuffer, kIntReadBuffer);
    if (info.flags & ConfigFlag::LongText)
        return ReadProfileText(section, key, defaultValue, *info.file, kLongTextStart, kLongTextLimit);
    return ReadProfileText(section, key, defaultValue, *info.file, kTextStart, kTextLimit);
}

// A null text asks an INI file to delete the key. The result is the store's own answer, or 0 when
// there is nowhere to write.
int CConfigPlenvoINI::StoreText(const CConfigInfo& info, const CString& section, const CString& key,
                                const WCHAR* text) {
    if (info.flags & ConfigFlag::HostProfile)
        return WriteProfileStringEx(section.GetString(), key.GetString(), text);
    if (info.flags & ConfigFlag::UserDatabase) {
        IUserSettingStore* store = GetUserSettingStore();
        return store ? store->US_SetSetting((section + key).GetString(), text) : 0;
    }
    // A memory-only setting has no target, so WriteIniStr fails for it and UpdateIniStr has to be
    // used instead.
    if (!info.file || info.file->IsEmpty()) return 0;
    return WritePrivateProfileStringW(section.GetString(), key.GetString(), text, info.file->GetString());
}

// Changes the entry, so the caller must hold the lock exclusively.
void CConfigPlenvoINI::LoadEntry(Entry& e, bool textRead, int id) {
    bool ok = false;
    // The current value serves as the default, so an uncached entry whose key has vanished keeps
    // its last known text instead of going back to the registered one.
    CString fetched = FetchStored(e.info, e.info.section, e.info.key, e.info.value, textRead, ok);
    if (!ok) return;  // nothing to read yet: the next read asks again
    // A key stored with an empty text is treated like a missing one.
    if (!fetched.IsEmpty()) e.info.value = fetched;
    e.info.flags |= ConfigFlag::Loaded;
    e.touched = true;
    if (textRead && (id == kCaptureFolderId || id == kDownloadFolderId)) {
        CString folder = fetched;
        if (CheckPathExist(id, folder) == 1) {
            // In memory only: saving must not replace the configured folder.
            e.info.value = folder;
            // With the mark cleared, a save skips this entry and an export asks the file again.
            e.touched = false;
        }
    }
}

// A value that a read of the missing key gives back as it is: storing it
// is the same as deleting the key, so deleting loses nothing.
bool CConfigPlenvoINI::EqualsStoredDefault(const Entry& e, const CString& value) {
    // The texts must match exactly, including case and blanks.
    if (value == e.defaultText) return true;
    // A number registered without a default text falls back to defaultInt. With a default of 5 the
    // text "5" counts as the default, while "05" does not and would be stored.
    return e.defaultText.IsEmpty() && (e.info.flags & (ConfigFlag::Int | ConfigFlag::Bool)) &&
           value == DecimalText(e.info.defaultInt);
}

// ---------------------------------------------------------------------------
// Reads, writes, updates

namespace {

// Whether a read must go to the store (and so take the lock exclusively).
bool NeedsLoad(uint32_t flags) { return (flags & ConfigFlag::NoCache) || !(flags & ConfigFlag::Loaded); }

// An empty text gives the default number, and a Bool is reduced to 0 or 1 before any range is
// looked at. A value out of range is replaced, not clamped: with 1 to 10 and a default of 5, a
// stored 12 reads as 5.
int IntValue(const CConfigInfo& info) {
    int n = info.value.IsEmpty() ? info.defaultInt : DecimalValue(info.value.GetString());
    if (info.flags & ConfigFlag::Bool) return n != 0 ? 1 : 0;
    if ((info.flags & ConfigFlag::Ranged) && (n < info.minimum || n > info.maximum)) return info.defaultInt;
    return n;
}

// LangId wins if both language flags are set.
CString TextValue(uint32_t flags, const CString& value) {
    if (flags & ConfigFlag::LangId) return FormatStrLangID(value);
    if (flags & ConfigFlag::LangIdNumber) return FormatStrLangIDEx(value);
    return value;
}

}  // namespace

// A loaded entry is answered under the shared lock, so readers do not block each other. Loading
// changes the entry and needs the exclusive lock, which is taken only after the shared one is
// released. An unknown id, or one without the Int or Bool flag, reads as 0.
int CConfigPlenvoINI::ReadIniInt(int id) {
    {
        CSharedLock shared(m_lock);
        const Entry* e = FindMain(id);
        if (!e || !(e->info.flags & (ConfigFlag::Int | ConfigFlag::Bool))) return 0;
        if (!NeedsLoad(e->info.flags)) return IntValue(e->info);
    }
    CExclusiveLock lock(m_lock);
    // Looked up again: the registry may have changed between the locks.
    Entry* e = FindMain(id);
    if (!e || !(e->info.flags & (ConfigFlag::Int | ConfigFlag::Bool))) return 0;
    // Tested again because another thread may have loaded the entry while no lock was held.
    if (NeedsLoad(e->info.flags)) LoadEntry(*e, false, id);
    return IntValue(e->info);
}

CString CConfigPlenvoINI::ReadIniStr(int id) {
    bool cached = false;
    uint32_t flags = 0;
    CString value;
    {
        CSharedLock shared(m_lock);
        const Entry* e = FindMain(id);
        if (!e) return CString();
        if (!NeedsLoad(e->info.flags)) {
            cached = true;
            flags = e->info.flags;
            // Copied while the lock is held, as a writer may change the entry once it is released.
            value = e->info.value;
        }
    }
    if (cached) return TextValue(flags, value);  // language texts looked up outside the lock
    CExclusiveLock lock(m_lock);
    Entry* e = FindMain(id);
    if (!e) return CString();
    // The text read picks the growing buffer and, for the two download folders, the check that the
    // folder exists.
    if (NeedsLoad(e->info.flags)) LoadEntry(*e, true, id);
    return TextValue(e->info.flags, e->info.value);
}

int CConfigPlenvoINI::WriteIniStr(int id, const CString& value) {
    CExclusiveLock lock(m_lock);
    Entry* e = FindMain(id);
    if (!e || (e->info.flags & ConfigFlag::ReadOnly)) return 0;
    const WCHAR* text = value.GetString();
    // A null text deletes the key, so a setting put back to its default leaves no line in the
    // file. NeverDelete keeps the text even then.
    if (!(e->info.flags & ConfigFlag::NeverDelete) && EqualsStoredDefault(*e, value)) text = nullptr;
    if (e->info.flags & ConfigFlag::UserDatabase) text = value.GetString();  // the database keeps the full value
    int result = StoreText(e->info, e->info.section, e->info.key, text);
    // A refused write leaves the value in memory as it was.
    if (result) {
        e->info.flags |= ConfigFlag::Loaded;
        e->info.value = value;
        e->touched = true;
    }
    return result;
}

// The range is applied on reading, not here: writing 12 to a setting ranged 1 to 10 stores 12, and
// the next read gives the default.
int CConfigPlenvoINI::WriteIniInt(int id, int value) { return WriteIniStr(id, DecimalText(value)); }

// Marking the entry loaded stops the next read from fetching over the new value, except under
// NoCache, where the store is asked anyway. The touched mark lets a later save carry the value to
// its store. ReadOnly is not tested here, though saving still skips such entries.
int CConfigPlenvoINI::UpdateIniStr(int id, const CString& value) {
    CExclusiveLock lock(m_lock);
    Entry* e = FindMain(id);
    if (!e) return 0;
    e->info.flags |= ConfigFlag::Loaded;
    e->info.value = value;
    e->touched = true;
    return 1;
}

int CConfigPlenvoINI::UpdateIniInt(int id, int value) { return UpdateIniStr(id, DecimalText(value)); }

CString CConfigPlenvoINI::ReadIniStrEx(int id, int index) {
    CExclusiveLock lock(m_lock);
    Entry* e = FindIndexed(id);
    // An id without an indexed row is served as a plain setting and the index is ignored. The
    // nested call takes the lock again.
    if (!e) return ReadIniStr(id);
    const CConfigInfo& info = e->info;
    const bool inSection = (info.flags & ConfigFlag::IndexInSection) != 0;
    const CString section = inSection ? FillIndex(info.section, index) : info.section;
    // The index goes into the section or the key, not both: index 3 turns a key "Name%d" into
    // "Name3". In a key that received the language number at registration, it takes the next %d,
    // if there is one.
    const CString key = inSection ? info.key : FillIndex(info.key, index);
    bool ok = false;
    CString result = FetchStored(info, section, key, info.value, true, ok);
    // Covers an empty stored text and a memory-only row, whose fetch comes back empty.
    if (result.IsEmpty()) result = e->defaultText;
    if (info.flags & ConfigFlag::LangId) return FormatStrLangID(result);
    if (info.flags & ConfigFlag::LangIdNumber) return FormatStrLangIDEx(result);
    return result;
}

int CConfigPlenvoINI::WriteIniStrEx(int id, int index, const CString& value) {
    CExclusiveLock lock(m_lock);
    Entry* e = FindIndexed(id);
    if (!e) return WriteIniStr(id, value);
    const CConfigInfo& info = e->info;
    if (info.flags & ConfigFlag::ReadOnly) return 0;
    const bool inSection = (info.flags & ConfigFlag::IndexInSection) != 0;
    // Built exactly as in ReadIniStrEx, so that both reach the same stored key.
    const CString section = inSection ? FillIndex(info.section, index) : info.section;
    const CString key = inSection ? info.key : FillIndex(info.key, index);
    // Only an empty value deletes the key; unlike in WriteIniStr, a text equal to the default is
    // stored.
    const WCHAR* text = (value.IsEmpty() && !(info.flags & ConfigFlag::NeverDelete)) ? nullptr : value.GetString();
    return StoreText(info, section, key, text);
}

// ---------------------------------------------------------------------------
// Ranges and records

// Range bounds exist only for non-boolean ranged integer settings.
static bool HasRange(const CConfigInfo& i) {
    return !(i.flags & ConfigFlag::Bool) && (i.flags & ConfigFlag::Int) && (i.flags & ConfigFlag::Ranged);
}

// Equal bounds, such as 0 and 0, count as no range to check.
int CConfigPlenvoINI::IsCheckNumRange(int id) {
    CSharedLock lock(m_lock);
    Entry* e = FindMain(id);
    return e && HasRange(e->info) && e->info.minimum < e->info.maximum ? 1 : 0;
}

// A result of 0 can be a real bound or mean that there is none; IsCheckNumRange tells the two
// apart.
int CConfigPlenvoINI::ReadMaxInt(int id) {
    CSharedLock lock(m_lock);
    Entry* e = FindMain(id);
    return e && HasRange(e->info) ? e->info.maximum : 0;
}

int CConfigPlenvoINI::ReadMinInt(int id) {
    CSharedLock lock(m_lock);
    Entry* e = FindMain(id);
    return e && HasRange(e->info) ? e->info.minimum : 0;
}

int CConfigPlenvoINI::ReadDefaultInt(int id) {
    CSharedLock lock(m_lock);
    Entry* e = FindMain(id);
    // Given for text settings too, since no flag is tested here.
    return e ? e->info.defaultInt : 0;
}

int CConfigPlenvoINI::GetConfigInfo(int id, const CConfigInfo*& info) {
    CSharedLock lock(m_lock);
    Entry* e = FindMain(id);
    // The main map comes first, so an id found in both gives its plain record. For an unknown id,
    // info is left as it was.
    if (!e) e = FindIndexed(id);
    if (!e) return 0;
    info = &e->info;
    return 1;
}

// ---------------------------------------------------------------------------
// Saving

void CConfigPlenvoINI::SaveINIToFile(const WCHAR* fileName) {
    CExclusiveLock lock(m_lock);
    const bool exporting = fileName != nullptr;
    for (auto& [id, e] : m_main) {
        (void)id;
        const CConfigInfo& info = e.info;
        if (info.flags & (ConfigFlag::ReadOnly | ConfigFlag::HostProfile)) continue;
        if (info.flags & ConfigFlag::UserDatabase) {
            // Only rows this run read or set: a row never loaded stays.
            if (exporting || !e.touched) continue;
            IUserSettingStore* store = GetUserSettingStore();
            if (!store) continue;
            // An empty or default value is passed as null here, while WriteIniStr hands the
            // database the full text.
            bool keep = !info.value.IsEmpty() && !EqualsStoredDefault(e, info.value);
            store->US_SetSetting((info.section + info.key).GetString(), keep ? info.value.GetString() : nullptr);
            continue;
        }
        if (!info.file) continue;  // memory only
        CString value;
        // A touched entry is taken from memory, so an export also carries changes not yet saved to
        // the setting's own file.
        if (e.touched) {
            value = info.value;
        } else if (exporting) {
            // Export what the file holds, without loading the entry.
            bool ok = false;
            CString stored = FetchStored(info, info.section, info.key, e.defaultText, true, ok);
            // A missing file or key falls back to the registered text, which the test below turns
            // into a null, so the export gets no line for it.
            value = ok && !stored.IsEmpty() ? stored : e.defaultText;
        } else {
            continue;  // never read in this run: what the file holds stays
        }
        // Defaults (built-in passwords and keys among them) are never written.
        bool keep = !value.IsEmpty() && !EqualsStoredDefault(e, value);
        // The choice between the two yields a temporary text, which the reference keeps alive to
        // the end of this pass.
        const CString& target = exporting ? CString(fileName) : *info.file;
        if (target.IsEmpty()) continue;
        // The null removes the key, so an older value does not survive in the target once the
        // setting is back at its default.
        WritePrivateProfileStringW(info.section.GetString(), info.key.GetString(),
                                   keep ? value.GetString() : nullptr, target.GetString());
    }
}

// ---------------------------------------------------------------------------
// Free functions

CString FormatStrLangID(const CString& text) {
    static const WCHAR kTag[] = u"LANGID=";
    const WCHAR* s = text.GetString();
    const int len = text.GetLength();
    std::u16string out;
    int open = -1;  // index just after the '[' of an open tag
    for (int i = 0; i < len; ++i) {
        WCHAR c = s[i];
        // From here on characters are held back until the closing bracket decides what becomes of
        // them.
        if (c == u'[') {
            open = i + 1;
        } else if (c == u']') {
            // A closing bracket without an open one is ordinary text.
            if (open < 0) {
                out += c;
            } else if (open == i) {
                out += u"[]";
                open = -1;
            } else {
                CString content(std::u16string(s + open, i - open).c_str());
                // Seven is the length of "LANGID=". The content "langid=12" matches as well, and
                // the number is read from the character after the equals sign, giving 12.
                if (content.GetLength() >= 7 && content.Left(7).CompareNoCase(kTag) == 0) {
                    int langId = DecimalValue(content.GetString() + 7);
                    CLanguage* lang = GetLanguageInstance();
                    // Without a language object the tag is dropped and nothing takes its place.
                    if (lang) {
                        CString t = lang->GetString(langId);
                        out.append(t.GetString(), t.GetLength());
                    }
                } else {
                    // Other bracketed text goes back in with its brackets.
                    out += u'[';
                    out.append(content.GetString(), content.GetLength());
                    out += u']';
                }
                open = -1;
            }
        } else if (open < 0) {
            out += c;
        }
    }
    return CString(out.c_str());
}

CString FormatStrLangIDEx(const CString& text) {
    // A text that does not start with a number gives 0 and is returned as it is.
    int n = DecimalValue(text.GetString());
    if (n != 0) {
        CLanguage* lang = GetLanguageInstance();
        if (lang) {
            CString t = lang->GetString(n);
            // A number without a language text falls through, so the caller gets the number itself
            // back.
            if (!t.IsEmpty()) return t;
        }
    }
    return text;
}

int GetGeocoderMapType() {
    CConfigPlenvoINI* reg = CStaticObject<CConfigPlenvoINI>::GetInstance();
    int type = reg->ReadIniInt(kGeocoderMapTypeId);
    // A value of -1 hands the choice to the general map type. With -1 here and 9 there the result
    // is 9; a 5 here gives 0 without asking further.
    if (type == -1) type = reg->ReadIniInt(kMapTypeId);
    switch (type) {
        case 3:
        case 9:
        case 12:
        case 13:
            return type;
        default:
            return 0;
    }
}
