/*
 * Opens the local SQLite files at login, owns their handles and table objects, and forwards the
 * client's calls to them. The user lock guards user.db, app.db and their tables; the address cache
 * has its own reader and writer lock, so lookups can run side by side. InitLocalDatabase may be
 * called again: it opens what is not open yet, and replaces the user tables when the user folder
 * changed. A forwarded call first takes its lock and then tests its table slot, since a slot is
 * null when its table could not be attached or was closed. Where both locks are held, the user
 * lock is taken first.
 */
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "Client/brenlow/config/AlarmClientTests.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/localdb/LocalDatabaseSeams.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/string.h"

namespace {

// Borrowed pointers: nothing here deletes them, so an installed object has to outlive its use. The
// release store and acquire load make a fully built object visible to the thread that reads the
// pointer.
std::atomic<ILocalDbFolders*> g_folders{nullptr};
std::atomic<ILocalDbVehicleLookup*> g_vehicles{nullptr};

// The folder manager's folders, when nothing else is installed.
class MgrConfigFolders final : public ILocalDbFolders {
public:
    CString GetUserAppDataPath() override { return CMgrConfig::GetInstance()->GetUserAppDataPath(); }
    CString GetAppPath() override { return CMgrConfig::GetInstance()->GetAppPath(); }
    CString GetAppDataPath() override { return CMgrConfig::GetInstance()->GetAppDataPath(); }
};
MgrConfigFolders g_mgrConfigFolders;

constexpr int kCurrentLanguageSetting = 431;
constexpr int kEditionCommonTexts = 27;

// A folder joined with a file name; empty for an empty folder.
std::string JoinPath(const CString& folder, const char* file) {
    // The empty result travels on to OpenFile, which then opens nothing. A slash is added only
    // where the folder lacks one: "/data" and "/data/" both give "/data/user.db".
    if (folder.IsEmpty()) return std::string();
    std::string path = Utf16ToUtf8(folder.View());
    if (path.back() != '/') path += '/';
    return path + file;
}

// Serialized mode on every connection, whatever the library was built with;
// a failed open closes the handle it may still have made.
sqlite3* OpenFile(const std::string& path, bool readOnly) {
    if (path.empty()) return nullptr;
    sqlite3* db = nullptr;
    // A writable file is created when it is missing; a read-only one has to exist.
    int flags = SQLITE_OPEN_FULLMUTEX | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

template <class T>
void DeleteSlot(T*& slot) {
    delete slot;
    slot = nullptr;
}

}  // namespace

void SetLocalDbFolders(ILocalDbFolders* folders) { g_folders.store(folders, std::memory_order_release); }
ILocalDbFolders* GetLocalDbFolders() { return g_folders.load(std::memory_order_acquire); }
void SetLocalDbVehicleLookup(ILocalDbVehicleLookup* lookup) { g_vehicles.store(lookup, std::memory_order_release); }
ILocalDbVehicleLookup* GetLocalDbVehicleLookup() { return g_vehicles.load(std::memory_order_acquire); }

namespace {

// A read connection of the address file with its prepared lookup.
struct AddressReader {
    sqlite3* db = nullptr;
    std::unique_ptr<SqlStatement> find;  // finalized before the handle closes
    // The statement is reset by hand because members are destroyed only after this body.
    // sqlite3_close refuses a connection that still has a prepared statement, and the handle would
    // be left open.
    ~AddressReader() {
        find.reset();
        sqlite3_close(db);
    }
};

}  // namespace

struct CLocalDatabaseMgr::Private {
    // The address lock: lookups share it, every other use of the address
    // slot takes it alone, and a waiting writer stops new lookups (a flush
    // is never starved by a stream of them). Lookups run on read
    // connections of their own, so they do not queue on one connection;
    // the pool is closed whenever the slot or the file changes, which only
    // happens while nobody reads.
    std::mutex gate;
    // One condition variable serves both waiting lookups and waiting writers, so every change of
    // the counters below is announced to all of them.
    std::condition_variable gateCv;
    int readers = 0;
    int writersWaiting = 0;
    bool writer = false;
    std::vector<std::unique_ptr<AddressReader>> idleReaders;
    // Counts the idle connections, those in use and those reserved but still being opened. It is
    // what MaxAddressReaders limits.
    int openReaders = 0;
    std::string addressPath;

    sqlite3* address = nullptr;  // kestroAddress.db
    sqlite3* user = nullptr;     // user.db
    sqlite3* app = nullptr;      // app.db
    // Owned table objects. Each borrows a handle from above, so it must be deleted before that
    // handle is closed.
    CLocalDatabaseClientImage* clientImages = nullptr;
    CLocalDatabaseServerImage* serverImages = nullptr;
    CLocalDatabaseAlarmLinkage* alarmLinkage = nullptr;
    CLocalDatabaseMapAddress* addressCache = nullptr;
    CLocalDatabaseAdminRegion* adminRegion = nullptr;
    CLocalDatabaseSetting* settings = nullptr;
    CLocalDatabaseCommonText* commonTexts = nullptr;
    CLocalDatabaseJTSendTextResult* history = nullptr;
    std::string userPath;  // the open user.db
    // Backs the pointer that JTST_GetAllData hands out, so clearing or refilling it ends the life
    // of the rows a caller got earlier.
    std::vector<_tagQueryJTSendTextTask_S> historyList;
};

namespace {

// One lookup at a time uses a reader, so it needs no mutex of SQLite's.
std::unique_ptr<AddressReader> OpenAddressReader(const std::string& path, const CString& sql) {
    // Every failure returns null, and the half-built reader's destructor then closes whatever
    // handle was made.
    if (path.empty()) return nullptr;
    std::unique_ptr<AddressReader> reader(new AddressReader());
    if (sqlite3_open_v2(path.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return nullptr;
    reader->find.reset(new SqlStatement(reader->db, sql));
    if (!reader->find->Ok()) return nullptr;
    return reader;
}

// Between 2 and 16: 8 cores give 8 and 64 give 16. hardware_concurrency may return 0 when it does
// not know, which gives 2.
int MaxAddressReaders() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::min(16, std::max(2, cores));
}

}  // namespace

// The address lock taken alone.
class FLEET_HIDDEN CLocalDatabaseMgr::AddressWrite {
public:
    // The writer announces itself before it waits, and new lookups hold back while writersWaiting
    // is not 0. The gate mutex is held only while the state changes; the writer flag is what keeps
    // others out afterwards. The lock is not recursive: taking it twice on one thread waits
    // forever.
    explicit AddressWrite(Private& p) : m_p(p) {
        std::unique_lock<std::mutex> lock(m_p.gate);
        ++m_p.writersWaiting;
        m_p.gateCv.wait(lock, [this] { return !m_p.writer && m_p.readers == 0; });
        --m_p.writersWaiting;
        m_p.writer = true;
    }
    ~AddressWrite() {
        std::lock_guard<std::mutex> lock(m_p.gate);
        m_p.writer = false;
        m_p.gateCv.notify_all();
    }
    // Closes the lookups' connections (nobody reads while this is held).
    void DropReaders() {
        std::vector<std::unique_ptr<AddressReader>> idle;
        {
            std::lock_guard<std::mutex> lock(m_p.gate);
            idle.swap(m_p.idleReaders);
            m_p.openReaders = 0;
        }
    }
    AddressWrite(const AddressWrite&) = delete;
    AddressWrite& operator=(const AddressWrite&) = delete;

private:
    Private& m_p;
};

// Installed at once, so the folder manager's Init(1) reaches us.
CLocalDatabaseMgr::CLocalDatabaseMgr(const Limits& limits) : m_p(new Private()), m_limits(limits) {
    SetUserSettingStore(&m_store);
}

CLocalDatabaseMgr::~CLocalDatabaseMgr() {
    // Uninstalled only if it is still ours, so a store that someone else installed later stays in
    // place. This comes before closing, as m_store ends with this object.
    if (GetUserSettingStore() == &m_store) SetUserSettingStore(nullptr);
    CloseAll();
    delete m_p;
    m_p = nullptr;
}

// Takes both locks, because the address cache is deleted along with the user tables. Pooled
// readers and table objects go before the handles they use; closing a null handle does nothing.
void CLocalDatabaseMgr::CloseAll() {
    CAutoLock user(&m_userLock);
    AddressWrite address(*m_p);
    address.DropReaders();
    CloseUserDatabase(true);
    sqlite3_close(m_p->address);
    sqlite3_close(m_p->app);
    m_p->address = m_p->app = nullptr;
}

// Under the user lock (and the address lock with the address cache).
void CLocalDatabaseMgr::CloseUserDatabase(bool withAddressCache) {
    DeleteSlot(m_p->clientImages);
    DeleteSlot(m_p->serverImages);
    DeleteSlot(m_p->alarmLinkage);
    if (withAddressCache) DeleteSlot(m_p->addressCache);
    DeleteSlot(m_p->adminRegion);
    DeleteSlot(m_p->settings);
    DeleteSlot(m_p->commonTexts);
    DeleteSlot(m_p->history);
    m_p->historyList.clear();
    sqlite3_close(m_p->user);
    m_p->user = nullptr;
    m_p->userPath.clear();
}

sqlite3* CLocalDatabaseMgr::HandleForTests(int which) {
    CAutoLock user(&m_userLock);
    AddressWrite address(*m_p);
    return which == 0 ? m_p->user : which == 1 ? m_p->address : m_p->app;
}

// Takes over the table: on failure it is deleted here, so the caller must store the pointer only
// when true comes back. The second TableExists decides, not the code of CreateTable.
bool CLocalDatabaseMgr::AttachTable(sqlite3* db, CLocalDatabaseBase* table) {
    table->SetHandle(db);
    if (!table->TableExists()) table->CreateTable();
    if (table->TableExists()) return true;
    delete table;
    return false;
}

// Opens user.db with its tables, then app.db and the region table, then the address file with its
// cache. Each step is skipped if its result is already there, and a file that fails to open leaves
// its slots null for a later call to try again. The user lock is released before the address lock
// is taken.
void CLocalDatabaseMgr::InitLocalDatabase(int login) {
    if (!login || !m_p) return;
    if (!sqlite3_threadsafe()) {
        OutputDebugStringA("local databases: SQLite is not thread-safe, nothing opened\n");
        return;
    }
    ILocalDbFolders* folders = GetLocalDbFolders();
    if (!folders) folders = &g_mgrConfigFolders;
    // Everything the registry knows is read here, before either lock.
    const std::string userPath = JoinPath(folders->GetUserAppDataPath(), "user.db");
    CString appFolder = folders->GetAppPath();
    const std::string appPath = appFolder.IsEmpty() ? std::string() : Utf16ToUtf8(appFolder.View()) + "app.db";
    const std::string addressPath = JoinPath(folders->GetAppDataPath(), "kestroAddress.db");
    const bool commonTexts = CVersionsMgr::GetInstance()->IsVersions(kEditionCommonTexts) != 0;
    const CString languageFolder = CLangMgr::GetInstance()->GetCurrentLangFile();
    // A negative map type means no address cache is made below. The language setting is read only
    // for map type 0; other types pass 0.
    const int mapType = GetGeocoderMapType();
    const int language = mapType == 0 ? CConfigPlenvoINI::GetInstance()->ReadIniInt(kCurrentLanguageSetting) : 0;

    bool userOpen = false;
    {
        CAutoLock lock(&m_userLock);
        // Another user's folder: that user's data is closed before anything
        // of the new one opens.
        if (m_p->user && m_p->userPath != userPath) CloseUserDatabase(false);
        if (!m_p->user && !userPath.empty()) {
            m_p->user = OpenFile(userPath, false);
            if (m_p->user) {
                m_p->userPath = userPath;
                // The slot is written only after the attach succeeded; a failed table has already
                // been deleted and the slot stays null.
                auto attach = [&](auto*& slot, auto* table) {
                    if (AttachTable(m_p->user, table)) slot = table;
                };
                attach(m_p->clientImages, new CLocalDatabaseClientImage(m_limits.clientImages));
                attach(m_p->serverImages, new CLocalDatabaseServerImage(m_limits.serverImages));
                attach(m_p->alarmLinkage, new CLocalDatabaseAlarmLinkage());
                attach(m_p->settings, new CLocalDatabaseSetting());
                // Without this edition both slots stay null, and the calls that use them take
                // their early way out.
                if (commonTexts) {
                    attach(m_p->commonTexts, new CLocalDatabaseCommonText());
                    attach(m_p->history, new CLocalDatabaseJTSendTextResult(m_limits.history));
                }
                // Runs after the attach, since the tables need their handle before anything can be
                // counted.
                if (m_p->clientImages) m_p->clientImages->LoadCount();
                if (m_p->serverImages) m_p->serverImages->LoadCount();
                if (m_p->history) m_p->history->LoadCount();
            }
        }
        // app.db is opened only next to an open user.db. It is not tied to the user, so it stays
        // open when the user changes.
        if (m_p->user && !m_p->app && !appPath.empty() && IsExistingFilePath(appPath.c_str()))
            m_p->app = OpenFile(appPath, true);
        // The region object reads "app.db" and keeps the user's pick in
        // "user.db"; a new user gets a new one.
        if (m_p->user && m_p->app && !m_p->adminRegion) {
            auto* table = new CLocalDatabaseAdminRegion(m_p->app, languageFolder);
            if (AttachTable(m_p->user, table)) m_p->adminRegion = table;
        }
        // Also true when the database was already open from an earlier call, so an unfinished
        // seeding gets another try.
        userOpen = m_p->user && m_p->settings;
    }
    if (userOpen) {
        SetUserSettingStore(&m_store);  // the registry's settings come from this user.db
        SeedAlarmActions();
    }

    AddressWrite lock(*m_p);
    // Opened once: a later call with a different folder keeps the file and path already in use.
    // The path is kept because the lookup connections open the same file themselves.
    if (!m_p->address) {
        m_p->address = OpenFile(addressPath, false);
        if (m_p->address) m_p->addressPath = addressPath;
    }
    if (!m_p->address) return;
    if (!m_p->addressCache && mapType >= 0) {
        // A pooled reader carries the statement prepared for an earlier cache object, so none may
        // remain when a new one takes the slot.
        lock.DropReaders();
        auto* table = new CLocalDatabaseMapAddress(mapType, language);
        if (AttachTable(m_p->address, table)) m_p->addressCache = table;
    }
}

// Drops the cache object and lets InitLocalDatabase build one for the map type now in force. The
// inner block must end first, because InitLocalDatabase takes the address lock itself and a second
// take on this thread would never return.
int CLocalDatabaseMgr::MA_ChangeMapType() {
    {
        if (!m_p) return 1;
        AddressWrite lock(*m_p);
        lock.DropReaders();
        DeleteSlot(m_p->addressCache);
    }
    InitLocalDatabase(1);
    return 1;
}

// ---- client and server images

int CLocalDatabaseMgr::CI_InsertData(const _tagCaptureImage_S& image) {
    // The lock comes before the test of the slot, since a login on another thread may delete the
    // table in between.
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->clientImages) return 1;
    return m_p->clientImages->InsertData(image);
}

int CLocalDatabaseMgr::CI_UpdateData(const WCHAR* path, const WCHAR* note) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->clientImages) return 1;
    return m_p->clientImages->UpdateData(path, note);
}

int CLocalDatabaseMgr::CI_DeleteData(const WCHAR* path) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->clientImages) return 1;
    return m_p->clientImages->DeleteData(path);
}

// The query needs at least eight fields: group, device, channel, mode, day, first second, last
// second and type. The return value is 1 on every path, so the result is read from count alone. An
// early return leaves count untouched, so the caller should preset it.
int CLocalDatabaseMgr::CI_SearchData(const WCHAR* query, _tagCaptureImage_S** rows, int& count) {
    if (!query) return 1;
    std::vector<CString> fields;
    CString text(query);
    int start = 0;
    for (;;) {
        int bar = text.Find(u'|', start);
        if (bar < 0) {
            fields.push_back(text.Mid(start));
            break;
        }
        fields.push_back(text.Mid(start, bar - start));
        start = bar + 1;
    }
    if (fields.size() < 8) return 1;

    // The vehicle lookups run before the lock: the registry has locks of its own.
    CLocalDatabaseClientImage::Query q;
    ILocalDbVehicleLookup* vehicles = GetLocalDbVehicleLookup();
    int group = Wtoi(fields[0]);
    // A group other than 0 wins and the device field is then ignored. Without an installed lookup
    // the vehicle list stays empty.
    if (group != 0) {
        q.byVehicleList = true;
        if (vehicles) q.vehicleIds = vehicles->GetGroupAllVehicleIds(group);
    } else if (!fields[1].IsEmpty() && vehicles) {
        std::string idno = Utf16ToAnsi(fields[1].View());
        int id = 0;
        if (vehicles->FindVehicleIdFromDev(idno.c_str(), id)) {
            q.byVehicle = true;
            q.vehicleId = id;
        }
    }
    int channel = Wtoi(fields[2]);
    // Both 98 and -1 mean no filter by channel.
    if (channel != 98 && channel != -1) {
        q.byChannel = true;
        q.channel = channel;
    }
    int mode = Wtoi(fields[3]);
    int unionType = Wtoi(fields[7]);
    // Mode 1 filters only with a type other than 0. Any other combination, except mode 0, leaves
    // the query's default.
    if (mode == 1 && unionType != 0) {
        q.unionMode = 1;
        q.unionType = static_cast<uint16_t>(unionType);
    } else if (mode == 0) {
        q.unionMode = 0;
    }
    // Both bounds use the same day field, so one search covers a single day at most.
    q.timeFrom = fields[4] + u" " + FormatSecond(Wtoi(fields[5]));
    q.timeTo = fields[4] + u" " + FormatSecond(Wtoi(fields[6]));

    std::vector<_tagCaptureImage_S> found;
    {
        CAutoLock lock(&m_userLock);
        if (!m_p || !m_p->clientImages) return 1;
        found = m_p->clientImages->Search(q);
    }
    count = static_cast<int>(found.size());
    // With a null rows only the count is reported. Otherwise the caller gets an array of its own
    // from BrenlowAllocArray, copied after the lock was released; with no match *rows is not
    // written.
    if (count > 0 && rows) {
        _tagCaptureImage_S* array = BrenlowAllocArray<_tagCaptureImage_S>(found.size());
        if (!array) {
            count = 0;
            return 1;
        }
        std::memcpy(array, found.data(), found.size() * sizeof(_tagCaptureImage_S));
        *rows = array;
    }
    return 1;
}

int CLocalDatabaseMgr::SI_InsertData(const _tagGPSFile& file, const WCHAR* path) {
    ILocalDbVehicleLookup* vehicles = GetLocalDbVehicleLookup();
    if (!vehicles) return 1;
    // One byte longer than the field and zeroed, so an id that fills the field completely still
    // ends in a zero.
    char idno[sizeof file.szDevIDNO + 1] = {};
    std::memcpy(idno, file.szDevIDNO, strnlen(file.szDevIDNO, sizeof file.szDevIDNO));
    int vehicleId = 0;
    // The vehicle is looked up before the user lock is taken, as in CI_SearchData. An unknown
    // device stores nothing and returns 1.
    if (!vehicles->FindVehicleIdFromDev(idno, vehicleId)) return 1;
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->serverImages) return 1;
    return m_p->serverImages->InsertData(vehicleId, file, path);
}

// ---- settings

bool CLocalDatabaseMgr::IsUserDatabaseOpen() {
    CAutoLock lock(&m_userLock);
    return m_p && m_p->user && m_p->settings;
}

// The value starts as the default and is handed to the table that way, so a closed database or a
// null key gives the default back.
CString CLocalDatabaseMgr::US_GetSetting(const WCHAR* key, const WCHAR* defaultValue) {
    CAutoLock lock(&m_userLock);
    CString value(defaultValue);
    if (!m_p || !m_p->settings || !key) return value;
    m_p->settings->Get(CString(key), value);
    return value;
}

int CLocalDatabaseMgr::US_SetSetting(const WCHAR* key, const WCHAR* value) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->settings || !key) return 0;
    // Turns the table's code around: here 1 means stored and 0 means failed, unlike the insert
    // calls above, where 0 is success.
    return m_p->settings->Set(CString(key), value) == 0 ? 1 : 0;
}

namespace {
// "Main", 2 and 5 give "Main_2_5"; a null name gives "_2_5". These keys share the settings table
// with the plain settings, so both draw on one set of names.
CString WndCtrlKey(const WCHAR* name, int a, int b) {
    CString key;
    key.Format(u"%s_%d_%d", name ? name : u"", a, b);
    return key;
}
}  // namespace

CString CLocalDatabaseMgr::US_GetWndCtrlData(const WCHAR* name, int a, int b) {
    return US_GetSetting(WndCtrlKey(name, a, b), u"");
}

int CLocalDatabaseMgr::US_SetWndCtrlData(const WCHAR* name, int a, int b, const WCHAR* value) {
    return US_SetSetting(WndCtrlKey(name, a, b), value);
}

// ---- common texts

int CLocalDatabaseMgr::CT_GetCount() {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->commonTexts) return 1;
    int n = 0;
    return m_p->commonTexts->GetCount(n) == 0 ? n : 0;
}

int CLocalDatabaseMgr::CT_GetText(int index, CString& text) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->commonTexts) return 1;
    CString key;
    key.Format(u"%d", index);
    // Any failure code is flattened to 1. The index is stored as decimal text, so reader and
    // writer must format it alike.
    return m_p->commonTexts->Get(key, text) == 0 ? 0 : 1;
}

int CLocalDatabaseMgr::CT_SetText(int index, const WCHAR* text) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->commonTexts) return 1;
    CString key;
    key.Format(u"%d", index);
    return m_p->commonTexts->Set(key, text);
}

// ---- text-message history

int CLocalDatabaseMgr::JTST_InsertData(_tagQueryJTSendTextTask_S& task) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->history) return 1;
    return m_p->history->InsertData(task);
}

// Returns 1 whether or not there are rows; count tells. The rows stay owned by the manager: the
// caller must not free them, and they are gone after the next call or once the user database is
// closed.
int CLocalDatabaseMgr::JTST_GetAllData(_tagQueryJTSendTextTask_S** rows, int& count) {
    CAutoLock lock(&m_userLock);
    count = 0;
    if (!m_p) return 1;
    m_p->historyList.clear();
    if (m_p->history) m_p->history->GetAllData(m_p->historyList);
    count = static_cast<int>(m_p->historyList.size());
    if (count && rows) *rows = m_p->historyList.data();
    return 1;
}

// ---- alarm actions

int CLocalDatabaseMgr::LAL_InsertData(const _tagAlarmBaseAction& action) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->alarmLinkage) return 1;
    return m_p->alarmLinkage->InsertData(action);
}

int CLocalDatabaseMgr::LAL_FindData(_tagAlarmBaseAction& action) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->alarmLinkage) return 1;
    return m_p->alarmLinkage->FindData(action);
}

int CLocalDatabaseMgr::LAL_DeleteData(const _tagAlarmBaseAction& action) {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->alarmLinkage) return 1;
    return m_p->alarmLinkage->DeleteData(action);
}

int CLocalDatabaseMgr::LAL_Begin() {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->alarmLinkage) return 1;
    return m_p->alarmLinkage->Begin();
}

int CLocalDatabaseMgr::LAL_Commit() {
    CAutoLock lock(&m_userLock);
    if (!m_p || !m_p->alarmLinkage) return 1;
    return m_p->alarmLinkage->Commit();
}

// Runs outside our locks: the settings go through the registry, which
// calls back into the setting table under its own lock. The done flag is
// set only when every row went in, so a failed run is tried again at the
// next login.
void CLocalDatabaseMgr::SeedAlarmActions() {
    constexpr int kSeedDone = 1106;
    CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
    if (!IsTRASKELCustom() || cfg->ReadIniInt(kSeedDone) != 0) return;
    bool all = true;
    for (int type : kSeededAlarmTypes) {
        _tagAlarmBaseAction a;
        // Reserved and padding bytes are zeroed too, and the empty SoundFile is what the test
        // below relies on when no row is found.
        std::memset(&a, 0, sizeof a);
        a.VehiID = -1;
        a.AlarmType = type;
        a.ActionValid = 1;
        // The result is ignored on purpose of the flow: a found row fills the record and keeps its
        // preview, snapshot and record settings, while a miss leaves the zeroed one with its keys.
        LAL_FindData(a);
        a.ActionFlags |= AlarmActionFlag::Sound | AlarmActionFlag::OtherA;
        // A sound already chosen is kept. The parameter and the time window are overwritten in
        // either case.
        if (a.SoundFile[0] == 0) std::strcpy(a.SoundFile, "Alarm1.wav");
        a.SoundParam = 3;
        a.BeginSecond = 0;
        // 86399 is 23:59:59, so the window covers the whole day.
        a.EndSecond = 86399;
        if (LAL_InsertData(a) != 0) all = false;
    }
    if (all) cfg->WriteIniInt(kSeedDone, 1);
}

// ---- administrative regions

#define AR_FORWARD(call)                              \
    CAutoLock lock(&m_userLock);                      \
    if (!m_p || !m_p->app || !m_p->adminRegion) return 0; \
    m_p->adminRegion->call;                           \
    return 1

// Each of these functions is the macro's whole body: 0 when app.db or the region table is missing,
// else 1 once the call was made. The 1 does not tell whether a row was found, so callers must look
// at the output.
int CLocalDatabaseMgr::AR_GetProvinceData(std::map<int, CString>& out) { AR_FORWARD(ProvinceNames(out)); }
int CLocalDatabaseMgr::AR_GetProvinceIDData(std::map<int, int>& out) { AR_FORWARD(ProvinceIds(out)); }
int CLocalDatabaseMgr::AR_GetCityData(int provinceId, std::map<int, CString>& out) {
    AR_FORWARD(CityNames(provinceId, out));
}
int CLocalDatabaseMgr::AR_GetCityIDData(int provinceId, std::map<int, int>& out) {
    AR_FORWARD(CityIds(provinceId, out));
}
int CLocalDatabaseMgr::AR_GetDistrictIDFromProvinceID(int provinceId, std::map<int, int>& out) {
    AR_FORWARD(DistrictIdsOfProvince(provinceId, out));
}
int CLocalDatabaseMgr::AR_GetDistrictIDFromCityID(int cityId, std::map<int, int>& out) {
    AR_FORWARD(DistrictIdsOfCity(cityId, out));
}
int CLocalDatabaseMgr::AR_GetName(int districtId, CString& text) { AR_FORWARD(DistrictName(districtId, text)); }
int CLocalDatabaseMgr::AR_GetAreaName(int districtId, CString& text) {
    AR_FORWARD(DistrictMapName(districtId, text));
}
int CLocalDatabaseMgr::AR_GetJingDu(int id, CString& text) { AR_FORWARD(JingDu(id, text)); }
int CLocalDatabaseMgr::AR_GetWeiDu(int id, CString& text) { AR_FORWARD(WeiDu(id, text)); }
int CLocalDatabaseMgr::AR_GetSelCityID(CString& text) { AR_FORWARD(GetSel(text)); }
int CLocalDatabaseMgr::AR_SetSelCityID(const WCHAR* text) { AR_FORWARD(SetSel(text)); }
#undef AR_FORWARD

// ---- address cache

int CLocalDatabaseMgr::MA_InsertData(int lng, int lat, const WCHAR* address, const WCHAR* city) {
    // Writes go through the one writable connection with the address lock held alone, so no lookup
    // runs meanwhile.
    if (!m_p) return 1;
    AddressWrite lock(*m_p);
    if ( !m_p->addressCache || m_p->addressCache->GetMapType() < 0) return 1;
    return m_p->addressCache->InsertData(lng, lat, address, city);
}

int CLocalDatabaseMgr::MA_BetchInsert(_tagGPSAddressInfoEx_S** items, int count) {
    if (!m_p) return 1;
    // The lock is held once for the whole batch, so lookups wait until all its items are in.
    AddressWrite lock(*m_p);
    if ( !m_p->addressCache || m_p->addressCache->GetMapType() < 0) return 1;
    return m_p->addressCache->BatchInsert(items, count);
}

// Enters the gate as a reader, takes or opens a connection, searches outside the gate mutex and
// then gives the connection back. Several lookups can thus search at once, each on its own
// connection. If none could be opened, the search is repeated on the writable connection.
int CLocalDatabaseMgr::MA_FindAddressCity(int lng, int lat, CString& address, CString& city) {
    if (!m_p) return 1;
    Private& p = *m_p;
    std::unique_ptr<AddressReader> reader;
    bool reserved = false;
    {
        std::unique_lock<std::mutex> lock(p.gate);
        // Waits for three things: no active writer, no waiting writer, and either an idle
        // connection or room to open one.
        p.gateCv.wait(lock, [&] {
            return !p.writer && p.writersWaiting == 0 && (!p.idleReaders.empty() || p.openReaders < MaxAddressReaders());
        });
        ++p.readers;
        if (!p.idleReaders.empty()) {
            reader = std::move(p.idleReaders.back());
            p.idleReaders.pop_back();
        } else {
            // The place is counted before the file is opened, so lookups arriving together cannot
            // pass the limit.
            ++p.openReaders;  // opened below, outside the gate
            reserved = true;
        }
    }
    // Until the gate is left no writer runs: the slot and the file stay.
    int rc = 1;
    bool alone = false;
    if (p.addressCache && p.addressCache->GetMapType() >= 0) {
        // The slot and the path may be read without the gate mutex here, because readers is above
        // 0 and writers wait for it to reach 0.
        if (!reader) reader = OpenAddressReader(p.addressPath, p.addressCache->FindSql());
        if (reader)
            rc = CLocalDatabaseMapAddress::Find(*reader->find, lng, lat, address, city);
        else
            alone = true;
    }
    {
        // A connection goes back to the pool whatever the search returned. A reserved place that
        // never got one is given up again, otherwise the limit would shrink with each failed open.
        std::lock_guard<std::mutex> lock(p.gate);
        if (reader)
            p.idleReaders.push_back(std::move(reader));
        else if (reserved)
            --p.openReaders;
        --p.readers;
        // Wakes a writer waiting for the last reader as well as lookups waiting for a connection.
        p.gateCv.notify_all();
    }
    if (!alone) return rc;
    // No read connection could be opened: the writers' connection, alone.
    AddressWrite lock(p);
    if (!p.addressCache || p.addressCache->GetMapType() < 0) return 1;
    return p.addressCache->Find(lng, lat, address, city);
}

// The result code is dropped, so a lookup that could not run shows up as an empty text.
CString CLocalDatabaseMgr::MA_FindAddress(int lng, int lat) {
    CString address;
    CString city;
    MA_FindAddressCity(lng, lat, address, city);
    return address;
}

CString CLocalDatabaseMgr::MA_FindCity(int lng, int lat) {
    CString address;
    CString city;
    MA_FindAddressCity(lng, lat, address, city);
    return city;
}
