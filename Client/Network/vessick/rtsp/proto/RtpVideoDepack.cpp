/*
 * Rebuilds H.264 or H.265 video from RTP packets and hands it to a sink with start codes in front
 * of each NAL. Input checks a packet, watches the sequence numbers and splits the payload into
 * NALs or fragments, each of which goes through Unit. Parameter sets and SEI are sent on alone
 * from m_single, while slices gather in m_frame until the marker bit ends the picture. After a
 * loss, LossReset discards the picture and holds output back until a parameter set and then a key
 * picture arrive. The sink gets pointers into reused buffers, so the data must be used or copied
 * during the call.
 */
#include "RtpVideoDepack.h"

#include <algorithm>

#include "net/NetLog.h"

static const uint8_t kStartCode[4] = {0, 0, 0, 1};

static uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
static uint32_t ReadLE32At(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Finds the payload between the variable header and the padding, and leaves out unchanged when it
// returns false.
bool RtpReadHeader(const uint8_t* packet, size_t length, RtpHeader* out) {
    if (!packet || length < 12 || (packet[0] >> 6) != 2) return false;
    size_t offset = 12 + 4u * (packet[0] & 0x0F);
    if (offset > length) return false;
    if (packet[0] & 0x10) {
        if (offset + 4 > length) return false;
        // The extension length counts 32-bit words after its own four bytes: a length of 2 without
        // CSRC entries puts the payload at 12 + 4 + 8 = 24.
        offset += 4 + 4u * ReadBE16(packet + offset + 2);
        if (offset > length) return false;
    }
    size_t end = length;
    if (packet[0] & 0x20) {
        size_t pad = packet[length - 1];
        // The last byte counts the padding including itself, so 0 is invalid. Padding that fills
        // the whole rest passes here with an empty payload, which Input then drops.
        if (pad == 0 || pad > end - offset) return false;
        end -= pad;
    }
    out->payloadType = packet[1] & 0x7F;
    out->marker = (packet[1] & 0x80) != 0;
    out->sequence = ReadBE16(packet + 2);
    // Standard RTP has the timestamp and the SSRC here in network order; this stream is read as
    // two little-endian halves of one stamp.
    out->stampLow = ReadLE32At(packet + 4);
    out->stampHigh = ReadLE32At(packet + 8);
    out->payloadOffset = offset;
    out->payloadLength = end - offset;
    return true;
}

CRtpVideoDepack::CRtpVideoDepack()
    : m_bH265(false),
      m_nLastSeq(kResetSequence),
      m_bParamSeen(false),
      m_bWaitKey(true),
      m_bInFrame(false),
      m_bFuOpen(false),
      m_bFrameIdr(false),
      m_bSetFuOpen(false),
      m_nResets(0) {
    m_frame.reserve(102400);
}

void CRtpVideoDepack::Reset() {
    // Goes first, because LossReset raises m_nResets, which is then set back to zero.
    LossReset();
    m_nLastSeq = kResetSequence;
    m_nResets = 0;
}

// Leaves m_nLastSeq alone, since Input has already stored the current number and the next packet
// is compared with it. The codec choice is kept too.
void CRtpVideoDepack::LossReset() {
    m_bParamSeen = false;
    m_bWaitKey = true;
    m_bInFrame = false;
    m_bFuOpen = false;
    m_bFrameIdr = false;
    m_bSetFuOpen = false;
    m_frame.clear();
    ++m_nResets;
}

bool CRtpVideoDepack::IsParamOrSei(unsigned type) const {
    // In H.265 these are VPS, SPS, PPS and prefix SEI; the H.264 line below has SEI, SPS and PPS.
    if (m_bH265) return type == 32 || type == 33 || type == 34 || type == 39;
    return type == 6 || type == 7 || type == 8;
}

// The set that comes first in each codec, VPS or SPS. Seeing it opens the gate in Unit.
bool CRtpVideoDepack::IsParamStart(unsigned type) const { return m_bH265 ? type == 32 : type == 7; }

// H.265 has two IDR kinds (with and without leading pictures); both start a
// decodable picture.
bool CRtpVideoDepack::IsIdr(unsigned type) const { return m_bH265 ? (type == 19 || type == 20) : type == 5; }

// Walks all the sizes before a single NAL is passed on, so a damaged aggregation packet is dropped
// whole. The caller's minSize equals the NAL header length, which keeps its later size - 1 or size
// - 2 from wrapping.
bool CRtpVideoDepack::UnitsFit(const uint8_t* p, size_t n, size_t first, size_t minSize) {
    size_t off = first;
    if (off >= n) return false;
    while (off < n) {
        if (off + 2 > n) return false;
        size_t size = ReadBE16(p + off);
        if (size < minSize || off + 2 + size > n) return false;
        off += 2 + size;
    }
    return true;
}

void CRtpVideoDepack::Append(const uint8_t* p, size_t n) {
    if (n == 0) return;
    // Doubling: a large picture arriving in many packets is not copied again
    // at every few packets.
    if (m_frame.size() + n > m_frame.capacity()) m_frame.reserve(std::max(m_frame.size() + n, 2 * m_frame.capacity()));
    m_frame.insert(m_frame.end(), p, p + n);
}

// Takes one whole NAL or one fragment. hdr is the NAL header, rebuilt by Input for fragments, and
// is stored only with a whole NAL or a first fragment. marker must be true just for the last NAL
// of a picture.
void CRtpVideoDepack::Unit(unsigned type, bool fragment, bool fuStart, bool fuEnd, const uint8_t* hdr, size_t hdrLen,
                           const uint8_t* body, size_t bodyLen, bool marker, const RtpHeader& h, IRtpNalSink* sink) {
    if (IsParamStart(type)) m_bParamSeen = true;
    if (!m_bParamSeen) return;
    if (IsParamOrSei(type) && !fragment) {
        m_single.clear();
        m_single.insert(m_single.end(), kStartCode, kStartCode + 4);
        m_single.insert(m_single.end(), hdr, hdr + hdrLen);
        m_single.insert(m_single.end(), body, body + bodyLen);
        // A picture starts after a parameter set or SEI, so a key slice that follows may be taken
        // even if no marker has been seen yet.
        m_bInFrame = true;
        sink->OnVideoData(m_single.data(), m_single.size(), h.stampLow, h.stampHigh);
        return;
    }
    if (IsParamOrSei(type)) {
        // A fragmented set or SEI (encoders write long SEI texts): rebuilt on
        // its own and handed on alone once its last fragment is in.
        if (fuStart) {
            m_single.clear();
            m_single.insert(m_single.end(), kStartCode, kStartCode + 4);
            m_single.insert(m_single.end(), hdr, hdr + hdrLen);
            m_bSetFuOpen = true;
        } else if (!m_bSetFuOpen) {
            // The start of this set was lost, so its remaining fragments are skipped without
            // disturbing the picture being gathered.
            return;
        }
        m_single.insert(m_single.end(), body, body + bodyLen);
        if (m_single.size() > kMaxFrame) {
            // Closing the set makes the fragments still to come fall into the skip above.
            m_bSetFuOpen = false;
            m_single.clear();
            return;
        }
        if (fuEnd) {
            m_bSetFuOpen = false;
            m_bInFrame = true;
            sink->OnVideoData(m_single.data(), m_single.size(), h.stampLow, h.stampHigh);
        }
        return;
    }
    bool emitOnly = false;
    if (m_bWaitKey) {
        if (!m_bInFrame) {
            // Joined in the middle of a picture: everything is dropped up to its marker, and the
            // next packet is the first that can begin a key picture.
            if (marker) m_bInFrame = true;
            return;
        }
        if (!IsIdr(type)) {
            if (m_frame.empty() && !m_bFuOpen) {
                // Not a key picture: skip its access unit.
                m_bInFrame = marker;
                return;
            }
            // Inside a key picture a NAL of another kind is left out.
            if (!marker) return;
            // The NAL is left out, but its marker still has to close and deliver the key picture
            // gathered so far.
            emitOnly = true;
        }
    }
    if (!emitOnly) {
        if (!fragment) {
            m_bFuOpen = false;
            Append(kStartCode, 4);
            Append(hdr, hdrLen);
            Append(body, bodyLen);
        } else if (fuStart) {
            // Start code and header are written once, with the first fragment; later ones add only
            // their data.
            Append(kStartCode, 4);
            Append(hdr, hdrLen);
            Append(body, bodyLen);
            // A fragment carrying both the start and the end bit is complete at once.
            m_bFuOpen = !fuEnd;
        } else {
            if (!m_bFuOpen) {
                NetLog(NET_LOG_DEBUG, "RTP video: fragment without its start, waiting for the next key picture");
                LossReset();
                return;
            }
            Append(body, bodyLen);
            if (fuEnd) m_bFuOpen = false;
        }
        if (IsIdr(type)) m_bFrameIdr = true;
        if (m_frame.size() > kMaxFrame) {
            NetLog(NET_LOG_WARN, "RTP video: access unit past %u bytes dropped", static_cast<unsigned>(kMaxFrame));
            LossReset();
            return;
        }
    }
    if (marker) {
        if (!m_frame.empty()) {
            // Only a picture with an IDR slice ends the waiting; from then on other pictures pass
            // too.
            if (m_bFrameIdr) m_bWaitKey = false;
            sink->OnVideoData(m_frame.data(), m_frame.size(), h.stampLow, h.stampHigh);
        }
        // clear keeps the capacity, so the next picture reuses the memory.
        m_frame.clear();
        m_bFrameIdr = false;
        m_bFuOpen = false;
        m_bInFrame = true;
    }
}

void CRtpVideoDepack::Input(const uint8_t* packet, size_t length, IRtpNalSink* sink) {
    RtpHeader h;
    if (!sink || length <= 12 || !RtpReadHeader(packet, length, &h)) return;
    if ((h.payloadType != kPayloadType && h.payloadType != m_nPayloadType) || h.payloadLength == 0) return;
    // The cast makes the count wrap, so 0 after 65535 is no gap. A repeated or late packet does
    // count as one.
    bool gap = h.sequence != static_cast<uint16_t>(m_nLastSeq + 1);
    m_nLastSeq = h.sequence;
    // While waiting with nothing gathered there is no picture to lose, so the gap is ignored; this
    // also covers the first packet after a reset.
    if (gap && (!m_bWaitKey || !m_frame.empty() || m_bFuOpen)) {
        NetLog(NET_LOG_DEBUG, "RTP video: sequence gap at %u, waiting for the next key picture", h.sequence);
        LossReset();
    }
    const uint8_t* p = packet + h.payloadOffset;
    size_t n = h.payloadLength;
    if (!m_bH265) {
        unsigned type = p[0] & 0x1F;
        if (type >= 1 && type <= 23) {
            Unit(type, false, false, false, p, 1, p + 1, n - 1, h.marker, h, sink);
        } else if (type == 24) {  // STAP-A: 16-bit sizes, each NAL whole
            if (!UnitsFit(p, n, 1, 1)) {
                NetLog(NET_LOG_ERROR, "RTP video: aggregation packet with bad unit sizes dropped");
                return;
            }
            size_t off = 1;
            while (off < n) {
                size_t size = ReadBE16(p + off);
                const uint8_t* nal = p + off + 2;
                off += 2 + size;
                // Only the last NAL of the packet carries the marker, otherwise the picture would
                // be closed after the first one.
                Unit(nal[0] & 0x1F, false, false, false, nal, 1, nal + 1, size - 1, h.marker && off >= n, h, sink);
            }
        } else if (type == 28) {  // FU-A: indicator, FU header, data
            if (n < 2) return;
            // The top three bits come from the indicator and the type from the FU header: 0x7C and
            // 0x85 give 0x65, an IDR slice, with the start bit set.
            uint8_t rebuilt = static_cast<uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F));
            Unit(p[1] & 0x1Fu, true, (p[1] & 0x80) != 0, (p[1] & 0x40) != 0, &rebuilt, 1, p + 2, n - 2, h.marker, h,
                 sink);
        }
        return;
    }
    if (n < 2) return;
    // The H.265 type is the six bits between the top and the lowest bit of the first byte.
    unsigned type = (p[0] >> 1) & 0x3F;
    if (type <= 47) {
        Unit(type, false, false, false, p, 2, p + 2, n - 2, h.marker, h, sink);
    } else if (type == 48) {  // AP: 16-bit sizes after the 2-byte header
        if (!UnitsFit(p, n, 2, 2)) {
            NetLog(NET_LOG_ERROR, "RTP video: aggregation packet with bad unit sizes dropped");
            return;
        }
        size_t off = 2;
        while (off < n) {
            size_t size = ReadBE16(p + off);
            const uint8_t* nal = p + off + 2;
            off += 2 + size;
            Unit((nal[0] >> 1) & 0x3Fu, false, false, false, nal, 2, nal + 2, size - 2, h.marker && off >= n, h,
                 sink);
        }
    } else if (type == 49) {  // FU: 2-byte header, FU header, data
        if (n < 3) return;
        // Puts the real type in place of 49 and keeps the bits around it: 0x62 with FU header 0x93
        // gives 0x26, type 19, as a first fragment. The second header byte is carried over
        // unchanged.
        uint8_t rebuilt[2] = {static_cast<uint8_t>((p[0] & 0x81) | ((p[2] & 0x3F) << 1)), p[1]};
        Unit(p[2] & 0x3Fu, true, (p[2] & 0x80) != 0, (p[2] & 0x40) != 0, rebuilt, 2, p + 3, n - 3, h.marker, h,
             sink);
    }
}
