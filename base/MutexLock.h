// Recursive critical section and its scoped guard.
#pragma once
#include "platform/sync.h"

class CMutexLock {
public:
    CMutexLock() { InitializeCriticalSection(&m_cs); }
    virtual ~CMutexLock() { DeleteCriticalSection(&m_cs); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    void Lock() { EnterCriticalSection(&m_cs); }
    void Unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CAutoLock {
public:
    explicit CAutoLock(CMutexLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    virtual ~CAutoLock() { Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Releases before the end of the scope; later calls do nothing.
    void Unlock() {
        if (m_pLock) {
            m_pLock->Unlock();
            m_pLock = nullptr;
        }
    }

private:
    CMutexLock* m_pLock;
};
