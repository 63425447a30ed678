// CIDirRecv: the blocking query link to a directory (or query) server, run on
// its own worker thread. A run optionally asks over UDP for the serving
// server first (server kind 4, when the subclass sets the need-address
// flag), lets the subclass connect and send its query (SendRequest, at most
// twice), then receives "@@@" packets until the subclass says the query is
// finished (IsFinished) or aborted (IsAborted), the link breaks, falls silent
// for 60000 ms, or Stop. Used by the directory-based record search of the
// media library and by the directory queries of the network client library.
//
// Subclass contract (every virtual operation runs on the worker thread):
//  - SendRequest connects (to ServerRecord() when the lookup ran, else to the
//    directory server), hands the socket over with SetLinkSocket, sends the
//    query and reads the server's answer header. On failure it sets *result
//    to a code and *retry to 0 when another attempt is useless; the base
//    closes the link socket after a failed attempt.
//  - The parser (SetParser) may be set before Start; otherwise Start makes
//    one with a 10240-byte buffer. Start clears it.
//  - OnRecvData gets every type-16 packet that holds its 8-byte sub-header;
//    IsFinished and IsAborted are asked on every pass of the loop; IsEnded()
//    tells whether a type-14 packet arrived.
//  - IsThreadHeld tells a worker that ended by itself from none; PostMsg
//    reports a subclass's own message (an abort with a code).
//  - A subclass calls Stop() in its own destructor; a link is never deleted
//    from its own callbacks (Stop there cannot join).
//
// Messages (FUNLinkMsgCB, on the worker under the message lock): (3, 0) when
// IsFinished; (1, code) once for a failed run (101 or the lookup's result,
// SendRequest's result, 110); nothing after Stop or an abort.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/links/LinkCommon.h"
#include "net/AVParse.h"
#include "net/SvrAddr.h"

class CIDirRecv {
public:
    static constexpr uint32_t kDefaultSendMs = 10000;
    static constexpr uint32_t kDefaultSecondMs = 12000;
    static constexpr uint32_t kKeepAliveMs = 3000;
    static constexpr size_t kRecvBufferSize = 2920;
    static constexpr size_t kParseBufferSize = 10240;
    static constexpr size_t kDataOffset = 16;  // packet header and sub-header

    CIDirRecv();
    // Stops the link, closes the socket and frees the parser.
    virtual ~CIDirRecv();
    CIDirRecv(const CIDirRecv&) = delete;
    CIDirRecv& operator=(const CIDirRecv&) = delete;

    virtual std::string GetDirSvrAddr() = 0;
    virtual uint16_t GetDirSvrPort() = 0;
    virtual std::string GetSession() = 0;
    // Non-zero on success; the base fails.
    virtual int SendRequest(int* result, int* retry);
    // body: the packet body (its first 8 bytes a sub-header); payload: the
    // bytes behind the sub-header. The base accepts and ignores it (1).
    virtual int OnRecvData(const char* body, const char* payload, int payloadLength);
    virtual int IsFinished();  // base: 0
    virtual int IsAborted();   // base: 0
    virtual void Reserved();

    int SetMsgCallBack(void* user, FUNLinkMsgCB fn);  // 0
#ifdef FLEET_LINK_MEDIA_OPS
    int GetMsg(int* kind, int* code);
#endif
    int Start();
    int Stop();
    // True while the worker runs (one that ended by itself is released).
    // Host threads only, like Start.
    bool IsRunning();

    // The receive path's packet handling (see CIDataRecv::HandleRecvBytes);
    // needs a parser (set or made by Start). Returns 0.
    int HandleRecvBytes(const uint8_t* data, size_t length);
    // Before Start only: the subclass's own parser.
    void SetParser(std::unique_ptr<CAVParse> parser);

protected:
    void SetNeedAddress(bool need) { m_bNeedAddr = need ? 1 : 0; }
    const MediaServerRecord& ServerRecord() const { return m_server; }
    void SetLinkSocket(SOCKET s) { m_sock.Set(s); }
    SOCKET GetLinkSocket() const { return m_sock.Get(); }
    bool IsEnded() const { return m_bEnd != 0; }
    bool IsStopRequested() const { return m_thread.IsStopRequested(); }
    HANDLE GetStopEvent() const { return m_thread.GetStopEvent(); }
    uint32_t GetSendTimeout() const { return m_nSendTimeout; }
    uint32_t GetSecondTimeout() const { return m_nSecondTimeout; }
    // A worker that ended by itself stays held until Stop.
    bool IsThreadHeld() const { return m_thread.IsRunning(); }
    bool OnWorkerThread() const { return m_thread.IsCurrent(); }
    // A message of the subclass's own (an abort that must not go unseen).
    void PostMsg(int kind, int code) { m_msg.Post(kind, code); }

private:
    static uint32_t ThreadProc(void* self);
    void RecvProcess();
    void RecvLoop();
    void HandlePacket(const AVPacket& packet);

    CLinkSocket m_sock;
    uint32_t m_nSendTimeout;
    uint32_t m_nSecondTimeout;
    CLinkMsg m_msg;
    CLinkThread m_thread;
    std::atomic<int> m_bEnd;
    DWORD m_keepAliveTick;
    DWORD m_lastRecvTick;
    std::unique_ptr<CAVParse> m_pAVParse;
    int m_bNeedAddr;
    MediaServerRecord m_server;
};
