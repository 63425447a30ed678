// One connection of the network pool, owned by a media task and called back
// on the pool's threads. Never deleted by the code that lets it go: the owner
// drops its reference and closes it, the pool frees it, and CGlobal's sweep
// deletes it.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>

#include "base/MutexLock.h"
#include "base/RefCount.h"
#include "wirrock/wirrock.h"

class CIOBase;

class CIOCRSock : public CRefCount {
public:
    CIOCRSock();
    // Closes nothing: by now the pool has freed the connection.
    virtual ~CIOCRSock();
    CIOCRSock(const CIOCRSock&) = delete;
    CIOCRSock& operator=(const CIOCRSock&) = delete;

    // Received bytes (valid during the call only); `extra` comes from the pool.
    virtual void ProcRecvData(const char* data, int length, int extra);
    // A send went out; `first` is the sent descriptor.
    virtual void OnSendComplete(const void* first, int extra);
    // The pool reports the connection broke; the link closes it afterwards.
    virtual void OnDisConn();

    // A non-null owner takes a reference, null gives it back and closes the
    // connection. The owner sets itself once and null once, then lets go.
    void SetOwner(CIOBase* owner);

    // UDP listen on an ephemeral port; 1 when open, 0 when the pool refused.
    int OpenUdp();
    // Hands a connected TCP socket to the pool; 1 on success (the pool owns
    // the socket), 0 on failure (the socket stays the caller's).
    int OpenTcp(int socket);
    // Closes the connection if one is held; safe to repeat.
    void CloseConn();
    // 1 when the pool took the buffer; 0 when refused (the buffer is freed here).
    int SendData(WIRROCK_NETIOBUF* buffer);

    // Destination of UDP sends.
    void SetPeerAddr(const sockaddr_in& addr);
    sockaddr_in GetPeerAddr() const;

    WIRROCK_CONNID GetConnId() const { return m_connId.load(); }
    int IsTcp() const { return m_nTcp.load(); }
    // 1 while the pool holds no connection of this link.
    int IsFreed() const { return m_nFreed.load(); }
    uint32_t GetLastRecvTick() const { return m_dwLastRecv.load(); }
    uint32_t GetLastSendTick() const { return m_dwLastSend.load(); }
    void SetLastRecvTick(uint32_t tick) { m_dwLastRecv = tick; }
    void SetLastSendTick(uint32_t tick) { m_dwLastSend = tick; }
    CIOBase* GetOwner();

protected:
    // Inside ProcRecvData of a UDP link: true when the datagram came from the
    // peer's IPv4 address, on any port (a server may answer from another
    // socket of its host).
    bool IsFromPeer(int extra) const;

    // Taken around every call into the owner.
    CMutexLock m_lockOwner;
    CIOBase* m_pOwner;

private:
    void RegisterCallbacks();

    static int RecvCB(const WIRROCK_NETIOBUF* buffer, int extra, void* user);
    static int SendCompleteCB(const WIRROCK_NETIOBUF* sent, int extra, void* user);
    static void DisConnectCB(void* user);
    static void FreeCB(void* user);

    // Held while the connection is closed and around the peer address.
    mutable CMutexLock m_lockSock;
    std::atomic<WIRROCK_CONNID> m_connId;
    sockaddr_in m_peerAddr;
    std::atomic<int> m_nTcp;
    std::atomic<int> m_nFreed;
    std::atomic<uint32_t> m_dwLastRecv;
    std::atomic<uint32_t> m_dwLastSend;
};
