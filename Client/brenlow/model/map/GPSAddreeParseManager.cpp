/*
 * Turns coordinates into address and city texts through a geocoder, with the local address cache
 * behind it. Lookups take two routes, told apart by where their serial number is stored: a
 * caller's request waits in m_pending under m_requestLock and is answered by callback, while a
 * record of this class waits in m_normal or m_track under m_resultLock. An answered record moves
 * to m_finished, from which the worker thread writes batches to the cache. Init opens the geocoder
 * and starts the worker; Free stops the worker, closes the geocoder and then settles what is still
 * waiting.
 */
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"

#include <pthread.h>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/localdb/LocalDatabaseMgr.h"
#include "Client/brenlow/model/map/GpsConvert.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/TimeHelpers.h"
#include "ornmere/ornmere.h"
#include "platform/process.h"

namespace {

constexpr int kCfgParseAddress = 205;
constexpr int kCfgEnableCache = 211;
constexpr int kTextUnits = 259;
constexpr int kGeocoderCacheSize = 100000;

// Asked anew for each lookup; no copy of a setting is kept in this class.
bool Setting(int id) { return CConfigPlenvoINI::GetInstance()->ReadIniInt(id) != 0; }

// Device coordinates to the current map's system.
void ToMap(int& lng, int& lat) { CGpsConvert::GetInstance()->GPSConvert(0, lng, lat, -1); }

const WCHAR* OrEmpty(const WCHAR* s) { return s ? s : u""; }

}  // namespace

CGPSAddreeParseManager::CGPSAddreeParseManager(CLocalDatabaseMgr* db) : m_requestPool(10, 1024), m_db(db) {}

// Unlike a manager left running into unload, the worker and the geocoder
// stop before anything they reach is freed.
CGPSAddreeParseManager::~CGPSAddreeParseManager() {
    StopThread(INFINITE);
    // The exchange hands the handle to one caller only, so Free and the destructor cannot both
    // close it.
    if (long h = m_hGeocoder.exchange(0)) MAP_CloseGeocoder(h);
    AnswerPendingWithNone(false);
    // With the worker stopped nobody will flush m_finished any more, so its records are freed here
    // too.
    FreeResultMaps(true);
}

CLocalDatabaseMgr* CGPSAddreeParseManager::Db() { return m_db ? m_db : CLocalDatabaseMgr::GetInstance(); }

_tagGPSAddressInfoEx_S* CGPSAddreeParseManager::NewRecord(int lng, int lat) {
    auto* r = new _tagGPSAddressInfoEx_S();
    r->nJingDu = lng;
    r->nWeiDu = lat;
    // Counts the records in existence; FreeRecord takes one off, so records have to be made and
    // freed through this pair.
    ++m_nLiveRecords;
    return r;
}

void CGPSAddreeParseManager::FreeRecord(_tagGPSAddressInfoEx_S* record) {
    if (!record) return;
    delete record;
    --m_nLiveRecords;
}

// Lookup parameters are serial numbers, never addresses: a late answer for
// a freed record must not find a new record that took its address.
long CGPSAddreeParseManager::NextParam() {
    long p = m_nextParam.fetch_add(1);
    // Skips 0 when the counter wraps, because DoParseAddressCB drops an answer whose param is 0.
    if (p == 0) p = m_nextParam.fetch_add(1);
    return p;
}

int CGPSAddreeParseManager::Init() {
    if (m_hGeocoder.load()) return 0;
    // Comes before the worker starts, since the worker asks IsProcessExiting on each turn.
    WatchProcessExit();
    const int mapType = GetGeocoderMapType();
    long h = 0;
    MAP_OpenGeocoder(mapType, kGeocoderCacheSize, mapType ? 4 : 1, &h);
    if (h) MAP_SetGeocoderCBEx(h, this, &CGPSAddreeParseManager::FUNParseAddressCB);
    m_hGeocoder = h;
    // Through a plain procedure, not the virtual body: the worker then never
    // reads the object's vtable, which a destructor rewrites before it stops it.
    StartThread(&CGPSAddreeParseManager::WorkerProc, this);
    // Says that this call did the opening, not that a geocoder was obtained; IsInit tells that
    // from the handle.
    return 1;
}

int CGPSAddreeParseManager::Free() {
    // Also after a failed open, whose worker would otherwise run into unload.
    StopThread(INFINITE);
    const long h = m_hGeocoder.exchange(0);
    if (!h) return 0;
    MAP_CloseGeocoder(h);
    AnswerPendingWithNone(true);
    // Finished records stay in m_finished: the worker of a later Init can still write them, and
    // otherwise the destructor frees them.
    FreeResultMaps(false);
    return 1;
}

void CGPSAddreeParseManager::AnswerPendingWithNone(bool callCallbacks) {
    std::vector<_tagGPSAdressInfo*> requests;
    {
        // The map is emptied under the lock but the callbacks run after its release, so a callback
        // may call back into this class without holding up other threads.
        CAutoLock lock(&m_requestLock);
        requests.reserve(m_pending.size());
        for (auto& kv : m_pending) requests.push_back(kv.second);
        m_pending.clear();
    }
    for (_tagGPSAdressInfo* r : requests) {
        if (callCallbacks) CallBackParseAddress(r, 0, u"", u"");
        m_requestPool.Release(r);
    }
}

// The records are unlinked under the lock and deleted after it. Once out of the maps, a late
// answer can no longer reach them.
void CGPSAddreeParseManager::FreeResultMaps(bool finishedToo) {
    std::vector<_tagGPSAddressInfoEx_S*> records;
    {
        CAutoLock lock(&m_resultLock);
        for (auto& kv : m_normal) records.push_back(kv.second);
        for (auto& kv : m_track) records.push_back(kv.second);
        m_normal.clear();
        m_track.clear();
        if (finishedToo) {
            records.insert(records.end(), m_finished.begin(), m_finished.end());
            m_finished.clear();
        }
    }
    for (auto* r : records) FreeRecord(r);
}

int CGPSAddreeParseManager::IsInit() { return m_hGeocoder.load() ? 1 : 0; }

void CGPSAddreeParseManager::SetMapType(int) {}

// Asks the geocoder directly and expects coordinates already in the map's system. On 0 the
// caller's text is left as it was.
int CGPSAddreeParseManager::GetGPSAddress(int lng, int lat, CString& address) {
    if (!Setting(kCfgParseAddress)) return 0;
    WCHAR buffer[kTextUnits] = {};
    if (MAP_GetCeoAddress(m_hGeocoder.load(), GetLang(lng).GetString(), GetLat(lat).GetString(), buffer,
                          kTextUnits) != 0)
        return 0;
    address = buffer;
    return 1;
}

int CGPSAddreeParseManager::GetGPSCity(int lng, int lat, CString& city) {
    // With address parsing off this reports 1 and an empty city, whereas GetGPSAddress reports 0,
    // so callers have to look at the text as well.
    if (!Setting(kCfgParseAddress)) {
        city.Empty();
        return 1;
    }
    WCHAR buffer[kTextUnits] = {};
    if (MAP_GetCeoCity(m_hGeocoder.load(), GetLang(lng).GetString(), GetLat(lat).GetString(), buffer,
                       kTextUnits) != 0)
        return 0;
    city = buffer;
    return 1;
}

// Tries the geocoder, then the cache, and only then queues a lookup and falls back to the
// coordinates as text. The fallback also makes the result 1, so 1 does not prove that an address
// was found.
int CGPSAddreeParseManager::GetGPSAddressEx(int lng, int lat, CString& address, int queueIfMissing, int track,
                                            int coordFallback) {
    address.Empty();
    if (Setting(kCfgParseAddress)) {
        // Only copies are converted: the cache and the queued lookup below take the device
        // coordinates.
        int mapLng = lng, mapLat = lat;
        ToMap(mapLng, mapLat);
        GetGPSAddress(mapLng, mapLat, address);
        if (address.IsEmpty() && Setting(kCfgEnableCache)) address = Db()->MA_FindAddress(lng, lat);
    }
    if (address.IsEmpty()) {
        if (queueIfMissing) AddGPSAddressParseEx(lng, lat, track, 1);
        if (coordFallback) address = FormatGPSToStrEx(lng, lat);
    }
    return address.IsEmpty() ? 0 : 1;
}

int CGPSAddreeParseManager::GetGPSAddressCity(int lng, int lat, CString& address, CString& city, int queueIfMissing,
                                              int track, int coordFallback) {
    address.Empty();
    city.Empty();
    if (Setting(kCfgParseAddress)) {
        int mapLng = lng, mapLat = lat;
        ToMap(mapLng, mapLat);
        // The city is asked for only once the geocoder has an address; otherwise the cache
        // supplies both texts together.
        if (GetGPSAddress(mapLng, mapLat, address)) GetGPSCity(mapLng, mapLat, city);
        if (address.IsEmpty() && Setting(kCfgEnableCache)) Db()->MA_FindAddressCity(lng, lat, address, city);
    }
    if (address.IsEmpty()) {
        if (queueIfMissing) AddGPSAddressParseEx(lng, lat, track, 1);
        if (coordFallback) address = FormatGPSToStrEx(lng, lat);
    }
    return address.IsEmpty() ? 0 : 1;
}

// Unlike the two address lookups, a missing city queues nothing here.
int CGPSAddreeParseManager::GetGPSCityEx(int lng, int lat, CString& city) {
    city.Empty();
    if (Setting(kCfgParseAddress)) {
        int mapLng = lng, mapLat = lat;
        ToMap(mapLng, mapLat);
        GetGPSCity(mapLng, mapLat, city);
        if (city.IsEmpty() && Setting(kCfgEnableCache)) city = Db()->MA_FindCity(lng, lat);
    }
    return city.IsEmpty() ? 0 : 1;
}

int CGPSAddreeParseManager::AddGPSAddressParseEx(int lng, int lat, int track, int tryKnownFirst) {
    // Either coordinate being 0 refuses the position, not just both.
    if (!Setting(kCfgParseAddress) || !m_hGeocoder.load() || lng == 0 || lat == 0) return 0;
    if (tryKnownFirst) {
        CString known;
        // The zero flags keep this probe from queueing, which would lead back into this method,
        // and from counting coordinate text as a known address.
        if (GetGPSAddressEx(lng, lat, known, 0, 0, 0)) return 1;
    }
    // The record keeps the device coordinates although the geocoder is asked with converted ones,
    // so the cache row is stored under the position that the lookups search by.
    _tagGPSAddressInfoEx_S* record = NewRecord(lng, lat);
    const long param = NextParam();
    {
        // Before the lookup is queued, so an answer at once finds it.
        CAutoLock lock(&m_resultLock);
        (track ? m_track : m_normal)[param] = record;
    }
    int mapLng = lng, mapLat = lat;
    ToMap(mapLng, mapLat);
    const CString lngText = GetLang(mapLng), latText = GetLat(mapLat);
    const long h = m_hGeocoder.load();
    const int rc = track ? MAP_GeocoderTrackAddress(h, lngText.GetString(), latText.GetString(), param)
                         : MAP_GeocoderAddress(h, lngText.GetString(), latText.GetString(), param);
    // The answer may already have come and the record been freed by another thread, so it must not
    // be touched after a successful call.
    if (rc == 0) return 1;
    {
        CAutoLock lock(&m_resultLock);
        RecordMap& map = track ? m_track : m_normal;
        auto it = map.find(param);
        // ClearTrackPoint may have taken it meanwhile.
        if (it == map.end()) return 0;
        map.erase(it);
    }
    FreeRecord(record);
    return 0;
}

// An answer that still arrives for a cleared point finds its number in no map and is dropped.
void CGPSAddreeParseManager::ClearTrackPoint() {
    MAP_ClearTrackPoint(m_hGeocoder.load());
    std::vector<_tagGPSAddressInfoEx_S*> records;
    {
        CAutoLock lock(&m_resultLock);
        for (auto& kv : m_track) records.push_back(kv.second);
        m_track.clear();
    }
    for (auto* r : records) FreeRecord(r);
}

int CGPSAddreeParseManager::AddGPSAddressParse(_tagGPSAdressInfo* request) {
    const long h = m_hGeocoder.load();
    if (!h || !request) return 0;
    // Sent as given: unlike AddGPSAddressParseEx, this route does not call ToMap.
    int lng = request->nJingDu, lat = request->nWeiDu;
    const CString lngText = GetLang(lng), latText = GetLat(lat);
    const long param = NextParam();
    // Without a callback there is nobody to tell: the request is not stored, nothing here releases
    // it, and an answer finds no entry for its number.
    if (!request->pfnCallback)
        return MAP_GeocoderTrackAddress(h, lngText.GetString(), latText.GetString(), param) == 0 ? 1 : 0;
    {
        CAutoLock lock(&m_requestLock);
        // Stored before the lookup is sent, since the answer may come before the call returns.
        // From here the request goes back to m_requestPool after its callback has run.
        m_pending[param] = request;
    }
    if (MAP_GeocoderAddress(h, lngText.GetString(), latText.GetString(), param) == 0) return 1;
    CAutoLock lock(&m_requestLock);
    m_pending.erase(param);
    return 0;
}

void CGPSAddreeParseManager::FUNParseAddressCB(int result, const WCHAR* address, const WCHAR* city, long param, int,
                                               void* user) {
    if (user) static_cast<CGPSAddreeParseManager*>(user)->DoParseAddressCB(result, address, city, param);
}

// Both routes draw their numbers from NextParam, so the requests are searched first and then the
// records. Taking the entry out under the lock makes this call its only owner.
void CGPSAddreeParseManager::DoParseAddressCB(int result, const WCHAR* address, const WCHAR* city, long param) {
    if (!param) return;
    _tagGPSAdressInfo* request = nullptr;
    {
        CAutoLock lock(&m_requestLock);
        auto it = m_pending.find(param);
        if (it != m_pending.end()) {
            request = it->second;
            m_pending.erase(it);
        }
    }
    if (request) {
        // Runs with no lock held, so the callback may start another lookup. The request is
        // released only afterwards, because the callback's arguments are read from it.
        CallBackParseAddress(request, result, OrEmpty(address), OrEmpty(city));
        m_requestPool.Release(request);
        return;
    }
    _tagGPSAddressInfoEx_S* record = nullptr;
    {
        CAutoLock lock(&m_resultLock);
        for (RecordMap* map : {&m_normal, &m_track}) {
            auto it = map->find(param);
            if (it == map->end()) continue;
            record = it->second;
            map->erase(it);
            break;
        }
        if (record && result) {
            record->strAddress = OrEmpty(address);
            record->strCity = OrEmpty(city);
            // Pushed under the same lock that took the record out of its map, so it is in one or
            // the other for anyone holding m_resultLock.
            m_finished.push_back(record);
            return;
        }
    }
    // No answer: freed, so the position is asked again when next missing.
    FreeRecord(record);
}

void CGPSAddreeParseManager::CallBackParseAddress(_tagGPSAdressInfo* request, int result, const WCHAR* address,
                                                  const WCHAR* city) {
    if (request && request->pfnCallback)
        request->pfnCallback(result, address, city, request->pUserData, request->nUserValue);
}

uint32_t CGPSAddreeParseManager::WorkerProc(void* self) {
    // The qualified name calls this class's ThreadRun directly, without virtual dispatch.
    return static_cast<CGPSAddreeParseManager*>(self)->CGPSAddreeParseManager::ThreadRun();
}

uint32_t CGPSAddreeParseManager::ThreadRun() {
    // Linux allows 15 characters and the terminator for a thread name; this one has 13, and a
    // longer one would be refused.
    pthread_setname_np(pthread_self(), "geocode-cache");
    // At exit the settings and the cache may be destroyed under this thread:
    // it touches neither once exit has begun, and only waits for the end.
    while (!WaitStop(kTurnMs))
        if (!IsProcessExiting()) FlushTurn();
    return 0;
}

void CGPSAddreeParseManager::FlushTurn() {
    std::vector<_tagGPSAddressInfoEx_S*> batch;
    {
        CAutoLock lock(&m_resultLock);
        // A batch is due when enough records have gathered or the last flush is old enough. While
        // the list is empty the time is moved forward, so the age counts from about when the first
        // record arrived.
        if (m_finished.size() >= kFlushCount || (!m_finished.empty() && IsTickElapsed(m_dwLastFlush, kFlushAgeMs)))
            batch.swap(m_finished);
        else if (m_finished.empty())
            m_dwLastFlush = GetTickCount();
    }
    if (batch.empty()) return;
    // The process is ending: the settings and the cache may be gone already.
    if (!IsProcessExiting() && Setting(kCfgEnableCache))
        Db()->MA_BetchInsert(batch.data(), static_cast<int>(batch.size()));
    // Freed whether written or not: with the cache setting off, the finished answers are simply
    // dropped.
    for (auto* r : batch) FreeRecord(r);
    m_dwLastFlush = GetTickCount();
}

size_t CGPSAddreeParseManager::PendingRequestCount() {
    CAutoLock lock(&m_requestLock);
    return m_pending.size();
}

// Counts answered records waiting for the next flush, not lookups still under way.
size_t CGPSAddreeParseManager::FinishedCount() {
    CAutoLock lock(&m_resultLock);
    return m_finished.size();
}
