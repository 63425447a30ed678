/*
 * Wraps one TCP or UDP connection of the network pool and turns the pool's static callbacks into
 * virtual calls on the object. An Open call stores the connection id and registers the callbacks;
 * the id is then used for sending until CloseConn swaps it for 0. Closing does not end the
 * object's life: the pool may still call in until its free callback sets the freed flag, and the
 * object must exist until then.
 */
#include "CIOCRSock.h"

#include <cstring>

#include "platform/time.h"
#include "task/IOBase.h"

CIOCRSock::CIOCRSock()
    : m_pOwner(nullptr),
      m_connId(0),
      m_nTcp(1),
      m_nFreed(1),
      m_dwLastRecv(GetTickCount()),
      m_dwLastSend(GetTickCount()) {
    memset(&m_peerAddr, 0, sizeof m_peerAddr);
}

CIOCRSock::~CIOCRSock() {}

void CIOCRSock::ProcRecvData(const char*, int, int) {}
void CIOCRSock::OnSendComplete(const void*, int) {}
void CIOCRSock::OnDisConn() {}

CIOBase* CIOCRSock::GetOwner() {
    CAutoLock lock(&m_lockOwner);
    return m_pOwner;
}

void CIOCRSock::SetOwner(CIOBase* owner) {
    CAutoLock lock(&m_lockOwner);
    CIOBase* before = m_pOwner;
    m_pOwner = owner;
    if (owner) {
        // One reference covers the whole time an owner is set; replacing one owner by another
        // takes no second one. Clearing an owner that was never set returns below without a
        // release.
        if (!before) AddRef();
        return;
    }
    // Released before closing, so that the owner lock is not held during the call into the pool,
    // nor while the last reference may go.
    lock.Unlock();
    if (!before) return;
    // Closed before the reference goes: with the count at 0 a never-opened
    // link may be swept at once.
    CloseConn();
    Release();
}

void CIOCRSock::RegisterCallbacks() {
    WIRROCK_CONNID id = m_connId.load();
    // Marked before the free callback can arrive.
    m_nFreed = 0;
    WIRROCK_SetConnRecvDataCB(id, this, &CIOCRSock::RecvCB);
    WIRROCK_SetConnSendCompleteCB(id, this, &CIOCRSock::SendCompleteCB);
    WIRROCK_SetConnDisConnectCB(id, this, &CIOCRSock::DisConnectCB);
    // The pool no longer knows the connection: no free callback will come.
    if (WIRROCK_SetConnFreeConnectCB(id, this, &CIOCRSock::FreeCB) != 0) m_nFreed = 1;
}

int CIOCRSock::OpenUdp() {
    m_nTcp = 0;
    WIRROCK_CONNID id = 0;
    if (WIRROCK_OpenUdpListen(&id) != 0 || id == 0) return 0;
    m_connId = id;
    RegisterCallbacks();
    return 1;
}

int CIOCRSock::OpenTcp(int socket) {
    WIRROCK_CONNID id = 0;
    if (WIRROCK_OpenConnect(&id) != 0 || id == 0) return 0;
    // The kind is set before the id is published, because CloseConn and SendData choose the pool
    // function by it.
    m_nTcp = 1;
    m_connId = id;
    RegisterCallbacks();
    if (WIRROCK_BindTcpConn(id, socket) != 0) {
        // Undone by hand, not through CloseConn: the socket was never bound and stays the
        // caller's. The id goes back to 0, so a later CloseConn does nothing.
        CAutoLock lock(&m_lockSock);
        WIRROCK_CloseConnect(id);
        m_connId = 0;
        return 0;
    }
    return 1;
}

void CIOCRSock::CloseConn() {
    CAutoLock lock(&m_lockSock);
    // The swap lets exactly one caller close the connection; the owner's release and the pool's
    // disconnect callback can both get here.
    WIRROCK_CONNID id = m_connId.exchange(0);
    if (!id) return;
    if (m_nTcp)
        WIRROCK_CloseTcpConn(id);
    else
        WIRROCK_CloseUdpListen(id);
}

// Takes over a non-null buffer whatever the result: the pool has it after 1, and it is already
// freed after 0. The caller must not touch or free it afterwards.
int CIOCRSock::SendData(WIRROCK_NETIOBUF* buffer) {
    if (!buffer) return 0;
    m_dwLastSend = GetTickCount();
    WIRROCK_CONNID id = m_connId.load();
    int r;
    if (m_nTcp) {
        r = WIRROCK_SendTcpData(id, buffer);
    } else {
        sockaddr_in peer = GetPeerAddr();
        r = WIRROCK_SendUdpData(id, buffer, &peer);
    }
    if (r != 0) {
        WIRROCK_FreeNetIOBuffer(buffer);
        return 0;
    }
    return 1;
}

void CIOCRSock::SetPeerAddr(const sockaddr_in& addr) {
    CAutoLock lock(&m_lockSock);
    m_peerAddr = addr;
}

sockaddr_in CIOCRSock::GetPeerAddr() const {
    CAutoLock lock(&m_lockSock);
    return m_peerAddr;
}

bool CIOCRSock::IsFromPeer(int extra) const {
    sockaddr_in peer = GetPeerAddr();
    // Both sides are the raw address in network byte order. The pool hands it over as a signed
    // int, which can be negative, so it is cast back before comparing.
    return static_cast<uint32_t>(extra) == peer.sin_addr.s_addr;
}

int CIOCRSock::RecvCB(const WIRROCK_NETIOBUF* buffer, int extra, void* user) {
    CIOBase::CallbackScope scope;
    auto* self = static_cast<CIOCRSock*>(user);
    if (!self || !buffer) return 0;
    self->m_dwLastRecv = GetTickCount();
    self->ProcRecvData(buffer->data, buffer->length, extra);
    return 0;
}

int CIOCRSock::SendCompleteCB(const WIRROCK_NETIOBUF* sent, int extra, void* user) {
    CIOBase::CallbackScope scope;
    auto* self = static_cast<CIOCRSock*>(user);
    if (self) self->OnSendComplete(sent, extra);
    return 0;
}

void CIOCRSock::DisConnectCB(void* user) {
    CIOBase::CallbackScope scope;
    auto* self = static_cast<CIOCRSock*>(user);
    if (!self) return;
    // The link's own handler runs first, while the connection id is still held; closing sets it to
    // 0.
    self->OnDisConn();
    self->CloseConn();
}

void CIOCRSock::FreeCB(void* user) {
    auto* self = static_cast<CIOCRSock*>(user);
    // The last touch of the object by the pool: the sweep may delete it now.
    if (self) self->m_nFreed = 1;
}
