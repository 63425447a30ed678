// The RTSP exchange of a media session and the interleaved stream behind it:
// OPTIONS, DESCRIBE, SETUP (audio, then video), PLAY, then RTP and RTCP on
// the same connection turned into the library's frames. Knows nothing of
// sockets or tasks: bytes come in through OnBytes, requests and frames go
// out through the sink.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RtpVideoDepack.h"
#include "RtspSdp.h"
#include "RtspText.h"
#include "base/MutexLock.h"

enum : int {
    RTSP_FRAME_HEAD = 1,
    RTSP_FRAME_KEY = 0x63643000,
    RTSP_FRAME_OTHER = 0x63643100,
    RTSP_FRAME_AUDIO = 0x63643230,
    RTSP_FRAME_USERDATA = 0x63643939,
};

class IRtspExchangeSink {
public:
    virtual ~IRtspExchangeSink() = default;
    // Bytes to send on the connection (a request or an RTCP answer); 1 when
    // the connection took them.
    virtual int SendBytes(const char* data, int length) = 0;
    // The PLAY answer arrived: from now on the bytes are RTP.
    virtual void OnPlaying() = 0;
    // One frame for the task.
    virtual void OnFrame(const char* data, int length, int frameType, uint32_t stampLow, uint32_t stampHigh) = 0;
    // An error answer or broken framing: the session must fail. Called once;
    // nothing more is read until the next Start.
    virtual void OnFailed(const char* why) = 0;
    // The receive buffer was full with bytes left over; it was emptied and
    // video waits for a key frame again.
    virtual void OnOverflow() {}
};

class CRtspExchange : private IRtpNalSink {
public:
    static constexpr size_t kRecvBufferSize = 102400;
    static constexpr int kAudioRtp = 0, kAudioRtcp = 1, kVideoRtp = 2, kVideoRtcp = 3;
    static constexpr unsigned kPtAudio = 97, kPtUserData = 98, kPtHead = 99;
    // A key picture past this is no camera's: dropped.
    static constexpr size_t kMaxKeyFrame = 16u << 20;
    static constexpr size_t kUrlSize = 260;

    explicit CRtspExchange(IRtspExchangeSink* sink);
    CRtspExchange(const CRtspExchange&) = delete;
    CRtspExchange& operator=(const CRtspExchange&) = delete;

    // Forgets the previous exchange, takes the URL (cut to 259 characters)
    // and sends OPTIONS.
    void Start(const std::string& url);
    // Forgets everything (as on a new connection) without sending.
    void Reset();
    // Received bytes, in any pieces.
    void OnBytes(const char* data, size_t length);

    // Requests on a running stream; 1 when sent.
    int SetParameter(const char* name, const char* value);
    int Teardown();

    bool IsPlaying() const { return m_bPlaying.load(); }
    bool HasFailed() const { return m_bFailed.load(); }
    std::string GetSessionText();
    std::string GetUrl();
    int GetCSeq();
    size_t PendingCount();
    const RtspTrack& AudioTrack() const { return m_audio; }
    const RtspTrack& VideoTrack() const { return m_video; }
    bool IsH265() const { return m_bH265; }
    bool IsKeyWait() const { return m_bKeyWait; }
    uint64_t LastVideoStamp() const { return m_nLastVideoStamp; }
    const CRtpVideoDepack& Depack() const { return m_depack; }

private:
    enum Step { STEP_NEED_MORE, STEP_DONE, STEP_FAILED };

    int SendRequest(int kind, int track, const char* name = nullptr, const char* value = nullptr);
    // Answers and packets from buf; the bytes taken (the rest is unfinished).
    size_t Process(const char* buf, size_t fill);
    Step HandleAnswer(const char* p, size_t avail, size_t* consumed);
    void Fail(const char* why);
    bool SkipsTrack(const RtspTrack& t) const;
    void HandlePacket(int channel, const uint8_t* p, size_t n);
    void HandleAudioChannel(const uint8_t* p, size_t n);
    void HandleRtcp(int channel, const uint8_t* p, size_t n);
    void OnVideoData(const uint8_t* data, size_t length, uint32_t stampLow, uint32_t stampHigh) override;
    void FlushKey();
    void Deliver(const uint8_t* data, size_t length, int type, uint64_t stamp);
    int NalType(const uint8_t* data, size_t length) const;

    IRtspExchangeSink* m_pSink;

    // Request lock: CSeq, pending table, session text and URL (requests go
    // out from the network pool and from the thread pool).
    CMutexLock m_lockReq;
    std::string m_url;
    int m_nCSeq;
    std::string m_session;
    std::map<int, std::pair<int, int>> m_pending;  // CSeq -> (kind, track)

    // Read by the thread pool (stream commands) while the network pool writes.
    std::atomic<bool> m_bPlaying;
    std::atomic<bool> m_bFailed;
    std::vector<char> m_recv;
    size_t m_nFill;

    RtspTrack m_audio;
    RtspTrack m_video;
    CRtpVideoDepack m_depack;

    std::vector<uint8_t> m_key;
    uint64_t m_nKeyStamp;
    bool m_bKeyPicture;  // the pending key frame holds its picture already
    bool m_bKeyWait;
    uint64_t m_nLastVideoStamp;
    bool m_bH265;
};
