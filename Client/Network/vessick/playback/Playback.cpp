#include "Playback.h"

#include <cstring>
#include <limits>

#include "base/LogWriter.h"
#include "core/VessickIni.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"

namespace {
// "@@@" frame types of a playback session.
constexpr int kFrameEndOfData = 14;
constexpr int kFrameEndChecked = 15;
constexpr int kFrameVod = 16;
constexpr uint32_t kVodHead = 1;
constexpr uint32_t kVodRecordInfo = 2;

int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// µs since 1970 of the record's calendar start; 0 for fields no calendar has.
uint64_t RecordBeginTime(const RecordInfo& r) {
    if (r.year < 1970 || r.year > 9999 || r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31 || r.hour > 23 ||
        r.minute > 59 || r.second > 61)
        return 0;
    return static_cast<uint64_t>(CalendarSeconds(r.year, r.month, r.day, r.hour, r.minute, r.second)) * 1000000u;
}
}  // namespace

CPlayback::CPlayback()
    : m_set{},
      m_info{},
      m_bHasInfo(0),
      m_nRecBeginTime(0),
      m_nRecStartStamp(0),
      m_nLastStamp(0),
      m_bSeekPending(0),
      m_nSeekStamp(0),
      m_bWaiting(0),
      m_bPaused(0),
      m_bDisconnected(0),
      m_bEndOfData(false),
      m_bDownload(0),
      m_nServerMulti(1),
      m_hPlay(nullptr),
      m_hWriter(nullptr),
      m_pDecUser(nullptr),
      m_fnDec(nullptr),
      m_nMinSpanMs(10000) {
    m_nServerKind = 2;
    m_nStreamSub = kSubSingle;
    m_nMediaType = 5;
    int span = IniPlaybackDelayMinSecond();
    if (span < 0) span = 1000;
    if (span > 10000) span = 10000;
    m_nMinSpanMs = span;
    DebugTrace("CPlayback::CPlayback() Initialize");
}

CPlayback::~CPlayback() {
    StopPlay();
    DebugTrace("CPlayback::CPlayback() Free");
}

// ---- requests ----

PlaybackRequestFields CPlayback::RequestFields() {
    CAutoLock lock(&m_lockCtrl);
    PlaybackRequestFields f;
    f.mediaType = m_nMediaType;
    f.channel = m_set.nChannel[0];
    f.beginMs = m_set.nBegMs;
    f.endMs = m_set.nEndMs;
    f.playMode = m_set.nPlayMode;
    f.rate = m_set.nRate;
    // A broken session goes on where the stream stopped.
    if (m_bDisconnected && !m_bSeekPending && m_nLastStamp != 0 && m_bHasInfo && ReadLE32(m_info + 8) != 0)
        f.beginMs = ClampToInt32((static_cast<int64_t>(m_nLastStamp) - static_cast<int64_t>(m_nRecStartStamp)) / 1000);
    return f;
}

void CPlayback::FillAddrRequest(uint8_t* body) {
    const PlaybackRequestFields f = RequestFields();
    CAutoLock lock(&m_lockCtrl);
    WritePlaybackRequest(body + 4, m_set.file[0], f);
}

int CPlayback::FillStreamRequest(uint8_t* body, int capacity) {
    const PlaybackRequestFields f = RequestFields();
    CAutoLock lock(&m_lockCtrl);
    if (m_nStreamSub == kSubMultiFile) {
        if (capacity < static_cast<int>(kMultiFileRequestSize)) return 0;
        std::string names;
        const uint32_t count = m_set.nFileCount <= kPlaybackMaxFiles ? m_set.nFileCount : 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i) names += ';';
            names += PlaybackEntry(m_set.file[i]).FileName();
        }
        WriteMultiFileRequest(body, m_set.file[0], f, names, m_set.nChannel, count);
        return static_cast<int>(kMultiFileRequestSize);
    }
    if (capacity < static_cast<int>(kPlaybackRequestSize)) return 0;
    WritePlaybackRequest(body, m_set.file[0], f);
    return static_cast<int>(kPlaybackRequestSize);
}

void CPlayback::Reset() { m_bDisconnected = 0; }

void CPlayback::OnDisConn() {
    DebugTrace("CPlayback::OnDisConn");
    m_bDisconnected = 1;
}

// ---- starting and stopping ----

void CPlayback::ClearLocalLocked() {
    memset(m_info, 0, sizeof m_info);
    m_bHasInfo = 0;
    m_nRecBeginTime = 0;
    m_nRecStartStamp = 0;
    m_nLastStamp = 0;
    m_bSeekPending = 0;
    m_nSeekStamp = 0;
    m_bWaiting = 0;
    m_bPaused = 0;
    m_bDisconnected = 0;
    m_bEndOfData = false;
    SetDirectWork(0);
}

int CPlayback::StartPlayback(const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                             HWND window, int streamParam) {
    if (!file || IsRunning()) return 1;
    const auto* entry = reinterpret_cast<const uint8_t*>(file);
    const PlaybackEntry e(entry);
    SetDevice(e.DevIDNO().c_str(), 0, 0, 0);
    // An offset given as milliseconds of the day becomes one into the file.
    const int64_t fileStartMs = static_cast<int64_t>(e.BegSecond()) * 1000;
    int64_t begin = begMs;
    if (begin > fileStartMs) begin -= fileStartMs;
    const uint32_t playMode = iFramesOnly ? 3 : 0;
    {
        CAutoLock lock(&m_lockCtrl);
        memset(&m_set, 0, sizeof m_set);
        memcpy(m_set.file[0], entry, kPlaybackEntrySize);
        m_set.nChannel[0] = static_cast<uint32_t>(channel);
        m_set.nFileCount = 1;
        m_set.nBegMs = ClampToInt32(begin);
        m_set.nEndMs = endMs;
        m_set.nPlayMode = playMode;
        ClearLocalLocked();
    }
    m_nMediaType = 5;
    m_nStreamSub = kSubSingle;
    m_bDownload = 0;

    DRALCET_HANDLE old = nullptr;
    if (window) {
        CAutoLock lock(&m_lockDec);
        old = m_hPlay;
        m_hPlay = nullptr;
        DRALCET_HANDLE play = nullptr;
        if (DRALCET_OpenPlayHandle(nullptr, &play) == DRALCET_OK && play) {
            DRALCET_OpenStream(play, nullptr, 0, kStreamBufferSize, streamParam);
            DRALCET_SetStreamMode(play, 1);
            DRALCET_SetPlayWnd(play, window);
            if (playMode == 3) DRALCET_SetPlayIFrame(play, 1);
            DRALCET_SetUsrDataBackEx(play, this, &CPlayback::UsrDataCB);
            DRALCET_SetDecCallBack(play, m_pDecUser, m_fnDec);
            m_hPlay = play;
        } else {
            VessickLog(2, "CPlayback[%08X]::StartPlay no play handle", LogId(this));
        }
    }
    if (old) {
        DRALCET_StopPlayRecord(old);
        DRALCET_ClosePlayHandle(old);
    }
    if (Start(kParserBufferSize) != 0) {
        CloseDecoders();
        return 1;
    }
    return 0;
}

void CPlayback::CloseDecoders() {
    DRALCET_HANDLE play;
    {
        CAutoLock lock(&m_lockDec);
        play = m_hPlay;
        m_hPlay = nullptr;
    }
    // Outside the lock: the close waits for the decoder's callbacks.
    if (play) {
        DRALCET_StopPlayRecord(play);
        DRALCET_CloseStream(play);
        DRALCET_ClosePlayHandle(play);
    }
}

int CPlayback::StopPlay() {
    const int rc = Stop();
    CloseDecoders();
    DebugTrace("CPlayback::StopPlay");
    return rc;
}

void CPlayback::SetDecCallBack(void* user, DRALCET_FUNDecCB fn) {
    CAutoLock lock(&m_lockDec);
    m_pDecUser = user;
    m_fnDec = fn;
}

DRALCET_HANDLE CPlayback::GetPlayHandle() {
    CAutoLock lock(&m_lockDec);
    return m_hPlay;
}

int32_t CPlayback::GetBeginMs() {
    CAutoLock lock(&m_lockCtrl);
    return m_set.nBegMs;
}

// ---- receiving ----

void CPlayback::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    const int type = header[5] & 0x3F;
    if (bodyLength < 0 || !body) bodyLength = 0;
    switch (type) {
        case kFrameEndOfData:
            OnEndOfData();
            break;
        case kFrameEndChecked:
            OnEndChecked();
            break;
        case kFrameVod: {
            VodFrame f;
            if (!ReadVodFrame(reinterpret_cast<const uint8_t*>(body), static_cast<size_t>(bodyLength), &f)) {
                VessickLog(1, "CPlayback[%08X]::OnRecvPack VOD body of %d bytes dropped (short or length past it)",
                           LogId(this), bodyLength);
                return;
            }
            VessickLog(0, "CPlayback::OnRecvPack nBufLen:%d, type:%08X, length:%d, Stamp:%lld", bodyLength,
                       f.subType, static_cast<int>(f.dataLength), static_cast<long long>(f.stamp));
            OnVodData(f, static_cast<size_t>(bodyLength));
            break;
        }
        case kFrameKeepAlive:
            SendKeepAlive();
            break;
        default:
            break;
    }
}

void CPlayback::OnEndOfData() {
    if (!IsStopping() && !m_bEndOfData.load()) OnMessage(kMsgEndOfFile);
    m_bEndOfData = true;
    SetDirectWork(1);
}

void CPlayback::OnEndChecked() {
    bool early;
    {
        CAutoLock lock(&m_lockCtrl);
        if (!m_bHasInfo) {
            early = true;
        } else {
            // Signed: a stamp below the start stamp is played time below 0.
            const int64_t played =
                (static_cast<int64_t>(m_nLastStamp) - static_cast<int64_t>(m_nRecStartStamp)) / 1000;
            const int64_t end = m_set.nEndMs;
            const int64_t span = end - static_cast<int64_t>(m_set.nBegMs);
            int64_t tolerance = span * 20 / 100;
            if (tolerance > 10000) tolerance = 10000;
            early = played < end && end - played >= tolerance && played < span && span - played > tolerance;
        }
    }
    if (!early) {
        OnEndOfData();
        return;
    }
    OnMessage(kMsgEndEarly);
    if (!IsStopping()) RestartLink();
}

void CPlayback::OnVodData(const VodFrame& f, size_t) {
    switch (f.subType) {
        case kVodRecordInfo:
            OnRecordInfo(f);
            break;
        case kVodHead: {
            CAutoLock lock(&m_lockDec);
            if (m_hPlay) DRALCET_InputFrameData(m_hPlay, f.data, static_cast<int>(f.dataLength), DRALCET_DEC_HEAD, 0, 0);
            break;
        }
        default:
            OnMediaFrame(f);
            break;
    }
}

void CPlayback::OnRecordInfo(const VodFrame& f) {
    if (f.dataLength < kRecordInfoSize) {
        VessickLog(1, "CPlayback[%08X]::OnRecvPack record information of %u bytes dropped", LogId(this),
                   f.dataLength);
        return;
    }
    uint8_t info[kRecordInfoSize];
    memcpy(info, f.data, sizeof info);
    const RecordInfo r = ReadRecordInfo(info);
    {
        CAutoLock lock(&m_lockCtrl);
        memcpy(m_info, info, sizeof m_info);
        m_bHasInfo = 1;
        m_nRecBeginTime = RecordBeginTime(r);
        m_nRecStartStamp = r.startStamp;
    }
    uint8_t head[kPlaybackHeadSize];
    BuildPlaybackHead(info, head);
    {
        CAutoLock lock(&m_lockDec);
        if (m_bDownload) {
            m_buffer.SetRecFileHdr(info);
            if (m_hWriter) DRALCET_SetFileHead(m_hWriter, head, static_cast<int>(sizeof head));
        } else if (m_hPlay) {
            DRALCET_InputFrameData(m_hPlay, head, static_cast<int>(sizeof head), DRALCET_DEC_HEAD, 0, 0);
        } else {
            m_buffer.SetRecFileHdr(info);
        }
    }
    DoFrameCallBack(static_cast<int>(f.channel), reinterpret_cast<const char*>(info), static_cast<int>(sizeof info),
                    static_cast<int>(kVodRecordInfo), static_cast<unsigned>(f.stamp),
                    static_cast<unsigned>(f.stamp >> 32));
}

void CPlayback::OnMediaFrame(const VodFrame& f) {
    const unsigned low = static_cast<unsigned>(f.stamp);
    const unsigned high = static_cast<unsigned>(f.stamp >> 32);
    bool seekPending = false;
    {
        CAutoLock lock(&m_lockCtrl);
        if (f.stamp != 0) m_nLastStamp = f.stamp;
        seekPending = m_bSeekPending != 0;
    }
    DoFrameCallBack(static_cast<int>(f.channel), reinterpret_cast<const char*>(f.data),
                    static_cast<int>(f.dataLength), static_cast<int>(f.subType), low, high);
    if (seekPending && GetPlayHandle()) {
        CAutoLock lock(&m_lockCtrl);
        if (m_bSeekPending) {
            if (f.stamp < m_nSeekStamp) {
                DebugTrace("CPlayback::DoRecvVodData SetPlayTime Unvalid Stamp:%I64d", static_cast<int64_t>(f.stamp));
                return;
            }
            m_bSeekPending = 0;
        }
    }
    CAutoLock lock(&m_lockDec);
    if (m_hPlay) {
        int decoderType = DRALCET_DEC_UNKNOWN;
        DRALCET_GetFrmType(0, f.subType, &decoderType);
        if (DRALCET_InputFrameData(m_hPlay, f.data, static_cast<int>(f.dataLength), decoderType, low, high) ==
            DRALCET_E_RESET)
            DRALCET_ResetStream(m_hPlay);
        return;
    }
    if (m_hWriter) {
        int span = 0;
        DRALCET_WriteFrame(m_hWriter, f.data, static_cast<int>(f.dataLength), f.subType, low, high, &span);
        return;
    }
    m_buffer.AddFrame(f.subHeader, f.subType, f.data, f.dataLength);
}

void CPlayback::UsrDataCB(DRALCET_HANDLE, int, const void*, int, uint32_t, uint32_t, void*) {}

// ---- periodic work ----

void CPlayback::DoWork() {
    if (m_bDownload) return;
    bool playedOut = false;
    {
        CAutoLock lock(&m_lockCtrl);
        if (m_bWaiting && !m_bPaused) {
            if (m_buffer.HasSpan(static_cast<uint32_t>(m_nMinSpanMs)) || m_bEndOfData) m_bWaiting = 0;
        }
        int64_t count = 0;
        int counted = 0;
        {
            CAutoLock dec(&m_lockDec);
            if (m_hPlay) counted = DRALCET_GetVideoFrameNum(m_hPlay, &count);
        }
        if (counted != 0 && count == 0) {
            if (m_bEndOfData)
                playedOut = true;
            else
                m_bWaiting = 1;
        }
    }
    // The host hears it outside the task's locks.
    if (playedOut) {
        OnMessage(kMsgPlayedOut);
        HaltSession();
    }
}
