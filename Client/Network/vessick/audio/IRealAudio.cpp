/*
 * Plays a device's audio on the local player, without sending any audio back. StartRealAudio opens
 * the player and starts the task; CreateSession picks the session type from the transport mode.
 * Audio then arrives either as packets in OnRecvPack or as typed frames in OnFrame, and both
 * refresh the I/O time and feed the one player handle. The host lock keeps starts and stops apart,
 * while the handle itself is atomic because other threads read it.
 */
#include "audio/IRealAudio.h"

#include <new>

#include "audio/AudioStop.h"
#include "audio/AudioWire.h"
#include "base/LogWriter.h"
#include "core/VessickLog.h"
#include "dralcet/dralcet.h"
#include "jtt1078/SessRTP.h"
#include "net/AVParse.h"
#include "platform/time.h"
#include "sess/SessConn.h"

CIRealAudio::CIRealAudio() : m_hPlayer(nullptr), m_nDelay(0) {
    m_nServerKind = 1;
    m_nMediaType = 2;
    m_nStreamSub = 3;
    SetTransMode(kTransPlatform);
}

CIRealAudio::~CIRealAudio() {
    // The task is stopped before the player goes, since its callbacks read the handle.
    Stop();
    if (void* player = m_hPlayer.exchange(nullptr)) DRALCET_CloseAudioPlayer(player);
}

CSessConn* CIRealAudio::CreateSession() {
    // The mode is read at each call, so a change made by the address answer takes effect with the
    // next session created.
    if (GetTransMode() == kTransHttp1078) return new (std::nothrow) CSessRTP();
    return new (std::nothrow) CSessConn();
}

void CIRealAudio::Reset() { DRALCET_ResetAudioPlayer(m_hPlayer.load()); }

void CIRealAudio::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    if (!header) return;
    const int type = GetAVPacketType(header);
    // A keep-alive from the server is answered with one and goes no further; it does not touch the
    // I/O time here.
    if (type == kAudioPackKeepAlive) {
        SendKeepAlive();
        return;
    }
    if (type != kAudioPackData && type != kAudioPackHead) {
        DebugTrace("OnRecvPack, unkown %d", bodyLength);
        return;
    }
    ReceivedAudio a;
    // A packet that cannot be parsed returns before the I/O time is set, so it leaves that time
    // unchanged.
    if (!ReadReceivedAudio(header, body, bodyLength, &a)) return;
    SetIOTime(static_cast<int>(GetTickCount()));
    FeedAudioPlayer(m_hPlayer.load(), a);
}

void CIRealAudio::OnFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh) {
    if (!data || length < 0) return;
    if (frameType == kAudioPackData) {
        const char* payload = nullptr;
        int n = 0;
        // Data frames carry a prefix that must be taken off before the player gets the payload.
        // Heads, below, are passed on whole, and other frame types are ignored.
        if (!ReadListenFrame(data, length, &payload, &n)) {
            VessickLog(1, "CIRealAudio[%08X]::OnFrame audio frame of %d bytes has no prefix", LogId(this), length);
            return;
        }
        SetIOTime(static_cast<int>(GetTickCount()));
        DRALCET_InputAudioData(m_hPlayer.load(), payload, n, stampLow, stampHigh);
    } else if (frameType == kAudioPackHead) {
        SetIOTime(static_cast<int>(GetTickCount()));
        DRALCET_InputAudioHead(m_hPlayer.load(), data, length);
    }
}

void CIRealAudio::DoWork() {
    // A JT/T 1078 gateway speaks HTTP: no "@@@" keep-alive goes into its GET.
    if (dynamic_cast<CSessRTP*>(GetSessionLink())) return;
    SendKeepAlive();
}

int CIRealAudio::StartRealAudio() {
    CAutoLock lock(&m_lockHost);
    // Tested under the host lock, so two simultaneous starts cannot both open a player.
    if (IsRunning()) return 1;
    // A stop asked for inside a callback left its player open.
    if (void* old = m_hPlayer.exchange(nullptr)) DRALCET_CloseAudioPlayer(old);
    void* player = nullptr;
    DRALCET_OpenAudioPlayer(&player);
    DRALCET_SetAudioDelay(player, m_nDelay.load());
    // Published before the task starts, because frames may arrive on another thread before Start
    // has returned.
    m_hPlayer = player;
    // The address answer of this start decides the transport again.
    SetTransMode(kTransPlatform);
    if (Start(kParserBufferSize) != 0) {
        // The handle is withdrawn before the player is closed, so nobody can pick up a closed one.
        m_hPlayer = nullptr;
        DRALCET_CloseAudioPlayer(player);
        return 1;
    }
    return 0;
}

int CIRealAudio::StopRealAudio() {
    // No frame reaches the player once the stop is done.
    return StopAudioTask(this, &m_lockHost, [this] {
        if (void* player = m_hPlayer.exchange(nullptr)) DRALCET_CloseAudioPlayer(player);
    });
}

int CIRealAudio::SetAudioDelay(int delay) {
    // Stored as well as applied, so a delay set while idle reaches the player that the next start
    // opens.
    m_nDelay = delay;
    DRALCET_SetAudioDelay(m_hPlayer.load(), delay);
    return 0;
}

int CIRealAudio::PlaySound(int on) { return DRALCET_PlayAudioSound(m_hPlayer.load(), on); }

int CIRealAudio::SetVolume(int volume) {
    return DRALCET_SetAudioVolume(m_hPlayer.load(), static_cast<uint16_t>(volume & 0xFFFF));
}

int CIRealAudio::SetGain(double gain) { return DRALCET_SetAudioPlayerGain(m_hPlayer.load(), gain); }
