// Listening: a device's audio played on the computer's audio player. The
// platform framing by default; a JT/T 1078 gateway when the address answer
// names one. Frames arrive on the network pool's threads; the player is
// opened by the start and closed after the stop (no frame reaches it then).
#pragma once
#include <atomic>

#include "task/IOBase.h"

class CIRealAudio : public CIOBase {
public:
    static constexpr const char* kHandleFamily = "listen";
    static constexpr int kParserBufferSize = 10240;

    CIRealAudio();
    ~CIRealAudio() override;

    CSessConn* CreateSession() override;
    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void OnFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh) override;
    void DoWork() override;

    // Host side: 0, or 1 when running / not running.
    int StartRealAudio();
    int StopRealAudio();
    int SetAudioDelay(int delay);
    // The player's own results (no player: the decoder's handle error).
    int PlaySound(int on);
    int SetVolume(int volume);
    int SetGain(double gain);

    void* Player() const { return m_hPlayer.load(); }

private:
    CMutexLock m_lockHost;  // start and stop
    std::atomic<void*> m_hPlayer;
    std::atomic<int> m_nDelay;
};
