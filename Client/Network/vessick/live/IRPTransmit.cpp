#include "IRPTransmit.h"

#include <cstdio>

#include "LiveTransport.h"
#include "core/VessickLog.h"
#include "net/AVParse.h"
#include "platform/time.h"
#include "sess/SessConn.h"

namespace {
// "@@@" frame types of the live stream.
constexpr int kPackHead = 0;
constexpr int kPackKey = 1;
constexpr int kPackOther = 2;
constexpr int kPackAudio = 4;
constexpr int kPackKeepAlive = 6;
constexpr int kPackUser = 25;
}  // namespace

CIRPTransmit::CIRPTransmit(int shared)
    : m_nShared(shared ? 1 : 0),
      m_nAudioWanted(0),
      m_nAudioSent(0),
      m_nMaskChanged(0),
      m_nMaskSent(0),
      m_nSwitchDone(1),
      m_nSwitchStream(0),
      m_nMask(0),
      m_nFlag1(0),
      m_nSessTransport(kLiveTransportConn),
      m_nLastCode(0),
      m_nHasCode(0) {
    m_nServerKind = 1;
    m_nMediaType = 1;
    m_nStreamSub = 3;
    SetTransMode(kLiveTransportRtsp);
    // DoWork sends only what the host queued: no pass is needed between.
    SetPacedByWork();
    for (int i = 0; i < kLiveChannels; ++i) m_channels[i].Init(i, this, &m_head);
}

CIRPTransmit::~CIRPTransmit() {
    // No pool step and no network callback reaches the channels after this.
    Stop();
    for (CIRPChannel& c : m_channels) c.CloseDecoder();
}

void CIRPTransmit::OnMessage(int code) {
    CIOBase::OnMessage(code);
    m_nLastCode = code;
    m_nHasCode = 1;
    for (CIRPChannel& c : m_channels) c.OnMessage(code);
}

CSessConn* CIRPTransmit::CreateSession() {
    // A shared task holds the platform framing (its channel mask travels
    // there) unless the address answer sent it to a JT/T 1078 gateway.
    int used = kLiveTransportConn;
    CSessConn* session = CreateLiveSession(this, GetTransMode(), &used);
    m_nSessTransport = used;
    return session;
}

void CIRPTransmit::FillAddrRequest(uint8_t* body) {
    m_nDescValue = m_nShared ? m_nMask.load() : 0;
    m_nRequestFlag1 = m_nFlag1.load();
    CIOBase::FillAddrRequest(body);
}

int CIRPTransmit::FillStreamRequest(uint8_t* body, int capacity) {
    m_nDescValue = m_nShared ? m_nMask.load() : 0;
    m_nRequestFlag1 = m_nFlag1.load();
    return CIOBase::FillStreamRequest(body, capacity);
}

int CIRPTransmit::ProcReply(const char* data, int length, int* code, int* used) {
    int accepted = CIOBase::ProcReply(data, length, code, used);
    // Live view reports an accepted stream as 0.
    if (accepted) *code = 0;
    return accepted;
}

void CIRPTransmit::Reset() {
    m_nMaskChanged = 0;
    m_nMaskSent = 0;
    // A new session knows nothing of the audio asked for on the old one.
    m_nAudioSent = 0;
    for (CIRPChannel& c : m_channels) c.ResetSessionState();
    CAutoLock lock(&m_lockCmd);
    m_ptz.clear();
}

void CIRPTransmit::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    if (!header) return;
    const int type = GetAVPacketType(header);
    if (type == kPackKeepAlive) {
        SendKeepAlive();
        return;
    }
    uint32_t frameType;
    switch (type) {
        case kPackHead: frameType = kLiveFrameHead; break;
        case kPackKey: frameType = kLiveFrameKey; break;
        case kPackOther: frameType = kLiveFrameOther; break;
        case kPackAudio: frameType = kLiveFrameAudio; break;
        case kPackUser: frameType = kLiveFrameUser; break;
        default:
            DebugTrace("OnRecvPack, unkown type:%d, length:%d", type, bodyLength);
            return;
    }
    MediaSubHeader sub;
    if (!ReadMediaSubHeader(body, bodyLength, &sub)) return;
    // The head serves the whole stream; it carries no channel.
    if (frameType != kLiveFrameHead) frameType |= sub.channel & kLiveChannelBits;
    OnFrame(sub.payload, sub.payloadLength, static_cast<int>(frameType), sub.stampLow, sub.stampHigh);
}

void CIRPTransmit::OnFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh) {
    if (!data || length < 0) return;
    SetIOTime(static_cast<int>(GetTickCount()));
    uint32_t type = static_cast<uint32_t>(frameType);
    int channel = 0;
    if (type != kLiveFrameHead) {
        channel = static_cast<int>(type & kLiveChannelBits);
        type &= ~kLiveChannelBits;
    }
    if (type == kLiveFrameHead) {
        m_head.Store(data, length);
        if (m_nShared) {
            // The incoming bytes, not the stored head: no lock is held while
            // the channels feed their decoders.
            const uint32_t mask = m_nMask.load();
            for (int i = 0; i < kLiveChannels; ++i)
                if (mask & (1u << i)) m_channels[i].OnFrame(data, length, type, stampLow, stampHigh);
            return;
        }
    }
    if (!m_nShared) channel = GetChannel();
    if (channel < 0 || channel >= kLiveChannels) return;
    m_channels[channel].OnFrame(data, length, type, stampLow, stampHigh);
}

void CIRPTransmit::DoWork() {
    CSessConn* session = GetSessionLink();
    if (!session) return;
    const bool rtsp = m_nSessTransport.load() == kLiveTransportRtsp;
    char text[64];
    if (!m_nSwitchDone.load()) {
        const int stream = m_nSwitchStream.load();
        if (rtsp) {
            snprintf(text, sizeof text, "%d", stream);
            SendLiveRtspParam(session, "ChangeStream", text);
        } else {
            session->SendSwitchStream(stream ? 1 : 0);
        }
        m_nSwitchDone = 1;
    }
    if (m_nAudioWanted.load() && !m_nAudioSent.load()) {
        if (rtsp)
            SendLiveRtspParam(session, "OpenAudio", "1");
        else
            session->SendOpenAudio();
        m_nAudioSent = 1;
    }
    if (m_nMaskChanged.load() && !m_nMaskSent.load()) {
        if (m_nSessTransport.load() == kLiveTransportConn) session->SendChannelMask(m_nMask.load());
        m_nMaskSent = 1;
    }
    LivePtzEntry entry;
    {
        CAutoLock lock(&m_lockCmd);
        if (m_ptz.empty()) return;
        entry = m_ptz.front();
        m_ptz.pop_front();
    }
    if (rtsp) {
        snprintf(text, sizeof text, "%d,%d,%d", entry.a, entry.b, entry.c);
        SendLiveRtspParam(session, "PtzCtrl", text);
    } else {
        session->SendPtzCtrl(entry.a, entry.b, entry.c);
    }
}

int CIRPTransmit::StartRealPlay(int channel, HWND window, int mode, int parserBufferSize) {
    if (channel < 0 || channel >= kLiveChannels) return 1;
    if (m_nShared) {
        m_nMask |= 1u << channel;
        m_nMaskChanged = 1;
        m_nMaskSent = 0;
        m_channels[channel].OpenDecoder(window, mode);
        // A start forgets the codes of the previous run.
        if (!IsRunning()) m_nHasCode = 0;
        if (Start(parserBufferSize) != 0) WakeTask();  // running: the new mask goes out
        // A channel joining a running task learns its state at once.
        if (m_nHasCode.load()) m_channels[channel].OnMessage(m_nLastCode.load());
        return 0;
    }
    if (IsRunning()) return 1;
    m_channels[channel].OpenDecoder(window, mode);
    return Start(parserBufferSize);
}

int CIRPTransmit::StopRealPlay(int channel) {
    if (channel < 0 || channel >= kLiveChannels) return 1;
    if (m_nShared) {
        m_nMaskChanged = 1;
        m_nMaskSent = 0;
        m_nMask &= ~(1u << channel);
        WakeTask();
        if (GetRefCount() == 0) StopFromHost();
        m_channels[channel].CloseDecoder();
        return 0;
    }
    if (!IsRunning()) return 1;
    // The task first (its lock), then the channel's decoder: never nested.
    // From inside a callback the stop completes when the callback returns.
    StopFromHost();
    m_channels[channel].CloseDecoder();
    return 0;
}

int CIRPTransmit::IsEstablished() {
    CAutoLock lock(LinkLock());
    CSessConn* session = GetSessionLink();
    return session && session->IsEstablished() ? 1 : 0;
}

int CIRPTransmit::PtzCtrl(int channel, int a, int b, int c) {
    if (!IsEstablished()) return 1;
    CAutoLock lock(&m_lockCmd);
    while (m_ptz.size() >= kLivePtzQueueMax) m_ptz.pop_front();
    m_ptz.push_back({channel, a, b, c});
    lock.Unlock();
    WakeTask();
    return 0;
}

size_t CIRPTransmit::PtzPending() {
    CAutoLock lock(&m_lockCmd);
    return m_ptz.size();
}

void CIRPTransmit::SwitchStream(int stream) {
    m_nSwitchStream = stream & 0xFF;
    m_nSwitchDone = 0;
    WakeTask();
}

void CIRPTransmit::WantAudio() {
    m_nAudioSent = 0;
    m_nAudioWanted = 1;
    WakeTask();
}

void CIRPTransmit::DropAudio() { m_nAudioWanted = 0; }
