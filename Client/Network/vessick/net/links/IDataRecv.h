// CIDataRecv: the blocking receive link to a storage (data) server, run on
// its own worker thread. A run asks the directory server over UDP which
// server stores the device's data (server kind 2 with the request block),
// connects to that server's candidates, sends the "#" 3/5 request (672 bytes:
// header and the 624-byte request block), checks its 48-byte 3/6 reply and
// then receives "@@@" packets until the server sends the end (type 14), an
// error (type 15), the link breaks, falls silent for 60000 ms, or Stop.
// Used by the record-file download and the date-based record search of the
// media library and by the data links of the network client library.
//
// Subclass contract:
//  - GetDirSvrAddr/GetDirSvrPort/GetSession are read on the worker thread at
//    each lookup and connect; return copies (the login may change meanwhile).
//  - OnReconnect runs on the worker before every connect attempt.
//  - OnRecvData runs on the worker for every type-16 packet whose body holds
//    its 8-byte sub-header; it may call DoDataCallBack.
//  - The request block beyond the kind and IDNO (SetDevice) is written
//    before Start; never while the link runs.
//  - A subclass calls Stop() in its own destructor: the worker calls its
//    virtual operations, which must not outlive the subclass. A link is
//    never deleted from its own callbacks (Stop there cannot join).
//
// Messages (FUNLinkMsgCB, on the worker under the message lock): (3, 0) once
// when the server signalled the end; (1, code) once for a failed run (101,
// 107, 110, 26, a server's result byte or a type-15 code); nothing after
// Stop. The last message is kept for GetMsg (media library build only).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/MutexLock.h"
#include "net/links/LinkCommon.h"
#include "net/AVParse.h"
#include "net/SvrAddr.h"

// Data callback of a link: data, its length, a value of the subclass's
// choosing and the user value.
typedef void (*FUNLinkDataCB)(const char* pData, int nLength, int nExtra, void* pUsr);

class CIDataRecv {
public:
    static constexpr uint32_t kDefaultSendMs = 10000;
    static constexpr uint32_t kDefaultRecvMs = 10000;
    static constexpr uint32_t kKeepAliveMs = 4000;
    static constexpr uint32_t kRetryGapMs = 1000;
    static constexpr uint32_t kShortSendMs = 500;
    static constexpr size_t kRequestSize = 48 + kLinkRequestBlockSize;  // 672
    static constexpr size_t kRecvBufferSize = 5840;
    static constexpr size_t kParseBufferSize = 10240;
    static constexpr int kSockSendBuf = 102400;
    static constexpr int kSockRecvBuf = 4096000;
    static constexpr size_t kSubHeaderSize = 8;

    CIDataRecv();
    // Stops the link (a subclass has stopped it already, see above).
    virtual ~CIDataRecv();
    CIDataRecv(const CIDataRecv&) = delete;
    CIDataRecv& operator=(const CIDataRecv&) = delete;

    virtual std::string GetDirSvrAddr() = 0;
    virtual uint16_t GetDirSvrPort() = 0;
    virtual std::string GetSession() = 0;
    virtual void OnReconnect() = 0;
    virtual void OnRecvData(const char* subHeader, const char* payload, int payloadLength);
    // Runs on the worker when the server signalled the end; false holds the
    // (3, 0) message back (the run ends all the same).
    virtual bool AcceptEnd() { return true; }

    int SetMsgCallBack(void* user, FUNLinkMsgCB fn);  // 0
#ifdef FLEET_LINK_MEDIA_OPS
    // 1 when no message arrived since the last call or since Start; else the
    // last message and 0.
    int GetMsg(int* kind, int* code);
    // The receive rate in KB/s; returns 0.
    int GetFlowRate(int* out);
#endif
    // 0 while the worker runs; otherwise clears the run state, starts the
    // worker and returns 1 (0 when no thread could be made).
    int Start();
    // 0 when no worker is held; otherwise ends it (any wait ends at once) and
    // returns 1. No message follows a Stop.
    int Stop();
    // True while the worker runs (one that ended by itself is released).
    // Host threads only, like Start.
    bool IsRunning();
    // Request kind and device IDNO (at most 31 characters) of the request
    // block. Not while the link runs.
    void SetDevice(const char* devIDNO, uint32_t kind);
    // Calls the data callback, when one is set, under the data lock.
    void DoDataCallBack(const char* data, int length, int extra);

    // The receive path's packet handling: appends bytes to the frame parser
    // and handles every whole packet. Returns 26 when a packet asked for a
    // reconnect, else 0. Runs on the worker; tests and fuzzing call it
    // without a socket.
    int HandleRecvBytes(const uint8_t* data, size_t length);

protected:
    uint8_t* RequestBlock() { return m_request; }
    const MediaServerRecord& ServerRecord() const { return m_server; }
    CAVParse& Parser() { return m_parse; }
    bool IsEnded() const { return m_bEnd != 0; }
    bool IsAddressKnown() const { return m_bAddrKnown != 0; }
    bool IsStopRequested() const { return m_thread.IsStopRequested(); }
    // Posts a message of the subclass's own (worker thread).
    void PostMsg(int kind, int code) { m_msg.Post(kind, code); }
    // True on the link's own worker (a close from there would wait for it).
    bool IsOnWorker() const { return m_thread.IsCurrent(); }
    // The subclass's setter stores the data callback through here.
    void StoreDataCallBack(void* user, FUNLinkDataCB fn);
    // The lock DoDataCallBack holds, for a subclass's own callback slots.
    CMutexLock& DataLock() { return m_dataLock; }

private:
    static uint32_t ThreadProc(void* self);
    void RecvProcess();
    int Require2Server(int tries, bool* stopped);
    int DoReconnect(int* retry);
    int RecvFromSvr();
    int HandlePacket(const AVPacket& packet);
    void SendKeepAlive();
    void SendStop();
    void ResetFlow();
    void CountFlow(size_t bytes);
    void UpdateFlowRate();

    MediaServerRecord m_server;
    CLinkSocket m_sock;
    uint32_t m_nSendTimeout;
    uint32_t m_nRecvTimeout;
    [[maybe_unused]] uint32_t m_nUnused;  // zero; kept in its place
    std::atomic<int> m_bAddrKnown;
    std::atomic<int> m_bEnd;
    uint8_t m_request[kLinkRequestBlockSize];
    CLinkMsg m_msg;
    CMutexLock m_dataLock;
    FUNLinkDataCB m_pfnData;
    void* m_pDataUsr;
    CLinkThread m_thread;
    CAVParse m_parse;
    CMutexLock m_flowLock;
    DWORD m_flowTick;
    uint64_t m_flowBytes;
    int m_flowRate;
};
