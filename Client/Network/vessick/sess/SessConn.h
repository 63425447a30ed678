// The TCP session of a media task with its media server, in the platform's
// framing: connects the server's candidate addresses in turn (non-blocking,
// stepped from the task's Run), hands the socket to the network pool, sends
// the "#" stream request, checks the "#" reply, then cuts the stream into
// "@@@" packets for the task. The RTSP and JT/T 1078 sessions derive from it
// and keep its connection logic, replacing OnConnSuc (their first request)
// and ProcRecvData (their own cutting).
//
// What a derived session uses to reach its task:
//  - ReportFailure(code): the failure of this attempt (message, then the
//    task's OnLinkFailed), at most once per attempt, and the pooled
//    connection closed;
//  - MarkEstablished(): the stream is up (the task's Reset);
//  - DeliverFrame(...): one media frame to the task's OnFrame, under the
//    owner lock; CountReceived(n) for the flow figures;
//  - IsAttemptOver(): true once this attempt has failed (drop late bytes).
// Every call into the task is made under m_lockOwner with m_pOwner non-null;
// the owner is read once and checked again after each call that reaches the
// host's callbacks.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CIOCRSock.h"
#include "net/AVParse.h"
#include "net/SvrAddr.h"
#include "platform/socket.h"

class CSessConn : public CIOCRSock {
public:
    static constexpr uint32_t kConnectMs = 5000;    // each candidate
    static constexpr uint32_t kReplyMs = 15000;     // the stream reply
    static constexpr uint32_t kKeepAliveMs = 5000;  // since the last send
    static constexpr uint32_t kFlowWindowMs = 1000;  // one flow-rate figure
    static constexpr uint8_t kStreamMain = 3;
    static constexpr size_t kConnAddrSize = 64;     // 63 characters

    CSessConn();
    // Closes its own socket (never the pooled connection).
    ~CSessConn() override;

    // Network pool: the reply, then the "@@@" stream.
    void ProcRecvData(const char* data, int length, int extra) override;
    // The pooled connection broke: -4 and the task's OnDisConn (unless it is
    // stopping), then its OnLinkFailed.
    void OnDisConn() override;
    // Sends the stop frame; returns 1.
    virtual int SendStop();
    // The TCP connection is up: sends the stream request.
    virtual void OnConnSuc();

    // Set-up by the task.
    void SetBufferSize(int size);
    // Copies the record and builds the candidates (directory text preferred).
    void SetServer(const MediaServerRecord& record);
    // Back to idle; the next attempt starts at the first candidate.
    void ResetSession();
    // Stop frame when established, then the own socket closed.
    void CloseSession();
    void CloseSocket();

    // One connect step from the task's Run while not established.
    void DoConnect();

    // Commands on an open stream.
    void SendKeepAlive();
    void SendOpenAudio();
    void SendPtzCtrl(uint32_t a, uint32_t b, uint32_t c);
    void SendChannelMask(uint32_t mask);
    void SendSwitchStream(uint32_t stream);

    // Flow figures.
    void UpdateFlowRate();
    // Milliseconds until UpdateFlowRate takes its next figure (0: due).
    uint32_t MsToFlowUpdate();
    int GetFlowRate();
    void GetFolwTotal(int* seconds, int* kilobytes);

    int IsEstablished() const { return m_nEstablished.load(); }
    int IsConnecting() const { return m_nConnecting.load(); }
    int IsWaitingReply() const { return m_nWaitReply.load(); }
    std::vector<std::string> GetCandidates();
    std::string GetConnAddr();
    MediaServerRecord GetServer();
    uint16_t GetRequestSequence() const { return m_nSeq.load(); }

protected:
    // See the header comment.
    void ReportFailure(int code);
    void MarkEstablished();
    void DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh);
    void CountReceived(int length);
    bool IsAttemptOver() const { return m_nFailed.load() != 0; }
    // Under m_lockOwner, after a host callback made through `owner`: true when
    // the task is no longer this link's or is stopping (do no more for it).
    bool OwnerLeft(CIOBase* owner) const;
    // A "@@@" frame of the given type and body, sent on the pooled connection.
    int SendFrame(uint8_t type, const uint8_t* body, int bodyLength);
    // Appends to the parser and hands out every complete packet.
    void ParseAndDispatch(const char* data, int length);
    virtual void OnPacket(const uint8_t* header, const char* body, int bodyLength);

    CAVParse m_parser;

private:
    // The fuzz targets drive the receive path without a connection.
    friend struct FuzzAccess;
    void Conn2Svr();
    void OnConnected();
    void NextCandidate();
    void OnEstablished();
    void ProcReplyBytes(const char* data, int length);

    CMutexLock m_lockEvent;  // the own socket while it is made or closed
    SOCKET m_sock;
    std::atomic<int> m_nImmediateFail;  // the connect failed at once
    std::atomic<uint32_t> m_dwConnTick;
    std::atomic<uint32_t> m_dwReplyTick;
    std::atomic<int> m_nConnecting;
    std::atomic<int> m_nWaitReply;
    std::atomic<int> m_nEstablished;
    std::atomic<int> m_nFailed;  // this attempt has failed and was reported

    CMutexLock m_lockServer;
    MediaServerRecord m_record;
    std::vector<std::string> m_candidates;
    size_t m_nCandIndex;
    char m_szConnAddr[kConnAddrSize];

    // The reply as far as it came (it may arrive in pieces).
    uint8_t m_reply[48];
    int m_nReplyFill;

    CMutexLock m_lockFlow;
    uint32_t m_dwFlowTick;
    uint64_t m_nWindowBytes;
    int m_nRate;
    uint64_t m_nTotalBytes;
    uint32_t m_dwStartTick;

    std::atomic<uint16_t> m_nSeq;
};
