// Turns the byte stream of a JT/T 1078 gateway into the library's frames:
// stream head, key and other video frames and audio for live view; an audio
// head and audio frames for listening.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jtt1078/Jtt1078Assembler.h"
#include "jtt1078/Jtt1078Packet.h"

// Frame types handed on.
constexpr int kJttFrameHead = 1;
constexpr int kJttFrameKey = 0x63643000;
constexpr int kJttFrameOther = 0x63643100;
constexpr int kJttFrameAudio = 0x63643230;
constexpr int kJttFrameListenHead = 12;
constexpr int kJttFrameListenAudio = 4;

constexpr int kJttStreamHeadLength = 284;
constexpr int kJttListenHeadLength = 512;
// Video codec word of the stream head for H.265.
constexpr uint32_t kJttHeadCodecH265 = 4;

class CMediaParseRtp {
public:
    CMediaParseRtp();
    virtual ~CMediaParseRtp();
    CMediaParseRtp(const CMediaParseRtp&) = delete;
    CMediaParseRtp& operator=(const CMediaParseRtp&) = delete;

    // Hands one frame to the task (data valid during the call only).
    virtual void DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                              int extra) = 0;
    virtual int IsLiveVideo() = 0;
    virtual int IsListen() = 0;

    // Once per session: reads the frame's sequence parameter set and hands
    // on the stream head with the resolution code. Not tried again after a
    // set that cannot be read.
    void GenMediaHeadFromSPS(const uint8_t* frame, size_t length, bool hevc);

    uint8_t GetResolution() const { return m_byResolution; }
    int GetAudioTypeValue() const { return m_nAudioType; }
    int HasDevAudioHead() const { return m_nDevAudioHead; }

protected:
    // 284-byte stream head with what is known of the stream so far.
    void BuildStreamHead(uint8_t* head) const;

    std::vector<uint8_t> m_input;  // bytes of an incomplete packet
    int m_nLiveAudioHeadSent = 0;
    int m_nListenAudioHeadSent = 0;
    std::vector<uint8_t> m_listenAudio;
    CJttFrameAssembler m_frame;    // frame buffer and the stamp of its first packet
    std::vector<uint8_t> m_keyFrame;  // pending key frame
    uint64_t m_keyStamp = 0;
    int m_nVideoHeadSent = 0;
    uint8_t m_byResolution = 2;
    int m_nHevc = 0;
    std::vector<uint8_t> m_audioPrefix;  // 4-byte audio header and body
    int m_nDevAudioHead = 0;
    int m_nAudioType = 0;
    int m_nFirstRecv = 1;
};

class CMediaParseJT1078 : public CMediaParseRtp {
public:
    // One receive: appended to an incomplete packet when one is held, else
    // parsed in place with an unfinished tail kept.
    void InputData(const uint8_t* data, int length);
    // Parses whole packets from the start; returns the bytes consumed (the
    // rest is an incomplete packet or up to 3 bytes that may begin a magic).
    int AnalyzeContent(const uint8_t* data, int length);
    void ParsePacket(const JttHeader& header, const uint8_t* body, int length);
    // Audio type and device-audio-header flag from the first audio packet.
    void GetAudioType(const JttHeader& header, const uint8_t* body, int length);

    // A new connection: held bytes, an open frame and the pending key frame
    // are dropped and the answer may again begin with HTTP text.
    void RestartStream();

    size_t HeldBytes() const { return m_input.size(); }
    uint64_t DroppedFrames() const { return m_frame.DroppedFrames(); }
    int FirstReceivePending() const { return m_nFirstRecv; }

private:
    void ParseLiveVideo(const JttHeader& header, const uint8_t* body, int length);
    void ParseLiveAudio(const JttHeader& header, const uint8_t* body, int length);
    void ParseListenAudio(const JttHeader& header, const uint8_t* body, int length);
    // The body with the 4-byte audio header the decoder expects.
    const uint8_t* AudioFrame(const uint8_t* body, int length, int* outLength);
    void AppendKeyFrame(const uint8_t* data, size_t length, uint64_t stamp);
    void DeliverKeyFrame();
    void Deliver(const uint8_t* data, size_t length, int frameType, uint64_t stampUs);
};
