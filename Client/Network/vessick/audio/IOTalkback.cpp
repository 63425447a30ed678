/*
 * Runs a two-way audio session: captured PCM is encoded into a queue that DoWork empties to the
 * server, while received audio goes straight to the player. OpenAudio opens the devices and starts
 * the task; Reset then opens the encoder for the connection and raises the ready flag, without
 * which nothing is sent, and OnDisConn lowers it. CIOTalkbackTran shares the queue and the
 * sending, but its head and frames come from the host and received audio goes to a callback.
 */
#include "audio/IOTalkback.h"

#include <cstring>

#include "audio/AudioSend.h"
#include "audio/AudioStop.h"
#include "core/VessickLog.h"
#include "dralcet/dralcet.h"
#include "net/AVParse.h"
#include "platform/time.h"
#include "sess/SessConn.h"

// ---- CIOTalkback ----

CIOTalkback::CIOTalkback()
    : m_nHeadSent(0),
      m_nDelay(0),
      m_nAudioType(0),
      m_nEcho(0),
      m_nReady(0),
      m_hPlayer(nullptr),
      m_hCapture(nullptr),
      m_hEcho(nullptr),
      m_hEncoder(nullptr),
      m_nEncoderCodec(0),
      m_head{},
      m_nHeadLength(0) {
    m_nServerKind = 1;
    m_nMediaType = 3;
    m_nStreamSub = 3;
    SetTransMode(kTransPlatform);
    if (!m_queue.Init(AudioFrameQueue::kUplinkFrames, AudioFrameQueue::kUplinkBytes))
        VessickLog(2, "CIOTalkback[%08X] no memory for the uplink queue", LogId(this));
}

CIOTalkback::~CIOTalkback() {
    Stop();
    CloseDevices();
    m_queue.Free();
}

// A nonzero audio type wins over the reply: type 13 gives 13 whatever the server named. With type
// 0, a reply of 0 gives 1, 13 gives 12, and another value such as 8 passes through as 8.
int CIOTalkback::EncoderCodec(int audioType, uint32_t replyCodec) {
    if (audioType != 0) return audioType;
    if (replyCodec == 0) return 1;
    if (replyCodec == 13) return 12;
    return static_cast<int>(replyCodec);
}

void CIOTalkback::CaptureCB(const void* data, int length, void* user) {
    static_cast<CIOTalkback*>(user)->OnCapturedAudio(data, length);
}

int CIOTalkback::OpenAudio() {
    CAutoLock lock(&m_lockHost);
    if (IsRunning()) return 1;
    // What a stop from inside a callback left open.
    CloseDevices();
    void* lib = DRALCET_GetDecHandle(0);
    void* capture = nullptr;
    if (m_nAudioType.load() == kAudioType16k)
        DRALCET_OpenAudioCaptureEx(lib, kCaptureRate16k, this, &CIOTalkback::CaptureCB, &capture);
    else
        DRALCET_OpenAudioCapture(lib, this, &CIOTalkback::CaptureCB, &capture);
    // A missing capture device is what fails the open at this point; nothing else has been opened
    // yet, so there is nothing to undo. Blocks captured from here until Reset opens an encoder are
    // dropped in OnCapturedAudio.
    if (!capture) {
        VessickLog(2, "CIOTalkback[%08X]::OpenAudio no audio capture device", LogId(this));
        return 1;
    }
    m_hCapture = capture;
    void* player = nullptr;
    DRALCET_OpenAudioPlayer(&player);
    DRALCET_SetAudioDelay(player, m_nDelay.load());
    m_hPlayer = player;
    // Opened on every start, whatever the echo-cancellation setting says.
    void* echo = nullptr;
    DRALCET_OpenEchoCancellation(lib, player, capture, &echo);
    m_hEcho = echo;
    // Both flags may still be up from an earlier run. They go down before the task starts, so that
    // its first work steps send nothing until Reset has run.
    m_nReady = 0;
    m_nHeadSent = 0;
    if (Start(kParserBufferSize) != 0) {
        CloseDevices();
        return 1;
    }
    return 0;
}

int CIOTalkback::CloseAudio() {
    return StopAudioTask(this, &m_lockHost, [this] { CloseDevices(); });
}

// Each handle is swapped for null before it is closed, so a repeated call, such as the
// destructor's after CloseAudio, closes nothing twice. The encoder is plain data and relies on its
// lock instead.
void CIOTalkback::CloseDevices() {
    // The capture first: its close waits for the callback in flight.
    if (void* capture = m_hCapture.exchange(nullptr)) DRALCET_CloseAudioCapture(capture);
    if (void* echo = m_hEcho.exchange(nullptr)) DRALCET_CloseEchoCancellation(echo);
    if (void* player = m_hPlayer.exchange(nullptr)) DRALCET_CloseAudioPlayer(player);
    CAutoLock lock(&m_lockEncoder);
    if (m_hEncoder) DRALCET_CloseAudioEncoder(m_hEncoder);
    m_hEncoder = nullptr;
    m_nEncoderCodec = 0;
}

void CIOTalkback::Reset() {
    DRALCET_ResetAudioPlayer(m_hPlayer.load());
    m_nHeadSent = 0;
    // Frames still waiting were encoded for the previous connection, possibly with another codec,
    // and must not follow the new head.
    m_queue.Clear();
    {
        CAutoLock lock(&m_lockEncoder);
        if (m_hEncoder) DRALCET_CloseAudioEncoder(m_hEncoder);
        m_hEncoder = nullptr;
        // Cleared before the new encoder is asked for its head. If that fails the length stays 0
        // and SendUplink holds back, rather than announcing the old codec.
        m_nHeadLength = 0;
        const int codec = EncoderCodec(m_nAudioType.load(), GetAudioCodec());
        m_nEncoderCodec = codec;
        void* encoder = nullptr;
        if (DRALCET_OpenAudioEncoder(DRALCET_GetDecHandle(0), codec, &encoder) != 0 || !encoder) {
            VessickLog(2, "CIOTalkback[%08X]::Reset no encoder for codec %d", LogId(this), codec);
        } else {
            m_hEncoder = encoder;
            int length = 0;
            if (DRALCET_AudioEncoderHead(encoder, m_head, sizeof m_head, &length) == 0 && length > 0 &&
                length <= static_cast<int>(sizeof m_head))
                m_nHeadLength = length;
        }
    }
    // Comes last: once the flag is up, a work step may send the head and frames prepared above.
    MarkSessionReady();
}

void CIOTalkback::OnDisConn() { m_nReady = 0; }

void CIOTalkback::OnCapturedAudio(const void* data, int length) {
    uint8_t frame[kAudioFrameBufferSize];
    int n = 0;
    {
        // Held across the encoding so that Reset or CloseDevices cannot close the encoder in the
        // middle of it, and released before the push, which takes the queue's own lock.
        CAutoLock lock(&m_lockEncoder);
        if (!m_hEncoder) return;
        if (DRALCET_AudioEncoderFrame(m_hEncoder, data, length, frame, sizeof frame, &n) != 0) return;
    }
    if (n <= 0 || n > static_cast<int>(sizeof frame)) return;
    AudioFrameDesc d;
    d.length = static_cast<uint32_t>(n);
    // Milliseconds times 1000, computed in 64 bits and cut to the low 32. A tick of 5,000,000
    // gives 5,000,000,000, stored as 705,032,704; the stamp wraps about every 71.6 minutes.
    d.stamp = static_cast<uint32_t>(uint64_t(GetTickCount()) * 1000u);
    PushUplink(d, frame);
}

// When the queue refuses a frame, the backlog is given up in favour of the newest audio. If the
// second push is refused as well, the frame is lost without a report.
void CIOTalkback::PushUplink(const AudioFrameDesc& desc, const void* data) {
    if (m_queue.Push(desc, data)) return;
    m_queue.Clear();
    m_queue.Push(desc, data);
}

bool CIOTalkback::SetHead(const void* data, int length) {
    if (!data || length <= 0 || length >= kAudioHeadBufferSize) return false;
    CAutoLock lock(&m_lockEncoder);
    memcpy(m_head, data, static_cast<size_t>(length));
    m_nHeadLength = length;
    return true;
}

int CIOTalkback::HeadLength() {
    CAutoLock lock(&m_lockEncoder);
    return m_nHeadLength;
}

void* CIOTalkback::Encoder() {
    CAutoLock lock(&m_lockEncoder);
    return m_hEncoder;
}

void CIOTalkback::DoWork() { SendUplink(); }

// Sends the head first and frames only after it. The queue is left alone while there is no ready
// session or no head, so its frames wait for a later work step.
void CIOTalkback::SendUplink() {
    if (!m_nReady.load()) return;
    CSessConn* session = GetSessionLink();
    if (!session) return;
    if (!m_nHeadSent.load()) {
        uint8_t head[kAudioHeadBufferSize];
        int n;
        {
            // Copied out under the encoder lock so that the lock is free again before the send
            // lock is taken; the two are not held together.
            CAutoLock lock(&m_lockEncoder);
            n = m_nHeadLength;
            if (n > 0) memcpy(head, m_head, static_cast<size_t>(n));
        }
        if (n <= 0) return;
        CAutoLock send(&m_lockSend);
        if (!SendAudioFrame(session, kAudioPackHead, head, static_cast<size_t>(n))) return;
        // Set only after the send succeeded, so a failed head is tried again at the next work step
        // and no frame overtakes it.
        m_nHeadSent = 1;
    }
    // Waits until at least four frames are queued, so they travel in batches; with three or fewer
    // they stay for a later step.
    if (m_queue.Count() <= 3) return;
    CAutoLock send(&m_lockSend);
    SendUplinkPacket(session, &m_queue, kUplinkFramesPerSend);
}

void CIOTalkback::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    ReceivedAudio a;
    if (!ReadReceivedAudio(header, body, bodyLength, &a)) return;
    SetIOTime(static_cast<int>(GetTickCount()));
    FeedAudioPlayer(m_hPlayer.load(), a);
}

// Only stored. The capture rate follows it at the next OpenAudio and the encoder's codec at the
// next Reset.
int CIOTalkback::SetAudioType(int type) {
    m_nAudioType = type;
    return 0;
}

int CIOTalkback::SetAudioDelay(int delay) {
    // Kept even without a player, because OpenAudio applies the stored value to the one it opens.
    m_nDelay = delay;
    if (void* player = m_hPlayer.load()) DRALCET_SetAudioDelay(player, delay);
    return 0;
}

int CIOTalkback::SetEchoCancellation(int on) {
    if (IsRunning()) return 1;
    m_nEcho = on;
    return 0;
}

int CIOTalkback::PlaySound(int on) { return DRALCET_PlayAudioSound(m_hPlayer.load(), on); }

int CIOTalkback::SetVolume(int volume) {
    // Only the low 16 bits reach the player, so 65537 would arrive as 1.
    return DRALCET_SetAudioVolume(m_hPlayer.load(), static_cast<uint16_t>(volume & 0xFFFF));
}

int CIOTalkback::SetGain(double gain) { return DRALCET_SetAudioPlayerGain(m_hPlayer.load(), gain); }

// ---- CIOTalkbackTran ----

CIOTalkbackTran::CIOTalkbackTran() : m_pUser(nullptr), m_fnAudio(nullptr) {}

CIOTalkbackTran::~CIOTalkbackTran() { Stop(); }

// Unlike the talkback's Reset, this keeps the queue and the stored head: both came from the host,
// and the same head is sent again on the new connection.
void CIOTalkbackTran::Reset() {
    m_nHeadSent = 0;
    MarkSessionReady();
}

void CIOTalkbackTran::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    ReceivedAudio a;
    if (!ReadReceivedAudio(header, body, bodyLength, &a)) return;
    SetIOTime(static_cast<int>(GetTickCount()));
    // The callback runs with this lock held, so once SetAudioDataCB returns on another thread, the
    // previous function and user pointer are no longer in use.
    CAutoLock lock(&m_lockCallback);
    if (m_fnAudio) m_fnAudio(a.data, a.length, static_cast<int>(a.word), a.stampLow, a.stampHigh, m_pUser);
}

int CIOTalkbackTran::SetAudioDataCB(void* user, FUNTalkbackAudioCB fn) {
    CAutoLock lock(&m_lockCallback);
    m_pUser = user;
    m_fnAudio = fn;
    return 0;
}

// The host has to supply a head at some point, since SendUplink sends no frames without one.
// Frames given earlier wait in the queue, which drops its backlog when full.
int CIOTalkbackTran::InputAudioData(const void* data, int length, uint32_t type, unsigned stampLow,
                                    unsigned stampHigh) {
    if (type == kInputHead) {
        if (!data || length <= 0) return 1;
        // A head of 2048 bytes or more leaves the previous one.
        SetHead(data, length);
        return 0;
    }
    if (type != kInputFrame) return 0;
    if (!data || length <= 0 || length > kMaxHostFrame) return 1;
    AudioFrameDesc d;
    d.length = static_cast<uint32_t>(length);
    // Joins the two halves into 64 bits: high 1 and low 5 give 4,294,967,301.
    d.stamp = uint64_t(stampHigh) << 32 | stampLow;
    PushUplink(d, data);
    return 0;
}
