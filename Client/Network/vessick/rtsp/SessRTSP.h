// The RTSP session of a live-view or listen task: the connection logic of
// CSessConn, then OPTIONS, DESCRIBE, SETUP (audio, video), PLAY and the
// interleaved RTP stream cut into the library's frames for the task's
// OnFrame, as the platform-framing session hands them. Commands on a
// running stream go as SET_PARAMETER, the stop as TEARDOWN.
#pragma once
#include <string>

#include "rtsp/proto/RtspExchange.h"
#include "sess/SessConn.h"

class CSessRTSP : public CSessConn, private IRtspExchangeSink {
public:
    // Once playing, the pool reads this many milliseconds after the bytes
    // arrive, so that a picture's RTP packets come in one or two receives:
    // a frame is handed on at most this much later.
    static constexpr int kRecvGatherMs = 2;

    CSessRTSP();
    ~CSessRTSP() override;

    // Network pool: answers until PLAY is answered, RTP after.
    void ProcRecvData(const char* data, int length, int extra) override;
    // Sends TEARDOWN; returns 1.
    int SendStop() override;
    // The TCP connection is up: builds the URL and sends OPTIONS. Until the
    // PLAY answer the session waits for its reply (CSessConn's limit).
    void OnConnSuc() override;

    // "OpenAudio", "ChangeStream", "PtzCtrl" and their values; 1 when sent.
    int SetParameter(const char* name, const char* value);

    std::string GetUrl() { return m_ex.GetUrl(); }
    std::string GetRtspSession() { return m_ex.GetSessionText(); }
    bool IsPlaying() const { return m_ex.IsPlaying(); }

private:
    int SendBytes(const char* data, int length) override;
    void OnPlaying() override;
    void OnFrame(const char* data, int length, int frameType, uint32_t stampLow, uint32_t stampHigh) override;
    void OnFailed(const char* why) override;
    void OnOverflow() override;

    // Held around the exchange's receive state: its reset on a new
    // connection (thread pool) and the receives (network pool).
    CMutexLock m_lockRecv;
    CRtspExchange m_ex;
};
