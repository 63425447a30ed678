// Reverse geocoding: addresses and cities of positions from the map
// library's geocoder, its memory and the local address cache. Positions
// nobody knows yet are queued in the geocoder; its answers come back on the
// geocoder's thread and the worker thread writes them to the cache in
// batches.
//
// Threads: callers (any thread), the geocoder's callback thread and the
// worker. The request lock guards the pending requests; the result lock the
// queued records and the finished list. Request lock before result lock;
// caller callbacks and cache writes run with no lock held.
//
// Lifetime: the library's instance lives in storage that exit never
// destroys (the worker and the geocoder's thread may still run then); the
// unload hook of a dlclose destroys it, which stops both first.
#pragma once
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/localdb/GPSAddressInfo.h"
#include "base/MutexLock.h"
#include "base/ObjPool.h"
#include "base/StaticObject.h"
#include "base/ThreadBase.h"
#include "platform/cstring.h"

class CLocalDatabaseMgr;

// A caller's answer: result non-zero with the texts, 0 for none.
typedef void (*FUNParseAddressUserCB)(int result, const WCHAR* address, const WCHAR* city, void* userData,
                                      int userValue);

// One request whose answer goes to its own callback.
struct _tagGPSAdressInfo {
    FUNParseAddressUserCB pfnCallback = nullptr;
    int32_t nUserValue = 0;
    void* pUserData = nullptr;
    int32_t nJingDu = 0;
    int32_t nWeiDu = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(_tagGPSAdressInfo) == 32, "request record layout");
static_assert(sizeof(void*) != 8 || sizeof(_tagGPSAddressInfoEx_S) == 8 + 2 * sizeof(CString),
              "lookup record layout");

class BRENLOW_API CGPSAddreeParseManager : public CThreadBase, public CStaticObject<CGPSAddreeParseManager> {
public:
    // Batches: a flush at this many answers, or once the oldest waited this long.
    static constexpr size_t kFlushCount = 101;
    static constexpr uint32_t kFlushAgeMs = 30000;
    static constexpr uint32_t kTurnMs = 500;

    // db: the address cache to use (null: the library's).
    explicit CGPSAddreeParseManager(CLocalDatabaseMgr* db = nullptr);
    ~CGPSAddreeParseManager() override;

    // 0 when the geocoder is open already; else opens it, starts the worker, 1.
    int Init();
    // 0 when the geocoder was not open; else 1. Stops the worker in both
    // cases, then answers every pending request with 0.
    int Free();
    int IsInit();
    void SetMapType(int mapType);

    // Coordinates in the map's system: the geocoder's memory only.
    int GetGPSAddress(int lng, int lat, CString& address);
    int GetGPSCity(int lng, int lat, CString& city);
    // Vehicle coordinates: geocoder memory, then the cache, then (on request)
    // a queued lookup and the coordinate text. 1 when the address is set.
    int GetGPSAddressEx(int lng, int lat, CString& address, int queueIfMissing, int track, int coordFallback);
    int GetGPSAddressCity(int lng, int lat, CString& address, CString& city, int queueIfMissing, int track,
                          int coordFallback);
    int GetGPSCityEx(int lng, int lat, CString& city);
    // Queues a lookup whose answer goes into the cache; 1 queued or known.
    int AddGPSAddressParseEx(int lng, int lat, int track, int tryKnownFirst);
    void ClearTrackPoint();

    uint32_t ThreadRun() override;

    // For tests: records alive (queued or finished), requests pending, the
    // last flush (or idle turn) of the worker.
    int LiveRecordCount() const { return m_nLiveRecords.load(); }
    size_t PendingRequestCount();
    size_t FinishedCount();
    uint32_t LastFlushTick() const { return m_dwLastFlush.load(); }

protected:
    int AddGPSAddressParse(_tagGPSAdressInfo* request);
    static void FUNParseAddressCB(int result, const WCHAR* address, const WCHAR* city, long param, int reserved,
                                  void* user);
    void DoParseAddressCB(int result, const WCHAR* address, const WCHAR* city, long param);
    void CallBackParseAddress(_tagGPSAdressInfo* request, int result, const WCHAR* address, const WCHAR* city);

    CObjPool<_tagGPSAdressInfo> m_requestPool;

private:
    typedef std::unordered_map<long, _tagGPSAddressInfoEx_S*> RecordMap;

    static uint32_t WorkerProc(void* self);
    CLocalDatabaseMgr* Db();
    _tagGPSAddressInfoEx_S* NewRecord(int lng, int lat);
    void FreeRecord(_tagGPSAddressInfoEx_S* record);
    long NextParam();
    void FlushTurn();
    void AnswerPendingWithNone(bool callCallbacks);
    void FreeResultMaps(bool finishedToo);

    CLocalDatabaseMgr* m_db;
    std::atomic<long> m_hGeocoder{0};
    std::atomic<long> m_nextParam{1};
    std::atomic<int> m_nLiveRecords{0};

    CMutexLock m_requestLock;
    std::unordered_map<long, _tagGPSAdressInfo*> m_pending;  // lookup parameter -> request

    CMutexLock m_resultLock;
    RecordMap m_normal;  // lookup parameter -> record
    RecordMap m_track;
    std::vector<_tagGPSAddressInfoEx_S*> m_finished;

    std::atomic<uint32_t> m_dwLastFlush{0};
};

template <>
BRENLOW_API CGPSAddreeParseManager* CStaticObject<CGPSAddreeParseManager>::GetInstance();

// The library's unload hook (dlclose only): stops and destroys the instance.
void DestroyGPSAddreeParseManager();
