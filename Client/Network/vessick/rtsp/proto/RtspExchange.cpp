/*
 * Runs the set-up as a chain in which a successful answer sends the next request, and from the
 * PLAY answer on splits the same byte stream into '$' packets and late answers. Video packets go
 * through the depacketiser and come back in OnVideoData, which gathers parameter sets, SEI and key
 * pictures in m_key and hands other pictures straight on; Deliver is the one way out to the sink's
 * OnFrame. The request lock covers only the URL, session text, CSeq and pending table. Receive and
 * frame state is used without it, so OnBytes, Start and Reset must not overlap.
 */
#include "RtspExchange.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "net/NetLog.h"
#include "platform/debug.h"

static uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
static uint32_t ReadLE32At(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

CRtspExchange::CRtspExchange(IRtspExchangeSink* sink)
    : m_pSink(sink),
      m_nCSeq(0),
      m_bPlaying(false),
      m_bFailed(false),
      m_recv(kRecvBufferSize),
      m_nFill(0),
      m_nKeyStamp(0),
      m_bKeyPicture(false),
      m_bKeyWait(true),
      m_nLastVideoStamp(0),
      m_bH265(false) {
    // Set once here: RtspParseSdp clears the rest of a track but keeps its channels, so they
    // outlive every Reset.
    m_audio.rtpChannel = kAudioRtp;
    m_audio.rtcpChannel = kAudioRtcp;
    m_video.rtpChannel = kVideoRtp;
    m_video.rtcpChannel = kVideoRtcp;
    // Clearing the vector keeps its memory, so later key frames reuse this block and it grows only
    // for a larger one.
    m_key.reserve(102400);
}

void CRtspExchange::Reset() {
    {
        CAutoLock lock(&m_lockReq);
        m_session.clear();
        m_nCSeq = 0;
        m_url.clear();
        m_pending.clear();
    }
    m_bPlaying = false;
    m_bFailed = false;
    m_nFill = 0;
    m_depack.Reset();
    // The last description or head packet may have left another codec or payload type, so both go
    // back to H.264 and 96 before new data comes.
    m_depack.SetH265(false);
    m_depack.SetPayloadType(CRtpVideoDepack::kPayloadType);
    m_key.clear();
    m_bKeyPicture = false;
    m_nKeyStamp = 0;
    m_bKeyWait = true;
    m_nLastVideoStamp = 0;
    m_bH265 = false;
    // A null body makes the parser only reset the two tracks.
    RtspParseSdp(nullptr, 0, &m_audio, &m_video);
}

// Reset and SendRequest take the request lock themselves, so the URL is stored in a scope of its
// own between them.
void CRtspExchange::Start(const std::string& url) {
    Reset();
    {
        CAutoLock lock(&m_lockReq);
        m_url = url.substr(0, kUrlSize - 1);
    }
    SendRequest(RTSP_REQ_OPTIONS, 0);
}

std::string CRtspExchange::GetSessionText() {
    CAutoLock lock(&m_lockReq);
    return m_session;
}

std::string CRtspExchange::GetUrl() {
    CAutoLock lock(&m_lockReq);
    return m_url;
}

int CRtspExchange::GetCSeq() {
    CAutoLock lock(&m_lockReq);
    return m_nCSeq;
}

size_t CRtspExchange::PendingCount() {
    CAutoLock lock(&m_lockReq);
    return m_pending.size();
}

int CRtspExchange::SetParameter(const char* name, const char* value) {
    return SendRequest(RTSP_REQ_SET_PARAMETER, 0, name, value);
}

int CRtspExchange::Teardown() { return SendRequest(RTSP_REQ_TEARDOWN, 0); }

// Numbers, formats and registers the request under one lock, so two threads cannot share a CSeq or
// see half an entry. The first request after a Reset has CSeq 1. A request that does not fit uses
// up its number and leaves no entry. Returns 1 when the sink took the bytes, otherwise 0.
int CRtspExchange::SendRequest(int kind, int track, const char* name, const char* value) {
    char text[4096];
    int n = -1;
    int cseq = 0;
    {
        CAutoLock lock(&m_lockReq);
        cseq = ++m_nCSeq;
        const char* url = m_url.c_str();
        const char* session = m_session.c_str();
        switch (kind) {
        case RTSP_REQ_OPTIONS: n = RtspFormatOptions(text, sizeof text, url, cseq); break;
        case RTSP_REQ_DESCRIBE: n = RtspFormatDescribe(text, sizeof text, url, cseq); break;
        case RTSP_REQ_SETUP: {
            // Track 0 is audio and 1 is video; the other kinds ignore it.
            const RtspTrack& t = track ? m_video : m_audio;
            n = RtspFormatSetup(text, sizeof text, url, t.control, cseq, session, t.rtpChannel, t.rtcpChannel);
            break;
        }
        case RTSP_REQ_PLAY: n = RtspFormatPlay(text, sizeof text, url, cseq, session); break;
        case RTSP_REQ_SET_PARAMETER:
            n = RtspFormatSetParameter(text, sizeof text, url, cseq, session, name, value);
            break;
        case RTSP_REQ_TEARDOWN: n = RtspFormatTeardown(text, sizeof text, url, cseq, session); break;
        default: break;
        }
        if (n < 0) {
            NetLog(NET_LOG_ERROR, "RTSP request %d does not fit its buffer", kind);
            return 0;
        }
        // Entered before sending: the answer may come back on another thread
        // before SendBytes returns.
        m_pending[cseq] = std::make_pair(kind, track);
    }
    // Sent with the lock released, because handling the answer on another thread needs the same
    // lock. A refused send takes its entry out again, so the table holds only requests that can
    // still be answered.
    if (m_pSink->SendBytes(text, n)) return 1;
    CAutoLock lock(&m_lockReq);
    m_pending.erase(cseq);
    return 0;
}

// The first reason wins until the next Reset. The flag is set before the sink is called, and the
// loops in OnBytes and Process test it, so no further byte is read after the sink returns.
void CRtspExchange::Fail(const char* why) {
    if (m_bFailed) return;
    m_bFailed = true;
    m_nFill = 0;
    NetLog(NET_LOG_ERROR, "RTSP session fails: %s", why);
    m_pSink->OnFailed(why);
}

// Two ways in: with nothing held back, data is parsed in place and only its unfinished tail is
// copied to m_recv. While a tail is held, new bytes are joined to it first. A packet of 1404 bytes
// of which 1000 have come is held, and is parsed from m_recv once the other 404 are there.
void CRtspExchange::OnBytes(const char* data, size_t length) {
    if (!data) return;
    if (m_nFill == 0 && length > 0 && !m_bFailed) {
        // Nothing held back: whole packets are taken from the received bytes
        // where they are; only an unfinished one is kept below.
        const size_t used = Process(data, length);
        if (m_bFailed) return;
        data += used;
        length -= used;
    }
    while (length > 0 && !m_bFailed) {
        // Reached only when a full buffer held no complete item. A '$' packet takes at most 4 +
        // 65535 bytes and would have fitted, so the front item is an unfinished answer.
        if (m_nFill == kRecvBufferSize) {
            m_pSink->OnOverflow();
            m_nFill = 0;
            m_key.clear();
            m_bKeyPicture = false;
            m_bKeyWait = true;
        }
        size_t n = kRecvBufferSize - m_nFill;
        if (n > length) n = length;
        std::memcpy(m_recv.data() + m_nFill, data, n);
        m_nFill += n;
        data += n;
        length -= n;
        const size_t used = Process(m_recv.data(), m_nFill);
        if (m_bFailed) return;
        if (used > 0) {
            // The unfinished rest moves to the front, where the next bytes are joined to it; the
            // ranges may overlap, hence memmove.
            std::memmove(m_recv.data(), m_recv.data() + used, m_nFill - used);
            m_nFill -= used;
        }
    }
}

// Takes whole items from the front and returns how many bytes they used. m_bPlaying is read again
// on each turn, so packets that arrive in the same read as the PLAY answer are already handled as
// packets.
size_t CRtspExchange::Process(const char* buf, size_t fill) {
    size_t pos = 0;
    bool lost = false;
    while (!m_bFailed) {
        size_t avail = fill - pos;
        const char* p = buf + pos;
        if (!m_bPlaying) {
            size_t used = 0;
            Step s = HandleAnswer(p, avail, &used);
            if (s != STEP_DONE) break;
            pos += used;
            continue;
        }
        // Both tests below look at the first bytes of an item, up to four, so with four or fewer
        // the decision waits for more.
        if (avail <= 4) break;
        if (p[0] == '$') {
            // The two bytes after the channel give the payload length, high byte first: 24 02 05
            // 78 is channel 2 with 1400 bytes, 1404 in all.
            size_t len = ReadBE16(reinterpret_cast<const uint8_t*>(p) + 2);
            if (4 + len > avail) break;  // the rest of the packet is still to come
            HandlePacket(static_cast<uint8_t>(p[1]), reinterpret_cast<const uint8_t*>(p) + 4, len);
            pos += 4 + len;
            lost = false;
        } else if (RtspStartsAnswer(p)) {
            size_t used = 0;
            Step s = HandleAnswer(p, avail, &used);
            if (s != STEP_DONE) break;
            pos += used;
            lost = false;
        } else {
            // Traced once per run of bytes that belong to nothing.
            if (!lost) OutputDebugStringA("CSessRTSP::HandleRTPPacket LostPacket");
            lost = true;
            // Moving on by one byte finds the next '$' or answer start, which puts the parser back
            // in step.
            ++pos;
        }
    }
    return pos;
}

// Sets consumed whenever it returns STEP_DONE, also for a skipped message, so Process always moves
// on. STEP_NEED_MORE leaves the message in place to be read again from its start.
CRtspExchange::Step CRtspExchange::HandleAnswer(const char* p, size_t avail, size_t* consumed) {
    RtspAnswer a = RtspReadAnswer(p, avail);
    switch (a.result) {
    case RtspAnswer::NEED_MORE: return STEP_NEED_MORE;
    case RtspAnswer::FATAL: Fail(a.why); return STEP_FAILED;
    case RtspAnswer::SKIP:
        NetLog(NET_LOG_DEBUG, "RTSP: message skipped (%s)", a.why);
        *consumed = a.consumed;
        return STEP_DONE;
    case RtspAnswer::ANSWER: break;
    }
    *consumed = a.consumed;
    if (a.status >= 100 && a.status < 200) return STEP_DONE;  // provisional: the final answer follows
    int kind = 0, track = 0;
    {
        // The entry goes with the final answer; a provisional one returned above and left it. A
        // repeated answer or an unknown CSeq finds nothing and leaves kind and track at 0.
        CAutoLock lock(&m_lockReq);
        auto it = m_pending.find(static_cast<int>(a.cseq));
        if (it != m_pending.end()) {
            kind = it->second.first;
            track = it->second.second;
            m_pending.erase(it);
        }
    }
    if (a.status < 200 || a.status >= 300) {
        // A refused command on a running session (a parameter the server
        // does not know, a TEARDOWN it no longer needs) leaves the stream
        // as it is; only a failed set-up step ends the session.
        const bool setup = kind == RTSP_REQ_OPTIONS || kind == RTSP_REQ_DESCRIBE || kind == RTSP_REQ_SETUP ||
                           kind == RTSP_REQ_PLAY || (kind == 0 && !m_bPlaying);
        if (!setup) {
            NetLog(NET_LOG_WARN, "RTSP: status %u to request %u (kind %d) ignored", a.status, a.cseq, kind);
            return STEP_DONE;
        }
        char why[96];
        std::snprintf(why, sizeof why, "status %u to request %u", a.status, a.cseq);
        Fail(why);
        return STEP_FAILED;
    }
    switch (kind) {
    case RTSP_REQ_OPTIONS: SendRequest(RTSP_REQ_DESCRIBE, 0); break;
    case RTSP_REQ_DESCRIBE:
        RtspParseSdp(p + a.bodyOffset, a.bodyLength, &m_audio, &m_video);
        if (m_video.present) {
            // RFC 3551: a dynamic payload type means what the rtpmap binds
            // it to. The platform's stream head may still switch the codec.
            m_depack.SetPayloadType(m_video.payloadType);
            if (strcasecmp(m_video.codec, "H265") == 0 || strcasecmp(m_video.codec, "HEVC") == 0) {
                m_bH265 = true;
                m_depack.SetH265(true);
            }
        }
        // With both tracks the order is SETUP 0, SETUP 1, PLAY. With video alone it is SETUP 1,
        // PLAY, and with audio alone SETUP 0, PLAY.
        if (SkipsTrack(m_audio)) SendRequest(RTSP_REQ_SETUP, 1);
        else SendRequest(RTSP_REQ_SETUP, 0);
        break;
    case RTSP_REQ_SETUP:
        // An answer without a Session field keeps the text from the earlier SETUP, which the
        // following requests send back.
        if (!a.session.empty()) {
            CAutoLock lock(&m_lockReq);
            m_session = a.session;
        }
        if (track == 0 && !SkipsTrack(m_video)) SendRequest(RTSP_REQ_SETUP, 1);
        else SendRequest(RTSP_REQ_PLAY, 0);
        break;
    case RTSP_REQ_PLAY:
        OutputDebugStringA("CSessRTSP::HandlePlayResponse");
        // Set before the sink is told, so a sink that asks IsPlaying from OnPlaying gets true.
        m_bPlaying = true;
        m_pSink->OnPlaying();
        break;
    default: break;  // SET_PARAMETER, TEARDOWN, or a CSeq we never sent
    }
    return STEP_DONE;
}

// Never skips both tracks: a control is stored only for a track that an "m=" line made present, so
// once one is named at least one track is left.
bool CRtspExchange::SkipsTrack(const RtspTrack& t) const {
    // A description that names its tracks' controls is a standard server's:
    // a track it does not describe has no URL to set up. The platform's
    // server names none and takes both SETUPs.
    const bool named = m_audio.control[0] || m_video.control[0];
    return named && !t.present;
}

void CRtspExchange::HandlePacket(int channel, const uint8_t* p, size_t n) {
    switch (channel) {
    case kVideoRtp: m_depack.Input(p, n, this); break;
    case kVideoRtcp: HandleRtcp(channel, p, n); break;
    case kAudioRtp: HandleAudioChannel(p, n); break;
    default: break;
    }
}

void CRtspExchange::HandleRtcp(int channel, const uint8_t* p, size_t n) {
    // A sender report: version 2, type 200, and its stated length inside the
    // packet; bytes 4 to 27 are copied back.
    if (n < 28 || (p[0] >> 6) != 2 || p[1] != 200) return;
    // The length field counts 32-bit words less one: 6 stands for (6 + 1) * 4 = 28 bytes, the
    // shortest report accepted.
    size_t stated = (static_cast<size_t>(ReadBE16(p + 2)) + 1) * 4;
    if (stated < 28 || stated > n) return;
    uint8_t answer[32];
    // Four bytes of interleaved framing with length 28, four header bytes and the 24 copied ones
    // make up the 32 sent.
    answer[0] = '$';
    answer[1] = static_cast<uint8_t>(channel);
    answer[2] = 0;
    answer[3] = 28;
    answer[4] = 0x81;
    answer[5] = 200;
    answer[6] = 0;
    answer[7] = 24;
    std::memcpy(answer + 8, p + 4, 24);
    m_pSink->SendBytes(reinterpret_cast<const char*>(answer), sizeof answer);
}

// Three payload types share this channel and become three frame types; others are dropped, as is a
// packet with nothing behind its 12-byte header.
void CRtspExchange::HandleAudioChannel(const uint8_t* p, size_t n) {
    RtpHeader h;
    if (n <= 12 || !RtpReadHeader(p, n, &h)) return;
    int type;
    switch (h.payloadType) {
    case kPtAudio: type = RTSP_FRAME_AUDIO; break;
    case kPtUserData: type = RTSP_FRAME_USERDATA; break;
    case kPtHead: type = RTSP_FRAME_HEAD; break;
    default: return;
    }
    const uint8_t* payload = p + h.payloadOffset;
    if (type == RTSP_FRAME_HEAD && h.payloadLength >= 8) {
        // Bytes 4 to 7 of the head, low byte first. 3 or 4 selects H.265 and any other value
        // H.264; both flags change together, so NalType and the depacketiser read NAL headers the
        // same way.
        uint32_t codec = ReadLE32At(payload + 4);
        m_bH265 = codec == 3 || codec == 4;
        m_depack.SetH265(m_bH265);
    }
    uint64_t stamp = (uint64_t(h.stampHigh) << 32) | h.stampLow;
    // Never ahead of the video already passed on: with the last video at 4960, a stamp of 5000
    // becomes 4960 and one of 4900 stays. Before the first video frame it is 0.
    if (stamp > m_nLastVideoStamp) stamp = m_nLastVideoStamp;
    Deliver(payload, h.payloadLength, type, stamp);
}

// Finds 00 00 01, which also matches the end of a four-byte start code. A following byte 67 gives
// 7 in H.264 and 40 gives 32 in H.265. Returns -1 when no start code with a NAL behind it is
// found, which OnVideoData treats as an ordinary picture.
int CRtspExchange::NalType(const uint8_t* data, size_t length) const {
    // The first NAL behind its start code; an access unit delimiter in front
    // says nothing about the picture, the NAL after it does.
    size_t i = 0;
    while (i + 4 < length) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            unsigned b = data[i + 3];
            int type = m_bH265 ? static_cast<int>((b >> 1) & 0x3F) : static_cast<int>(b & 0x1F);
            bool aud = m_bH265 ? type == 35 : type == 9;
            if (!aud) return type;
            i += 4;
            continue;
        }
        ++i;
    }
    return -1;
}

// Sorts by the first NAL that is no delimiter. In H.264, the sets 7 and 8, an SEI 6 and a picture
// 5 gather into one key frame; the next type 1 picture sends that out first and then itself, which
// keeps decoding order.
void CRtspExchange::OnVideoData(const uint8_t* data, size_t length, uint32_t stampLow, uint32_t stampHigh) {
    uint64_t stamp = (uint64_t(stampHigh) << 32) | stampLow;
    int type = NalType(data, length);
    bool paramStart = m_bH265 ? type == 32 : type == 7;
    bool keyPart = m_bH265 ? (type == 19 || type == 20 || type == 33 || type == 34 || type == 39)
                           : (type == 5 || type == 6 || type == 8);
    // A parameter set starts the next key frame once the pending one has its
    // picture; before that it repeats the sets (encoder and packetiser both
    // send them) and stays in the same key frame.
    if (paramStart) {
        if (m_bKeyPicture) FlushKey();
        keyPart = true;
    }
    if (keyPart) {
        // The wait starts again because the pictures that follow would build on the dropped one.
        if (m_key.size() + length > kMaxKeyFrame) {
            NetLog(NET_LOG_WARN, "RTSP: key picture past %u bytes dropped", static_cast<unsigned>(kMaxKeyFrame));
            m_key.clear();
            m_bKeyPicture = false;
            m_bKeyWait = true;
            return;
        }
        size_t need = m_key.size() + length;
        if (need > m_key.capacity()) m_key.reserve(std::max(need, 2 * m_key.capacity()));
        m_key.insert(m_key.end(), data, data + length);
        // The latest part's stamp wins, so the whole key frame carries the stamp of its last
        // piece.
        m_nKeyStamp = stamp;
        if (m_bH265 ? (type == 19 || type == 20) : type == 5) m_bKeyPicture = true;
        return;
    }
    FlushKey();
    m_nLastVideoStamp = stamp;
    Deliver(data, length, RTSP_FRAME_OTHER, stamp);
}

// The sink is given m_key's own memory, so it is cleared only after the call. The stamp moves on
// first, which lets later audio follow this frame.
void CRtspExchange::FlushKey() {
    if (m_key.empty()) return;
    m_nLastVideoStamp = m_nKeyStamp;
    Deliver(m_key.data(), m_key.size(), RTSP_FRAME_KEY, m_nKeyStamp);
    m_key.clear();
    m_bKeyPicture = false;
}

// While waiting for a key frame only RTSP_FRAME_OTHER is held off; audio, user data and the head
// still pass. The data lies in a buffer that is reused, so the sink must copy whatever it keeps
// past the call.
void CRtspExchange::Deliver(const uint8_t* data, size_t length, int type, uint64_t stamp) {
    if (m_bKeyWait) {
        if (type == RTSP_FRAME_OTHER) return;
        if (type == RTSP_FRAME_KEY) m_bKeyWait = false;
    }
    m_pSink->OnFrame(reinterpret_cast<const char*>(data), static_cast<int>(length), type,
                     static_cast<uint32_t>(stamp), static_cast<uint32_t>(stamp >> 32));
}
