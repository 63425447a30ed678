// Talkback: two-way audio with one device. The device's audio plays on the
// audio player; the microphone is captured, encoded and sent up in batches.
// CIOTalkbackTran is the same session with the host supplying the encoded
// uplink and receiving the device's audio through a callback.
//
// Threads: the decoder's capture thread (OnCapturedAudio), the thread pool
// (DoWork), the network pool (OnRecvPack, Reset, OnDisConn), host threads
// (the entry points). The encoder lock guards the encoder and its head; the
// uplink queue has its own lock; no two of them are held at once. The send
// lock keeps the session's sends apart (see m_lockSend).
#pragma once
#include <atomic>
#include <cstdint>

#include "audio/AudioFrameQueue.h"
#include "audio/AudioWire.h"
#include "task/IOBase.h"

// The host's receiver of device audio: a frame's data with its sub-header's
// first word as type and its stamp, or a head with type 1 and stamp 0.
typedef void (*FUNTalkbackAudioCB)(const void* data, int length, int type, unsigned stampLow, unsigned stampHigh,
                                   void* user);

class CIOTalkback : public CIOBase {
public:
    static constexpr const char* kHandleFamily = "talkback";
    static constexpr int kParserBufferSize = 10240;
    // Audio type of 16 kHz capture.
    static constexpr int kAudioType16k = 13;
    static constexpr int kCaptureRate16k = 16000;

    CIOTalkback();
    // Closes the audio and frees the queue.
    ~CIOTalkback() override;

    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;
    void DoWork() override;
    void OnDisConn() override;

    // 0 started; 1 when running or when no capture device opens.
    virtual int OpenAudio();
    // 0 stopped; 1 when not running.
    virtual int CloseAudio();
    // One captured PCM block (the capture's thread).
    virtual void OnCapturedAudio(const void* data, int length);

    int SetAudioType(int type);
    int SetAudioDelay(int delay);
    // 0 stored while idle; 1 while running.
    int SetEchoCancellation(int on);
    int PlaySound(int on);
    int SetVolume(int volume);
    int SetGain(double gain);

    // Codec the encoder opens with: the audio type unless 0, else the
    // address reply's codec with 0 as 1 and 13 as 12.
    static int EncoderCodec(int audioType, uint32_t replyCodec);

    // For tests.
    int QueuedFrames() { return m_queue.Count(); }
    int HeadLength();
    int HeadSent() const { return m_nHeadSent.load(); }
    void* Player() const { return m_hPlayer.load(); }
    void* Capture() const { return m_hCapture.load(); }
    void* Encoder();
    int EncoderCodecInUse() const { return m_nEncoderCodec.load(); }

protected:
    // The queue push of an encoded or host frame: a full queue is cleared
    // and the frame pushed again (once).
    void PushUplink(const AudioFrameDesc& desc, const void* data);
    // Takes a head (under the encoder lock); false when its length is not
    // 1 to 2047 bytes.
    bool SetHead(const void* data, int length);
    // The session of this connection may carry audio (set by Reset).
    void MarkSessionReady() { m_nReady = 1; }
    bool SessionReady() const { return m_nReady.load() != 0; }

    std::atomic<int> m_nHeadSent;
    AudioFrameQueue m_queue;
    // One sender at a time on the session (the pool's Run and the network
    // pool's Reset), so a frame sent in pieces is never interleaved. Taken
    // after the broadcast's device-set lock, before the queue lock.
    CMutexLock m_lockSend;

private:
    static void CaptureCB(const void* data, int length, void* user);
    // Head (type 12) once, then batches of queued frames.
    void SendUplink();
    void CloseDevices();

    std::atomic<int> m_nDelay;
    std::atomic<int> m_nAudioType;
    std::atomic<int> m_nEcho;
    std::atomic<int> m_nReady;
    std::atomic<void*> m_hPlayer;
    std::atomic<void*> m_hCapture;
    std::atomic<void*> m_hEcho;
    CMutexLock m_lockHost;  // opens and closes of the devices

    CMutexLock m_lockEncoder;
    void* m_hEncoder;
    std::atomic<int> m_nEncoderCodec;
    uint8_t m_head[kAudioHeadBufferSize];
    int m_nHeadLength;
};

class CIOTalkbackTran : public CIOTalkback {
public:
    static constexpr const char* kHandleFamily = "talkback with caller-supplied audio";
    // Longest host frame: one frame and its 24 bytes fill a network buffer.
    static constexpr int kMaxHostFrame = 8192 - static_cast<int>(kUplinkFrameOverhead);
    static constexpr uint32_t kInputHead = 1;
    static constexpr uint32_t kInputFrame = 0x63643230u;

    CIOTalkbackTran();
    ~CIOTalkbackTran() override;

    // Only the head-sent flag: no encoder, captured audio is dropped.
    void Reset() override;
    void OnRecvPack(const uint8_t* header, const char* body, int bodyLength) override;

    int SetAudioDataCB(void* user, FUNTalkbackAudioCB fn);
    // 0 taken or ignored (other types, a head of 2048 bytes or more); 1 for
    // data the queue can never take (null, length 0 or below, or longer
    // than one network buffer carries).
    int InputAudioData(const void* data, int length, uint32_t type, unsigned stampLow, unsigned stampHigh);

private:
    CMutexLock m_lockCallback;
    void* m_pUser;
    FUNTalkbackAudioCB m_fnAudio;
};
