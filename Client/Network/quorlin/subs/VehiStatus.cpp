/*
 * Asks the directory server for the states of a device list at long intervals and hands the answer
 * to the host's callback. Start runs StatusProcess on a worker thread, which decides when Poll is
 * due; Poll opens a fresh connection, sends a copy of the list and checks the answer before the
 * callback sees it. The list is shared under m_lock, and m_runLock keeps Start and Stop apart.
 */
#include "subs/VehiStatus.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/LogWriter.h"
#include "base/TimeHelpers.h"
#include "dirsvr/TcpRequest.h"
#include "login/DirLogin.h"
#include "net/SockHelper.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"

namespace {
// The body's length (8 + 32 a device) must fit the request's int length.
constexpr int kMaxDevices = (0x7FFFFFFF - 8) / 32;

// Writes the low byte first whatever the host's byte order: 300 becomes 2C 01 00 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

CIVSVehiStatus::~CIVSVehiStatus() { Stop(); }

int CIVSVehiStatus::SetStatusDevice(const char* idnos, int count) {
    std::vector<char> list;
    if (count > 0) {
        if (!idnos || count > kMaxDevices) return 1;
        try {
            // Copied before the lock is taken, so the poll thread waits just for the swap, and a
            // failed allocation leaves the old list in place.
            list.assign(idnos, idnos + 32 * static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return 1;
        }
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_idnos.swap(list);
    return 0;
}

void CIVSVehiStatus::SetStatusCB(void* user, FUNVehiStatusCB fn) {
    m_statusUser.store(user);
    m_pfnStatus.store(fn);
}

bool CIVSVehiStatus::OnOwnThread() const { return m_thread.IsCurrent(); }

int CIVSVehiStatus::Start() {
    std::lock_guard<std::mutex> run(m_runLock);
    if (m_thread.IsRunning()) return 1;
    return m_thread.StartThread(&CIVSVehiStatus::ThreadProc, this) == 1 ? 0 : 1;
}

int CIVSVehiStatus::Stop() {
    if (OnOwnThread()) {
        // Waiting for itself would never end.
        WriteLog(GetLogWriter(), 4, "CIVSVehiStatus stop refused on the poll thread");
        return 1;
    }
    std::lock_guard<std::mutex> run(m_runLock);
    if (!m_thread.IsRunning()) return 1;
    m_thread.StopWithSock();
    return 0;
}

uint32_t CIVSVehiStatus::ThreadProc(void* self) {
    static_cast<CIVSVehiStatus*>(self)->StatusProcess();
    return 0;
}

// The tick decides when the time is up; the 50 ms slices merely bound a single wait.
bool CIVSVehiStatus::WaitTick(uint32_t ms) {
    const DWORD start = GetTickCount();
    while (!IsTickElapsed(start, ms))
        if (m_thread.WaitStop(kSliceMs)) return true;
    return m_thread.IsStopRequested();
}

void CIVSVehiStatus::StatusProcess() {
    // Every socket wait of this thread ends at once on a stop.
    CSockStopScope stopScope(m_thread.GetStopEvent());
    // Counting from the start puts the first poll a full kPollMs later. A failed poll leaves noted
    // alone, so the period stays elapsed and the next round, kRetryMs on, polls again.
    DWORD noted = GetTickCount();
    while (!m_thread.IsStopRequested()) {
        if (IsTickElapsed(noted, kPollMs) && Poll()) noted = GetTickCount();
        if (WaitTick(kRetryMs)) break;
    }
}

bool CIVSVehiStatus::Poll() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_idnos.empty()) return false;
    }
    const std::shared_ptr<CIDirLogin> login = GetDirLogin();
    const std::string address = login->GetSvrAddr();
    const uint16_t port = login->GetSvrPort();
    const std::string session = login->GetSession();
    SOCKET s = INVALID_SOCKET;
    if (ConnectTcpByName(&s, address.c_str(), port, kConnectMs) != 0) {
        WriteLog(GetLogWriter(), 4, "CIVSVehiStatus: no connection to %s:%u", address.c_str(),
                 static_cast<unsigned>(port));
        return false;
    }
    // Published so that StopWithSock can reach the socket while this thread is blocked on it.
    m_thread.PublishSock(s);
    std::vector<uint8_t> body;
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The list may have changed while connecting, so count and body come from the same locked
        // look at it. Three devices give 8 + 96 = 104 bytes; a list emptied meanwhile gives count
        // 0, and no request is sent.
        count = static_cast<uint32_t>(m_idnos.size() / 32);
        try {
            body.assign(8 + m_idnos.size(), 0);
        } catch (const std::bad_alloc&) {
            body.clear();
        }
        if (!body.empty()) {
            PutU32(body.data(), count);
            std::memcpy(body.data() + 8, m_idnos.data(), m_idnos.size());
        }
    }
    uint8_t status = 0;
    uint8_t* reply = nullptr;
    int replyLength = 0;
    int failed = 1;
    if (count > 0 && !body.empty())
        failed = TcpRequest(s, session.c_str(), kMain, kSub, 0, body.data(), static_cast<int>(body.size()), kReplySub,
                            &status, &reply, &replyLength, kSendMs, kRecvMs);
    // Closed ahead of the callback, so a slow host does not hold the connection open.
    m_thread.CloseOwnSock();
    if (failed) {
        WriteLog(GetLogWriter(), 4, "CIVSVehiStatus: no answer for %u devices", count);
        return false;
    }
    // For 3 devices the answer needs at least 312 bytes, and the callback's second pointer starts
    // at offset 312.
    const size_t states = kStateBytes * count;
    bool ok = false;
    if (status != 0) {
        WriteLog(GetLogWriter(), 4, "CIVSVehiStatus: answer status %u", static_cast<unsigned>(status));
    } else if (static_cast<size_t>(replyLength) < states) {
        WriteLog(GetLogWriter(), 4, "CIVSVehiStatus: answer of %d bytes for %u devices", replyLength, count);
    } else {
        ok = true;
        if (const FUNVehiStatusCB fn = m_pfnStatus.load())
            fn(reply, reply + states, static_cast<int>(count), m_statusUser.load());
    }
    // The callback's pointers lie in this buffer, so the host must copy what it wants to keep.
    std::free(reply);
    return ok;
}
