// Video RTP to NAL data (H.264 RFC 6184, H.265 RFC 7798): parameter sets and
// SEI come out alone as they arrive, everything else as one access unit at
// the marker bit, each NAL behind a 00 00 00 01 start code. A lost packet
// drops video until the next parameter set and key picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class IRtpNalSink {
public:
    virtual ~IRtpNalSink() = default;
    // data holds one or more start-code NALs; the stamp is the packet's
    // bytes 4 to 11 as two little-endian halves.
    virtual void OnVideoData(const uint8_t* data, size_t length, uint32_t stampLow, uint32_t stampHigh) = 0;
};

// Reads the RTP header: version 2, CSRCs and extension skipped, padding
// removed. False when the packet is too short for what its header claims.
struct RtpHeader {
    unsigned payloadType = 0;
    bool marker = false;
    uint16_t sequence = 0;
    uint32_t stampLow = 0;   // bytes 4..7, little-endian
    uint32_t stampHigh = 0;  // bytes 8..11, little-endian
    size_t payloadOffset = 0;
    size_t payloadLength = 0;
};
bool RtpReadHeader(const uint8_t* packet, size_t length, RtpHeader* out);

class CRtpVideoDepack {
public:
    static constexpr unsigned kPayloadType = 96;
    static constexpr uint16_t kResetSequence = 1234;
    // An access unit past this is no picture of a camera: dropped.
    static constexpr size_t kMaxFrame = 8u << 20;

    CRtpVideoDepack();
    void Reset();
    void SetH265(bool h265) { m_bH265 = h265; }
    // The dynamic payload type the description binds to the video; packets
    // of 96 (the platform's) are taken as well.
    void SetPayloadType(unsigned pt) { m_nPayloadType = pt; }
    bool IsH265() const { return m_bH265; }
    // One RTP packet of the video track.
    void Input(const uint8_t* packet, size_t length, IRtpNalSink* sink);

    // State for tests.
    bool WaitingForKey() const { return m_bWaitKey; }
    bool ParamSeen() const { return m_bParamSeen; }
    size_t Buffered() const { return m_frame.size(); }
    uint64_t Resets() const { return m_nResets; }

private:
    void LossReset();
    bool IsParamOrSei(unsigned type) const;
    bool IsParamStart(unsigned type) const;
    bool IsIdr(unsigned type) const;
    // One NAL unit (whole or fragment). hdr/hdrLen: the NAL header to write
    // on a start (the rebuilt one for a fragment); body follows it.
    void Unit(unsigned type, bool fragment, bool fuStart, bool fuEnd, const uint8_t* hdr, size_t hdrLen,
              const uint8_t* body, size_t bodyLen, bool marker, const RtpHeader& h, IRtpNalSink* sink);
    void Append(const uint8_t* p, size_t n);
    // Aggregation units: sizes from `first` on must tile the payload.
    static bool UnitsFit(const uint8_t* p, size_t n, size_t first, size_t minSize);

    bool m_bH265;
    unsigned m_nPayloadType = kPayloadType;
    uint16_t m_nLastSeq;
    bool m_bParamSeen;
    bool m_bWaitKey;
    bool m_bInFrame;
    bool m_bFuOpen;
    bool m_bFrameIdr;
    bool m_bSetFuOpen;  // a fragmented parameter set or SEI is being rebuilt in m_single
    std::vector<uint8_t> m_frame;
    std::vector<uint8_t> m_single;
    uint64_t m_nResets;
};
