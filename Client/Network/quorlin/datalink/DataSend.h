// CIDataSend: the send link. A run asks the directory server over UDP which
// data server takes the device's data (server kind 3 with the request
// block), connects to that server's candidates, sends the "#" 3/7 send
// request (452 bytes: header and the 404-byte request block), reads the
// 52-byte 3/8 answer with the offset where the server wants the data to
// continue, and streams what the subclass's ReadData gives in "@@@" type-16
// frames (offset at 8, tag at 12, at most 4096 data bytes), then the end
// frame (type 14). After the end it sends a keep-alive (type 6) every 5000 ms
// and waits for the server's result. A lost link reconnects within the retry
// budget (GetRecntCount) and resumes at the offset the server gives.
//
// Subclass contract (the configuration writer and the file uploads):
//  - fill RequestBlock() before StartSend, never while the link runs;
//  - DoReconnect(offset) runs on the worker after every connect, also the
//    first, before the next ReadData: seek the source to offset there;
//  - ReadData runs on the worker: copy at most *length (4096) bytes, set
//    *length, optionally *tag and *offset (0 on entry), return non-zero;
//    return 0 when no data is left (the end frame follows);
//  - OnRecvData(type, body, length) runs on the worker for every frame the
//    server sends (body after the 8-byte header); HandleResultFrame is the
//    handling of result (19) and progress (20) frames;
//  - the subclass's destructor calls Stop() first: the worker calls its
//    virtual operations.
//
// Messages (FUNLinkMsgCB under the callback lock, on the worker): 1 with a
// code for a failed run (101 no server, 108 server busy, 110 link lost, a
// server status or a result code), 2 with 0 for success, 3 with a percentage
// for progress. Every run that is not stopped ends with exactly one 1 or 2.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "api/QuorlinGlobal.h"
#include "datalink/SendReply.h"
#include "base/MutexLock.h"
#include "net/AVParse.h"
#include "net/SvrAddr.h"
#include "net/links/LinkCommon.h"

class CIDataSend : public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "send link";
    static constexpr uint32_t kDefaultSendMs = 10000;
    static constexpr uint32_t kDefaultRecvMs = 10000;
    static constexpr size_t kRequestSize = 48 + kUploadRequestBlockSize;  // 452
    static constexpr size_t kAnswerSize = kSendAnswerSize;
    static constexpr size_t kLookupBodySize = 628;
    static constexpr size_t kRecvBufferSize = 1460;
    static constexpr size_t kSendBufferSize = 10240;
    static constexpr size_t kFrameHeaderSize = 16;
    static constexpr int kMaxData = 4096;
    static constexpr uint32_t kLookupGapMs = 500;
    static constexpr uint32_t kConnectGapMs = 1000;
    static constexpr uint32_t kWriteWaitMs = 200;
    static constexpr uint32_t kReadLookMs = 200;
    static constexpr uint32_t kReadWaitMs = 10;
    static constexpr uint32_t kKeepAliveMs = 5000;
    static constexpr uint32_t kKeepAliveSendMs = 1000;
    static constexpr int kSockSendBuf = 102400;
    static constexpr int kSockRecvBuf = 4096000;
    static constexpr uint32_t kServerKind = 3;
    static constexpr int kTypeResult = kSendTypeResult;
    static constexpr int kTypeProgress = kSendTypeProgress;

    CIDataSend();
    ~CIDataSend() override;

    virtual int DoReconnect(int offset) = 0;
    // The base has no data: a link of its own sends only the end frame.
    virtual int ReadData(void* buffer, int* length, int* tag, int* offset);
    virtual void OnRecvData(int type, const char* body, int length);

    int SetMsgCallBack(void* user, FUNLinkMsgCB fn);  // 0
    // 1 while a worker is held (also one that ended by itself); else starts a
    // new run (all run state cleared) and returns 0.
    int StartSend();
    // 1 when no worker is held; else ends it, without a message, and 0.
    int Stop();
    void CBMsg(int nMsg, int nParam);

    bool OnOwnThread() const override { return m_thread.IsCurrent(); }

protected:
    uint8_t* RequestBlock() { return m_request; }
    const MediaServerRecord& ServerRecord() const { return m_server; }
    // A worker is held (running, or ended and not yet stopped): the request
    // block is the worker's to read until a Stop.
    bool IsHeld() const { return m_thread.IsRunning(); }
    // Result and progress frames: messages 2, 1 and 3; a result ends the link.
    void HandleResultFrame(int type, const char* body, int length);

private:
    static uint32_t ThreadProc(void* self);
    void SendProcess();
    bool RequireSvrAddr();
    int GetSvrIP();
    int Connect2Svr(int* retry, uint32_t* offset);
    int WorkProcess();
    bool SendData();
    bool RecvData();
    void SendKeepAlive();
    bool Stopping() const { return m_thread.IsStopRequested() || m_bFinished.load(); }

    uint8_t m_request[kUploadRequestBlockSize];
    MediaServerRecord m_server;
    CLinkSocket m_sock;
    uint32_t m_lastSend;
    uint32_t m_lastRecv;
    uint32_t m_lastLook;
    uint32_t m_nSendTimeout;
    uint32_t m_nRecvTimeout;
    CLinkMsg m_msg;  // the callback lock, the callback and its user value
    CLinkThread m_thread;
    std::atomic<int> m_bEndSent;
    std::atomic<int> m_bFinished;
    uint8_t m_recvBuf[kRecvBufferSize];
    std::unique_ptr<uint8_t[]> m_sendBuf;
    size_t m_pending;
    size_t m_sentOffset;
    CAVParse m_parse;
};
