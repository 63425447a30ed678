#include "jtt1078/MediaParseRtp.h"

#include <algorithm>
#include <cstring>

#include "core/VessickLog.h"
#include "jtt1078/VideoNal.h"
#include "net/ByteOrder.h"
#include "platform/time.h"

namespace {
constexpr size_t kInputStart = 30720;
constexpr size_t kAudioPrefixSize = 3096;
}  // namespace

CMediaParseRtp::CMediaParseRtp() {
    m_input.reserve(kInputStart);
    m_keyFrame.reserve(kInputStart);
}

CMediaParseRtp::~CMediaParseRtp() {}

void CMediaParseRtp::BuildStreamHead(uint8_t* head) const {
    memset(head, 0, kJttStreamHeadLength);
    WriteLE32(head, 0x40000001u);
    if (m_nHevc) WriteLE32(head + 4, kJttHeadCodecH265);
    // A later head replaces the earlier one, so it keeps the audio type.
    WriteLE32(head + 8, static_cast<uint32_t>(m_nAudioType));
    head[100] = m_byResolution;
}

void CMediaParseRtp::GenMediaHeadFromSPS(const uint8_t* frame, size_t length, bool hevc) {
    if (m_nVideoHeadSent) return;
    m_nVideoHeadSent = 1;
    NalUnit sps;
    int width = 0, height = 0;
    if (!FindSps(frame, length, hevc, &sps) ||
        !(hevc ? ReadH265SpsSize(sps.data, sps.size, &width, &height)
               : ReadH264SpsSize(sps.data, sps.size, &width, &height))) {
        VessickLog(2, " CMediaParseRtp::GenMediaHeadFromSPS Failed(length:%d)", static_cast<int>(length));
        return;
    }
    m_nHevc = hevc ? 1 : 0;
    m_byResolution = static_cast<uint8_t>(ResolutionCodeFromSize(width, height));
    uint8_t head[kJttStreamHeadLength];
    BuildStreamHead(head);
    DeliverFrame(reinterpret_cast<const char*>(head), kJttStreamHeadLength, kJttFrameHead, 0, 0, 0);
    VessickLog(1, " CMediaParseRtp::GenMediaHeadFromSPS Success(nWidth:%d-nHeight:%d)", width, height);
}

void CMediaParseJT1078::RestartStream() {
    m_input.clear();
    m_frame.Abort();
    m_keyFrame.clear();
    m_nFirstRecv = 1;
}

void CMediaParseJT1078::InputData(const uint8_t* data, int length) {
    if (!data || length <= 0) return;
    if (!m_input.empty()) {
        m_input.insert(m_input.end(), data, data + length);
        const int used = AnalyzeContent(m_input.data(), static_cast<int>(m_input.size()));
        m_input.erase(m_input.begin(), m_input.begin() + used);
    } else {
        const int used = AnalyzeContent(data, length);
        if (used < length) m_input.assign(data + used, data + length);
    }
}

int CMediaParseJT1078::AnalyzeContent(const uint8_t* data, int length) {
    int pos = 0;
    while (pos < length) {
        const int magic = FindJttMagic(data, length, pos);
        if (magic < 0) {
            WriteLogData(GetLogWriter(), 1, data + pos, length - pos,
                         "CMediaParseJT1078::AnalyzeContent Packet JT1078_SearchMediaPackHead Failed(%d:%d)", length,
                         pos);
            // A magic may begin in the last three bytes.
            return length - pos > 3 ? length - 3 : pos;
        }
        JttHeader h;
        const JttHeaderResult r = ReadJttHeader(data + magic, length - magic, &h);
        if (r == JttHeaderResult::kNeedMore) return magic;
        if (r == JttHeaderResult::kInvalid) {
            const uint8_t* b = data + magic + kJttFixedLength;
            const int held = length - magic - kJttFixedLength;
            VessickLog(2,
                       "CMediaParseJT1078::AnalyzeContent ParsePacket Unvalid Rtp Packet (v:%d,cc:%d,P:%d,v:%d) pt:%d, "
                       "m:%d, type:%d, packet:%d, length:%d, %02X,%02X,%02X,%02X,%02X",
                       h.version, h.csrcCount, h.padding, h.extension, h.payloadType, h.marker, h.dataType,
                       h.subPackage, h.bodyLength, held > 0 ? b[0] : 0, held > 1 ? b[1] : 0, held > 2 ? b[2] : 0,
                       held > 3 ? b[3] : 0, held > 4 ? b[4] : 0);
            // The stream lost its place: give up the open frame and look for
            // the next magic.
            m_frame.Abort();
            pos = magic + 1;
            continue;
        }
        const int total = h.headerLength + h.bodyLength;
        if (length - magic < total) return magic;
        m_nFirstRecv = 0;
        ParsePacket(h, data + magic + h.headerLength, h.bodyLength);
        pos = magic + total;
    }
    return pos;
}

void CMediaParseJT1078::ParsePacket(const JttHeader& h, const uint8_t* body, int length) {
    if (IsJttVideo(h.dataType)) {
        if (IsLiveVideo()) {
            ParseLiveVideo(h, body, length);
            return;
        }
    } else {
        m_frame.NoteOtherPacket(h);
        if (h.dataType == kJttAudio) {
            if (length <= 0) return;  // nothing to play
            if (IsLiveVideo()) {
                ParseLiveAudio(h, body, length);
                return;
            }
            if (IsListen()) {
                ParseListenAudio(h, body, length);
                return;
            }
        }
    }
    if (IsListen())
        DebugTrace("CMediaParseJT1078::ParsePacket AudioListen Unkown packet");
    else
        DebugTrace("CMediaParseJT1078::ParsePacket RealAV Unkown packet");
}

void CMediaParseJT1078::Deliver(const uint8_t* data, size_t length, int frameType, uint64_t stampUs) {
    DeliverFrame(reinterpret_cast<const char*>(data), static_cast<int>(length), frameType,
                 static_cast<unsigned>(stampUs & 0xFFFFFFFFu), static_cast<unsigned>(stampUs >> 32), 0);
}

void CMediaParseJT1078::DeliverKeyFrame() {
    if (m_keyFrame.empty()) return;
    Deliver(m_keyFrame.data(), m_keyFrame.size(), kJttFrameKey, m_keyStamp * 1000);
    m_keyFrame.clear();
}

void CMediaParseJT1078::AppendKeyFrame(const uint8_t* data, size_t length, uint64_t stamp) {
    if (m_keyFrame.size() + length > kJttMaxFrameBytes) {
        VessickLog(2, "CMediaParseJT1078 drop key frame past its cap (%d + %d bytes)",
                   static_cast<int>(m_keyFrame.size()), static_cast<int>(length));
        m_keyFrame.clear();
    }
    if (m_keyFrame.empty()) m_keyStamp = stamp;
    m_keyFrame.insert(m_keyFrame.end(), data, data + length);
}

void CMediaParseJT1078::ParseLiveVideo(const JttHeader& h, const uint8_t* body, int length) {
    if (m_frame.AddVideo(h, body, length) != CJttFrameAssembler::kComplete) return;
    const uint8_t* f = m_frame.Data();
    const size_t n = m_frame.Size();
    const uint64_t stamp = m_frame.Stamp();
    const bool hevc = h.payloadType == kJttPtH265;
    NalUnit sps;
    switch (ClassifyVideoFrame(f, n, hevc)) {
        case VideoFrameKind::kOther:
            DeliverKeyFrame();
            Deliver(f, n, kJttFrameOther, stamp * 1000);
            break;
        case VideoFrameKind::kKeySlice:
            AppendKeyFrame(f, n, stamp);
            DeliverKeyFrame();
            break;
        case VideoFrameKind::kAddition:
            // Parameter sets sent on their own (H.265 sends its SPS after the
            // VPS): the head goes before the key frame they belong to.
            if (!m_nVideoHeadSent && FindSps(f, n, hevc, &sps)) GenMediaHeadFromSPS(f, n, hevc);
            AppendKeyFrame(f, n, stamp);
            break;
        case VideoFrameKind::kSequence:
            DeliverKeyFrame();
            if (!m_nVideoHeadSent && FindSps(f, n, hevc, &sps)) GenMediaHeadFromSPS(f, n, hevc);
            AppendKeyFrame(f, n, stamp);
            DeliverKeyFrame();
            break;
        case VideoFrameKind::kUnknown:
            DeliverKeyFrame();
            break;
    }
}

void CMediaParseJT1078::GetAudioType(const JttHeader& h, const uint8_t* body, int length) {
    if (m_nAudioType != 0) return;
    const bool header = length >= 4 && body[0] == 0x00 && body[1] == 0x01;
    switch (h.payloadType) {
        case 6: m_nAudioType = 10; break;
        case 7: m_nAudioType = 18; break;
        case 26: m_nAudioType = 2; break;
        default: {
            m_nAudioType = 8;
            const int bare = header ? length - 4 : length;
            if (bare == 50 || bare == 100) m_nAudioType = 1;
            break;
        }
    }
    m_nDevAudioHead = (header || h.payloadType == 7) ? 1 : 0;
    VessickLog(1, "CMediaParseJT1078::GetAudioType:%d , DevAudioHisHead:%d", m_nAudioType, m_nDevAudioHead);
}

const uint8_t* CMediaParseJT1078::AudioFrame(const uint8_t* body, int length, int* outLength) {
    if (m_nDevAudioHead) {
        *outLength = length;
        return body;
    }
    // A body is at most 64 KiB (its length field), so this stays bounded.
    const size_t need = std::max(kAudioPrefixSize, static_cast<size_t>(length) + 4);
    if (m_audioPrefix.size() < need) m_audioPrefix.resize(need);
    const int half = length / 2;
    m_audioPrefix[0] = 0x00;
    m_audioPrefix[1] = 0x01;
    m_audioPrefix[2] = static_cast<uint8_t>(half & 0xFF);
    m_audioPrefix[3] = static_cast<uint8_t>((half >> 8) & 0xFF);
    if (length > 0) memcpy(m_audioPrefix.data() + 4, body, static_cast<size_t>(length));
    *outLength = length + 4;
    return m_audioPrefix.data();
}

void CMediaParseJT1078::ParseLiveAudio(const JttHeader& h, const uint8_t* body, int length) {
    GetAudioType(h, body, length);
    if (!m_nLiveAudioHeadSent) {
        m_nLiveAudioHeadSent = 1;
        uint8_t head[kJttStreamHeadLength];
        BuildStreamHead(head);
        DeliverFrame(reinterpret_cast<const char*>(head), kJttStreamHeadLength, kJttFrameHead, 0, 0, 0);
    }
    int n = 0;
    const uint8_t* frame = AudioFrame(body, length, &n);
    Deliver(frame, static_cast<size_t>(n), kJttFrameAudio, h.timestamp * 1000);
}

void CMediaParseJT1078::ParseListenAudio(const JttHeader& h, const uint8_t* body, int length) {
    GetAudioType(h, body, length);
    if (!m_nListenAudioHeadSent) {
        m_nListenAudioHeadSent = 1;
        uint8_t head[kJttListenHeadLength] = {};
        WriteLE32(head, 0x60000001u);
        WriteLE16(head + 4, static_cast<uint16_t>(m_nAudioType));
        WriteLE16(head + 6, 104);
        DeliverFrame(reinterpret_cast<const char*>(head), kJttListenHeadLength, kJttFrameListenHead, 0, 0, 0);
    }
    int n = 0;
    const uint8_t* frame = AudioFrame(body, length, &n);
    uint64_t stamp = h.timestamp * 1000;
    if (stamp == 0) stamp = uint64_t(GetTickCount()) * 1000;
    const size_t total = 12 + static_cast<size_t>(n);
    if (m_listenAudio.size() < total) m_listenAudio.resize(total);
    WriteLE32(m_listenAudio.data(), static_cast<uint32_t>(n));
    WriteLE32(m_listenAudio.data() + 4, static_cast<uint32_t>(stamp & 0xFFFFFFFFu));
    WriteLE32(m_listenAudio.data() + 8, static_cast<uint32_t>(stamp >> 32));
    if (n > 0) memcpy(m_listenAudio.data() + 12, frame, static_cast<size_t>(n));
    Deliver(m_listenAudio.data(), total, kJttFrameListenAudio, stamp);
}
