// The live-view task: the stream of one device, cut into 16 channels, each
// with its own decoder and host callbacks. Own (one handle) or shared (all
// handles of one device and stream type).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "IRPChannel.h"
#include "LiveHead.h"
#include "LiveTypes.h"
#include "base/MutexLock.h"
#include "base/RefCount.h"
#include "task/IOBase.h"

// Channel of a shared task's requests.
constexpr int kLiveSharedChannel = 99;
// PTZ commands kept while the session sends them one per pass.
constexpr size_t kLivePtzQueueMax = 5;

struct LivePtzEntry {
    int32_t channel, a, b, c;
};

class CIRPTransmit : public CIOBase, public CRefCount {
public:
    explicit CIRPTransmit(int shared);
    // Stops the task, then closes every channel's decoder.
    ~CIRPTransmit() override;

    void OnMessage(int code) override;
    CSessConn* CreateSession() override;
    void FillAddrRequest(uint8_t* body) override;
    int FillStreamRequest(uint8_t* body, int capacity) override;
    int ProcReply(const char* data, int length, int* code, int* used) override;
    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void OnFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh) override;
    void DoWork() override;
    bool WorkPending() override { return PtzPending() != 0; }

    int IsShared() const { return m_nShared; }
    // The key text of the shared table is built from it.
    const char* GetDevIDNO() const { return m_szDevIDNO; }
    CIRPChannel& Channel(int index) { return m_channels[index & (kLiveChannels - 1)]; }
    CLiveHeadStore& Head() { return m_head; }

    // Host side of the entry points.
    int StartRealPlay(int channel, HWND window, int mode, int parserBufferSize);
    int StopRealPlay(int channel);
    // Also read by the RTSP and JT/T 1078 sessions when they build their path.
    void SetRequestFlag1(int flag) {
        m_nFlag1 = flag;
        m_nRequestFlag1 = flag;
    }
    void SetTransport(int mode) { SetTransMode(mode); }
    // 1 without an established session; else queued (the oldest dropped
    // beyond five) and 0.
    int PtzCtrl(int channel, int a, int b, int c);
    void SwitchStream(int stream);
    // Audio asked for again at the next pass / no longer wanted.
    void WantAudio();
    void DropAudio();

    uint32_t GetChannelMask() const { return m_nMask.load(); }
    size_t PtzPending();
    // Transport of the session in use (set when it is created).
    int GetSessionTransport() const { return m_nSessTransport.load(); }
    int IsEstablished();

private:
    const int m_nShared;
    CLiveHeadStore m_head;

    CMutexLock m_lockCmd;
    std::deque<LivePtzEntry> m_ptz;

    CIRPChannel m_channels[kLiveChannels];

    std::atomic<int> m_nAudioWanted;
    std::atomic<int> m_nAudioSent;
    std::atomic<int> m_nMaskChanged;
    std::atomic<int> m_nMaskSent;
    std::atomic<int> m_nSwitchDone;
    std::atomic<int> m_nSwitchStream;

    // Channels that play (shared task); the descriptor value of its requests.
    std::atomic<uint32_t> m_nMask;
    std::atomic<int> m_nFlag1;
    std::atomic<int> m_nSessTransport;
    // Last code delivered since the start, for channels that join later.
    std::atomic<int> m_nLastCode;
    std::atomic<int> m_nHasCode;
};
