/*
 * Keeps the process-wide state and cleans up pooled links. Session and directory text are stored
 * under one lock, and the text is then resolved into a socket address outside it. Links wait in a
 * set under a second lock until a sweep finds them unused. Run, stepped by the thread pool, starts
 * that sweep on a tick timer.
 */
#include "Global.h"

#include <arpa/inet.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "CIOCRSock.h"
#include "VessickLog.h"
#include "base/TimeHelpers.h"
#include "net/SockHelper.h"
#include "platform/time.h"

namespace {
std::mutex g_instanceLock;
std::atomic<CGlobal*> g_instance{nullptr};

// Copies text into a fixed field, cut to the field and always terminated.
void CopyCut(char* field, size_t size, const char* text) {
    // Reads at most size - 1 characters, so a 40-byte field takes 39 and keeps its zero; null text
    // clears the field.
    size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) memcpy(field, text, n);
    // Zeroes the whole rest, so no tail of a longer earlier text stays behind.
    memset(field + n, 0, size - n);
}
}  // namespace

CGlobal::CGlobal()
    : m_nDirPort(0), m_nDecFlag(0), m_nInPool(0), m_dwLastSweep(GetTickCount()) {
    memset(m_szSession, 0, sizeof m_szSession);
    memset(m_szDirText, 0, sizeof m_szDirText);
    memset(&m_dirAddr, 0, sizeof m_dirAddr);
    m_dirAddr.sin_family = AF_INET;
}

CGlobal::~CGlobal() {
    std::vector<CIOCRSock*> left;
    {
        // Emptied under the lock but deleted after it, so no link's destructor runs with the lock
        // held.
        CAutoLock lock(&m_lockSock);
        left.assign(m_pendingSocks.begin(), m_pendingSocks.end());
        m_pendingSocks.clear();
    }
    // Skips the reference and freed checks of the sweep, so the links must be out of use by now.
    for (CIOCRSock* link : left) delete link;
}

CGlobal* CGlobal::GetInstance() {
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // object.
    CGlobal* p = g_instance.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> g(g_instanceLock);
    // Looked up again because another thread may have created the object while this one waited for
    // the mutex.
    p = g_instance.load(std::memory_order_relaxed);
    if (!p) {
        p = new CGlobal;
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

void CGlobal::DestroyInstance() {
    CGlobal* p;
    {
        std::lock_guard<std::mutex> g(g_instanceLock);
        // Pointers handed out earlier dangle after the delete; a later GetInstance builds a new
        // object.
        p = g_instance.exchange(nullptr);
    }
    delete p;
}

int CGlobal::Run() {
    if (IsTickElapsed(m_dwLastSweep.load(), kSweepMs)) {
        SweepSocks();
        m_dwLastSweep = GetTickCount();
    }
    // No pass until the next sweep (one tick past it, so that it finds its
    // time over); the pool wakes it when a test jumps the tick.
    const uint32_t gone = GetTickCount() - m_dwLastSweep.load();
    SKENNOW_PaceTPThread(this, (gone < kSweepMs ? kSweepMs - gone : 0) + SKENNOW_PASS_MS);
    return 1;
}

void CGlobal::SweepSocks() {
    CAutoLock lock(&m_lockSock);
    for (auto it = m_pendingSocks.begin(); it != m_pendingSocks.end();) {
        CIOCRSock* link = *it;
        if (!link) {
            it = m_pendingSocks.erase(it);
        } else if (link->GetRefCount() == 0 && link->IsFreed()) {
            it = m_pendingSocks.erase(it);
            delete link;
        } else {
            ++it;
        }
    }
}

void CGlobal::AddSock(CIOCRSock* link) {
    if (!link) return;
    CAutoLock lock(&m_lockSock);
    // In a set, a link added twice is still one entry and is deleted once.
    m_pendingSocks.insert(link);
}

bool CGlobal::IsSockPending(CIOCRSock* link) {
    CAutoLock lock(&m_lockSock);
    return m_pendingSocks.count(link) != 0;
}

size_t CGlobal::PendingSockCount() {
    CAutoLock lock(&m_lockSock);
    return m_pendingSocks.size();
}

void CGlobal::SetSession(const char* session) {
    {
        CAutoLock lock(&m_lockAddr);
        CopyCut(m_szSession, sizeof m_szSession, session);
    }
    // Called after the block has released m_lockAddr, which ResolveDirAddr takes itself.
    ResolveDirAddr();
}

void CGlobal::SetDirSvr(const char* address, int port) {
    {
        CAutoLock lock(&m_lockAddr);
        CopyCut(m_szDirText, sizeof m_szDirText, address);
        m_nDirPort = static_cast<uint16_t>(port & 0xFFFF);
    }
    ResolveDirAddr();
}

void CGlobal::ResolveDirAddr() {
    char text[kDirTextSize];
    {
        CAutoLock lock(&m_lockAddr);
        // This copy is what gets resolved, and it is compared with the stored text afterwards.
        memcpy(text, m_szDirText, sizeof text);
        m_dirAddr.sin_family = AF_INET;
        m_dirAddr.sin_port = htons(m_nDirPort);
    }
    // Resolved outside the lock: a slow lookup must not hold up the pool
    // threads that read the address.
    uint32_t addr = 0;
    // On failure the new port set above stays; only the IP address keeps its old value.
    if (GetHostAddr(text, &addr) != 0) {
        VessickLog(1, "CGlobal::ResolveDirAddr %s not resolved", text);
        return;
    }
    CAutoLock lock(&m_lockAddr);
    // A newer address set meanwhile resolves for itself.
    if (strcmp(text, m_szDirText) == 0) m_dirAddr.sin_addr.s_addr = addr;
}

void CGlobal::GetDirAddr(sockaddr_in* out) {
    if (!out) return;
    CAutoLock lock(&m_lockAddr);
    *out = m_dirAddr;
}

std::string CGlobal::GetSession() {
    CAutoLock lock(&m_lockAddr);
    return m_szSession;
}

std::string CGlobal::GetDirText() {
    CAutoLock lock(&m_lockAddr);
    return m_szDirText;
}

uint16_t CGlobal::GetDirPort() {
    CAutoLock lock(&m_lockAddr);
    return m_nDirPort;
}
