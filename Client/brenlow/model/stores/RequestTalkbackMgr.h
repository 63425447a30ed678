// Talkback requests that devices send (a device asking the operator to call
// it back). The host inserts a request when one arrives, runs the time-out
// step now and then, shows the requests in a virtual list view and deletes a
// request once it is handled. A request that waits longer than setting 601
// moves to the timed-out list, from which a new request of its device
// brings it back.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "base/MutexLock.h"
#include "base/StaticObject.h"
#include "platform/ui.h"
#include "platform/wintypes.h"

struct CRequestInfo {
    int32_t devId;
    int32_t timedOut;     // 1 while in the timed-out list
    int64_t requestTime;  // seconds since 1970 of the latest request
    int32_t count;        // requests received from the device
    int16_t attr1;
    int16_t attr2;
};
static_assert(sizeof(CRequestInfo) == 24, "CRequestInfo is 24 bytes");

class BRENLOW_API CRequestTalkbackMgr : public CStaticObject<CRequestTalkbackMgr> {
public:
    CRequestTalkbackMgr();
    virtual ~CRequestTalkbackMgr();
    CRequestTalkbackMgr(const CRequestTalkbackMgr&) = delete;
    CRequestTalkbackMgr& operator=(const CRequestTalkbackMgr&) = delete;

    void InsertRequest(int devId, short attr1, short attr2);
    // Pointers into the manager: valid until the next DeleteRequest or Clear.
    CRequestInfo* FindRequestFromDevID(int devId);
    // Rows 0 to pending - 1 are the pending requests (newest first), then
    // the timed-out ones (most recently timed out first).
    CRequestInfo* FindRequestFromIndex(int row);
    void DeleteRequest(int row);
    // Moves requests older than setting 601 (seconds; 0 never) to the
    // timed-out list, stopping once budgetMs of tick have passed.
    void ExecRequestTimeOut(int budgetMs);
    void Clear();
    // The text of one cell of the host's list view.
    void Getdispinfo(LVITEMW& item);
    int GetRequestCount();
    int GetTimeOutCount();
    int GetAllCount();
    // Kept for the host's request sound.
    DWORD& GetWavPlayTime() { return m_wavPlayTime; }
    int& GetWavPlayCount() { return m_wavPlayCount; }

private:
    // Lock A over the map and the pending list, lock B over the timed-out
    // list; A is always taken first.
    struct FLEET_HIDDEN Private {
        CMutexLock lock;
        std::map<int, CRequestInfo*> requests;
        std::vector<CRequestInfo*> pending;
        CMutexLock timeOutLock;
        std::vector<CRequestInfo*> timedOutList;
    };
    // Called under lock A; takes lock B for a timed-out row.
    FLEET_HIDDEN CRequestInfo* RowLocked(int row);
    Private* m_private;
    DWORD m_wavPlayTime = 0;
    int m_wavPlayCount = 0;
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CRequestTalkbackMgr);

namespace talkback {
// The tick the time-out step reads; tests give their own (null restores
// GetTickCount).
using TickFn = DWORD (*)();
void SetTestTickSource(TickFn fn);
}  // namespace talkback
