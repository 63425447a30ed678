/*
 * Keeps one record per device in a map that owns it, and links it into one of two lists, pending
 * or timed out, with the timedOut flag telling which. A new request enters at the front of
 * pending, ExecRequestTimeOut moves it on when it has waited long enough, and a further request of
 * its device brings it back. List view rows run over both lists as one sequence, which RowLocked
 * resolves for drawing and deleting.
 */
#include "Client/brenlow/model/stores/RequestTalkbackMgr.h"

#include <algorithm>
#include <atomic>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/model/objects/VehicleBase.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/text/DisplayFormat.h"
#include "base/Language.h"
#include "platform/cstring.h"
#include "platform/time.h"

namespace {

std::atomic<talkback::TickFn> g_tickSource{nullptr};

DWORD Tick() {
    // Loaded once, so the null test and the call see the same pointer even if SetTestTickSource
    // swaps it in between.
    talkback::TickFn fn = g_tickSource.load();
    return fn ? fn() : GetTickCount();
}

int TimeOutSeconds() { return CConfigPlenvoINI::GetInstance()->ReadIniInt(601); }

void Erase(std::vector<CRequestInfo*>& list, CRequestInfo* req) {
    auto it = std::find(list.begin(), list.end(), req);
    if (it != list.end()) list.erase(it);
}

CString CellText(const CRequestInfo& req, int row, int column) {
    CString text;
    switch (column) {
    case 0: text.Format(u"%d", row + 1); break;
    case 1:
    case 2: {
        // Both columns need the vehicle, so without one the cell stays empty. The DevID text
        // serves a vehicle that is found but yields no such device.
        CVehicleFunc vehicle = registrylookup::FindVehicleFromDevID(req.devId);
        CVehicleBase* v = vehicle.GetData();
        if (!v) break;
        if (column == 2) {
            text = v->GetColorStr();
        } else if (CDevBase* dev = v->FindDeviceByID(req.devId)) {
            text = v->GetShowNameByDev(dev);
        } else {
            text.Format(u"DevID:%d", req.devId);
        }
        break;
    }
    case 3: text.Format(u"%d", req.count); break;
    case 4: {
        SYSTEMTIME st;
        if (Time64ToLocalSystemTime(req.requestTime, &st)) {
            text.Format(u"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                        st.wSecond);
        }
        break;
    }
    case 5:
        if (req.attr1 != 0 || req.attr2 != 0) {
            text = GetLanguageInstance()->GetString(84711);
        } else if (req.timedOut) {
            text = GetLanguageInstance()->GetString(84710);
        } else {
            // With a setting of 30, a request made at second 1000 shows 18 at second 1012; a
            // repeated request renews requestTime and so restarts the count.
            const int64_t left = TimeOutSeconds() + req.requestTime - Time64Now();
            const CString pattern = GetLanguageInstance()->GetString(39653);
            text = FormatStringInt(pattern.GetString(), static_cast<int>(left));
        }
        break;
    case 7:
        // Offline needs a timed-out request with both attributes zero; a non-zero attribute keeps
        // Warning even after the time-out.
        text = (req.attr1 != 0 || req.attr2 != 0 || !req.timedOut) ? u"Warning" : u"Offline";
        break;
    default: break;
    }
    return text;
}

}  // namespace

void talkback::SetTestTickSource(TickFn fn) { g_tickSource = fn; }

CRequestTalkbackMgr::CRequestTalkbackMgr() : m_private(new Private) {}

CRequestTalkbackMgr::~CRequestTalkbackMgr() {
    Clear();
    delete m_private;
}

void CRequestTalkbackMgr::InsertRequest(int devId, short attr1, short attr2) {
    CAutoLock lock(&m_private->lock);
    const int64_t now = Time64Now();
    auto it = m_private->requests.find(devId);
    if (it != m_private->requests.end()) {
        // A request still pending keeps its place in the list and only gets the new time, so
        // pending is not strictly ordered by requestTime.
        CRequestInfo* req = it->second;
        req->count += 1;
        req->requestTime = now;
        req->attr1 = attr1;
        req->attr2 = attr2;
        if (req->timedOut) {
            // The flag and the list change together under lock A, since DeleteRequest picks the
            // list to search by this flag.
            req->timedOut = 0;
            {
                CAutoLock lockB(&m_private->timeOutLock);
                Erase(m_private->timedOutList, req);
            }
            m_private->pending.insert(m_private->pending.begin(), req);
        }
    } else {
        CRequestInfo* req = new CRequestInfo{devId, 0, now, 1, attr1, attr2};
        m_private->requests.emplace(devId, req);
        m_private->pending.insert(m_private->pending.begin(), req);
    }
    m_wavPlayCount = 0;
}

CRequestInfo* CRequestTalkbackMgr::FindRequestFromDevID(int devId) {
    CAutoLock lock(&m_private->lock);
    auto it = m_private->requests.find(devId);
    return it == m_private->requests.end() ? nullptr : it->second;
}

// With 3 pending and 2 timed-out requests, row 2 is the last pending one, row 3 gives index 0 of
// the timed-out list, and row 5 gives index 2, which is past its end and returns null.
CRequestInfo* CRequestTalkbackMgr::RowLocked(int row) {
    if (row < 0) return nullptr;
    const size_t r = static_cast<size_t>(row);
    const size_t pending = m_private->pending.size();
    if (r < pending) return m_private->pending[r];
    CAutoLock lockB(&m_private->timeOutLock);
    const size_t t = r - pending;
    return t < m_private->timedOutList.size() ? m_private->timedOutList[t] : nullptr;
}

CRequestInfo* CRequestTalkbackMgr::FindRequestFromIndex(int row) {
    CAutoLock lock(&m_private->lock);
    return RowLocked(row);
}

void CRequestTalkbackMgr::DeleteRequest(int row) {
    CRequestInfo* req = nullptr;
    {
        CAutoLock lock(&m_private->lock);
        req = RowLocked(row);
        if (!req) return;
        if (req->timedOut) {
            CAutoLock lockB(&m_private->timeOutLock);
            Erase(m_private->timedOutList, req);
        } else {
            Erase(m_private->pending, req);
        }
        m_private->requests.erase(req->devId);
    }
    delete req;
}

void CRequestTalkbackMgr::ExecRequestTimeOut(int budgetMs) {
    const int timeOut = TimeOutSeconds();
    if (timeOut == 0) return;
    // Taken before the lock, so time spent waiting for it counts against the budget.
    const DWORD start = Tick();
    CAutoLock lock(&m_private->lock);
    const int64_t now = Time64Now();
    std::vector<CRequestInfo*>& pending = m_private->pending;
    for (size_t i = 0; i < pending.size();) {
        // Unsigned difference: right across the tick's wrap.
        const DWORD elapsed = Tick() - start;
        // Tested before each request, so a budget of 0 moves nothing. A start of 0xFFFFFFF0 and a
        // tick of 0x10 give an elapsed 32.
        if (static_cast<int64_t>(elapsed) >= budgetMs) break;
        CRequestInfo* req = pending[i];
        // A recent request does not end the walk, because an older one may follow it. With a
        // setting of 30, a wait of 29 seconds stays and one of 30 is moved.
        if (now - req->requestTime < timeOut) {
            ++i;
            continue;
        }
        // The next request slides into index i, so i is not advanced on this path.
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        req->timedOut = 1;
        CAutoLock lockB(&m_private->timeOutLock);
        m_private->timedOutList.insert(m_private->timedOutList.begin(), req);
    }
}

void CRequestTalkbackMgr::Clear() {
    std::map<int, CRequestInfo*> gone;
    {
        // Every list lets go of the requests before any is freed, so no
        // reader under the locks meets a freed one.
        CAutoLock lock(&m_private->lock);
        CAutoLock lockB(&m_private->timeOutLock);
        gone.swap(m_private->requests);
        m_private->pending.clear();
        m_private->timedOutList.clear();
    }
    for (auto& kv : gone) delete kv.second;
}

void CRequestTalkbackMgr::Getdispinfo(LVITEMW& item) {
    if (!(item.mask & LVIF_TEXT)) return;
    if (!item.pszText || item.cchTextMax <= 0) return;
    CAutoLock lock(&m_private->lock);
    const CRequestInfo* req = RowLocked(item.iItem);
    if (!req) return;
    // Made under lock A: every change to a request is made under it.
    const CString text = CellText(*req, item.iItem, item.iSubItem);
    // One place is kept for the ending zero: with cchTextMax 8, a text of 10 units is cut to 7 and
    // the zero goes to index 7.
    const int n = std::min(text.GetLength(), item.cchTextMax - 1);
    std::copy_n(text.GetString(), n, item.pszText);
    item.pszText[n] = 0;
}

int CRequestTalkbackMgr::GetRequestCount() {
    CAutoLock lock(&m_private->lock);
    return static_cast<int>(m_private->pending.size());
}

int CRequestTalkbackMgr::GetTimeOutCount() {
    CAutoLock lockB(&m_private->timeOutLock);
    return static_cast<int>(m_private->timedOutList.size());
}

int CRequestTalkbackMgr::GetAllCount() {
    CAutoLock lock(&m_private->lock);
    // The map holds pending and timed-out requests alike, so this is one consistent total; adding
    // the two other counts could miss a request that moves between the calls.
    return static_cast<int>(m_private->requests.size());
}
