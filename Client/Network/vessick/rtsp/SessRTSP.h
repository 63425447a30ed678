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
    // Once playing, bytes are read as they arrive; a receive that ends inside
    // a picture has the next receive wait (WIRROCK_HoldNextRecv) for the rest
    // of it, so that a picture sent in bursts wakes the pool twice, not once
    // a burst. The wait is learnt: longer by kHoldUpUs after a wait that
    // still ended inside the picture, shorter by kHoldDownUs after one that
    // did not, within kHoldMinUs to kHoldMaxUs. A picture that comes in one
    // burst is handed on at once.
    static constexpr int kHoldMinUs = 1000;
    static constexpr int kHoldMaxUs = 20000;
    static constexpr int kHoldUpUs = 1000;
    static constexpr int kHoldDownUs = 200;
    int GetHoldUs() const { return m_nHoldUs.load(); }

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
    // Under m_lockRecv: the wait for the rest of a picture, and whether the
    // receive under way followed one.
    std::atomic<int> m_nHoldUs{kHoldMinUs};
    bool m_bHeld = false;
};
