#include "jtt1078/Jtt1078Assembler.h"

#include "core/VessickLog.h"

CJttFrameAssembler::CJttFrameAssembler(size_t maxFrameBytes) : m_max(maxFrameBytes) { m_frame.reserve(30720); }

bool CJttFrameAssembler::FollowsLast(uint16_t sequence) const {
    if (!m_haveVideo) return false;
    const uint16_t gap = static_cast<uint16_t>(sequence - m_lastVideoSeq);
    // Either video has its own counter, or the packets in between were the
    // other kinds that share it.
    return gap == 1 || gap == static_cast<uint16_t>(1 + m_othersSinceVideo);
}

void CJttFrameAssembler::Drop(const char* why, const JttHeader& header) {
    VessickLog(2, "CMediaParseJT1078 drop video frame: %s (seq:%d, sub:%d, filled:%d)", why,
               static_cast<int>(header.sequence), header.subPackage, static_cast<int>(m_frame.size()));
    m_frame.clear();
    m_open = false;
    ++m_dropped;
}

void CJttFrameAssembler::Abort() {
    if (m_open) {
        m_frame.clear();
        m_open = false;
        ++m_dropped;
        // Its remaining sub-packages are of no use.
        m_discarding = true;
    }
    m_haveVideo = false;
}

void CJttFrameAssembler::NoteOtherPacket(const JttHeader&) { ++m_othersSinceVideo; }

CJttFrameAssembler::Result CJttFrameAssembler::AddVideo(const JttHeader& h, const uint8_t* body, int length) {
    const bool follows = FollowsLast(h.sequence);
    const uint16_t prevSeq = m_lastVideoSeq;
    m_haveVideo = true;
    m_lastVideoSeq = h.sequence;
    m_othersSinceVideo = 0;
    if (length < 0) length = 0;

    Result result = kPending;
    if (h.subPackage == kJttAtomic || h.subPackage == kJttFirst) {
        if (m_open) {
            Drop("no last sub-package", h);
            result = kDropped;
        }
        m_discarding = false;
        m_frame.clear();
        m_stamp = h.timestamp;
        m_open = true;
    } else if (!m_open) {
        // The frame's start is lost; the rest of it is of no use.
        if (!m_discarding) {
            m_discarding = true;
            VessickLog(2, "CMediaParseJT1078 drop video frame: sub-package without its first (seq:%d, sub:%d)",
                       static_cast<int>(h.sequence), h.subPackage);
            ++m_dropped;
            result = kDropped;
        }
        if (h.subPackage == kJttLast) m_discarding = false;
        return result;
    } else if (!follows) {
        // Gateways number packets in their own ways: a gap is noted, the
        // frame kept.
        VessickLog(2, "CMediaParseJT1078 video sub-package sequence gap (seq:%d after %d, sub:%d)",
                   static_cast<int>(h.sequence), static_cast<int>(prevSeq), h.subPackage);
    }

    if (m_frame.size() + static_cast<size_t>(length) > m_max) {
        Drop("frame past its cap", h);
        m_discarding = h.subPackage == kJttFirst || h.subPackage == kJttMiddle;
        return kDropped;
    }
    m_frame.insert(m_frame.end(), body, body + length);
    if (h.subPackage == kJttAtomic || h.subPackage == kJttLast) {
        m_open = false;
        return kComplete;
    }
    return result;
}
