// The one process-wide object of the library: login session, directory
// server address, deferred deletion of pooled links, shared live-view tasks.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "SharedTaskTable.h"
#include "SkennowThreadBase.h"
#include "base/MutexLock.h"

class CIOCRSock;
class CIRPTransmit;

class CGlobal : public CSkennowThreadBase {
public:
    // Sweep period of the pending-deletion set.
    static constexpr uint32_t kSweepMs = 5000;
    static constexpr size_t kSessionSize = 40;  // 39 characters and the zero
    static constexpr size_t kDirTextSize = 80;  // 79 characters and the zero

    CGlobal();
    // Deletes the links still pending; leaves the shared tasks to their handles.
    ~CGlobal() override;

    // The one instance, created on first use (safe against concurrent first calls).
    static CGlobal* GetInstance();
    // At unload: deletes the instance, if any, and forgets it.
    static void DestroyInstance();

    // Thread-pool step: every 5000 ms deletes the pending links that nobody
    // references and the network pool has freed. Returns 1.
    int Run() override;

    // Login session (cut to 39 characters), then the directory address is
    // resolved again.
    void SetSession(const char* session);
    // Directory address text (cut to 79 characters) and port (low 16 bits),
    // then resolved.
    void SetDirSvr(const char* address, int port);
    // Resolves the stored text into the directory address; an unresolvable
    // text keeps the previous address. May block for name resolution.
    void ResolveDirAddr();

    // Copies taken under the lock.
    void GetDirAddr(sockaddr_in* out);
    std::string GetSession();
    std::string GetDirText();
    uint16_t GetDirPort();

    // A pooled link whose deletion the sweep decides. Every address request
    // and media session is added once its owner holds it.
    void AddSock(CIOCRSock* link);
    bool IsSockPending(CIOCRSock* link);
    size_t PendingSockCount();
    // The sweep at once, whatever the time (also used by Run).
    void SweepSocks();

    // First argument of VESSICK_Initialize.
    void SetDecFlag(int flag) { m_nDecFlag = flag; }
    int GetDecFlag() const { return m_nDecFlag; }
    // 1 while registered with the thread pool.
    void SetInPool(int inPool) { m_nInPool = inPool; }
    int IsInPool() const { return m_nInPool; }

    // Shared live-view tasks; the two operations are defined with the live
    // view, which knows the task type.
    CIRPTransmit* GetSharedLive(const char* devIDNO, int streamType);
    int ReleaseSharedLive(CIRPTransmit* task, int streamType);
    CSharedTaskTable<CIRPTransmit>& SharedLiveTable() { return m_SharedLive; }

private:
    // Lock A: session, directory text, port and resolved address.
    CMutexLock m_lockAddr;
    char m_szSession[kSessionSize];
    char m_szDirText[kDirTextSize];
    uint16_t m_nDirPort;
    sockaddr_in m_dirAddr;

    std::atomic<int> m_nDecFlag;
    std::atomic<int> m_nInPool;

    // Lock B: the pending-deletion set.
    CMutexLock m_lockSock;
    std::set<CIOCRSock*> m_pendingSocks;
    std::atomic<uint32_t> m_dwLastSweep;

    // Lock C lives inside the table.
    CSharedTaskTable<CIRPTransmit> m_SharedLive;
};
