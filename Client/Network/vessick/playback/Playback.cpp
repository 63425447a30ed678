/*
 * Plays back or downloads recorded media from a server session. A start method fills m_set, clears
 * the state of the previous run and calls StartCommon, which opens the decoders and starts the
 * session. Received packs go through OnRecvPack to OnMediaFrame, which feeds the multi-channel
 * player, the single decoder, the download writer or the buffer, in that order of preference.
 * Controls are recorded by SetControl and sent later by DoWork. m_lockCtrl guards the request and
 * control state, m_lockDec the handles and m_lockGps the GPS callback. Where the first two are
 * held together, m_lockCtrl is taken first.
 */
#include "Playback.h"

#include <cstring>
#include <limits>

#include "base/LogWriter.h"
#include "base/TimeHelpers.h"
#include "core/VessickIni.h"
#include "core/VessickLog.h"
#include "net/ByteOrder.h"
#include "platform/time.h"
#include "sess/SessConn.h"

namespace {
// "@@@" frame types of a playback session.
constexpr int kFrameEndOfData = 14;
constexpr int kFrameEndChecked = 15;
constexpr int kFrameVod = 16;
constexpr uint32_t kVodHead = 1;
constexpr uint32_t kVodRecordInfo = 2;
constexpr uint8_t kFramePlayCtrl = 21;
constexpr uint8_t kFrameBufferReport = 27;
constexpr uint32_t kReportMs = 3000;
// A multi-channel seek counts as reached within half a second on either side of its target.
constexpr uint64_t kMultiSeekWindowUs = 500000;
constexpr int kAllChannels = -1;
// Bytes of GPS data that OnUserData copies from behind four leading flag bytes.
constexpr size_t kGpsRecordSize = 44;

// The session with the two frames only playback sends.
class CPlaybackSess : public CSessConn {
public:
    // The body is eight bytes: the code, then its parameter, both little-endian.
    void SendPlayCtrl(uint32_t code, uint32_t param) {
        uint8_t body[8];
        WriteLE32(body, code);
        WriteLE32(body + 4, param);
        SendFrame(kFramePlayCtrl, body, sizeof body);
    }
    void SendBufferReport(uint32_t seconds) {
        // Only the first four bytes carry a value; the other sixteen go out as zeros.
        uint8_t body[20] = {};
        WriteLE32(body, seconds);
        SendFrame(kFrameBufferReport, body, sizeof body);
    }
};

// Codes of the control table that clear the local state.
bool ClearsLocal(uint32_t code) { return code == 2 || code == 4 || code == 5; }

// Gives the control code that matches a play mode. StartPlaybackEx stores it as the current code
// without marking it pending, so it is not sent. It matters on a later resume: mode 2 gives code
// 5, a pause moves that to the previous code, and Pause(0) then sends 5 again.
uint32_t InitialControl(uint32_t playMode) {
    switch (playMode) {
        case 1: return 4;
        case 2: return 5;
        case 3: return 1;
        case 4: return 6;
        default: return 0;
    }
}

// Offsets are computed in 64 bits and stored in 32, so a value out of range sticks at the nearest
// limit instead of wrapping.
int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// µs since 1970 of the record's calendar start; 0 for fields no calendar has.
uint64_t RecordBeginTime(const RecordInfo& r) {
    // Seconds up to 61 pass, which leaves room for leap seconds. The 0 returned for a bad date
    // means "unknown", and OnUserData then leaves stamps off the calendar clock.
    if (r.year < 1970 || r.year > 9999 || r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31 || r.hour > 23 ||
        r.minute > 59 || r.second > 61)
        return 0;
    return static_cast<uint64_t>(CalendarSeconds(r.year, r.month, r.day, r.hour, r.minute, r.second)) * 1000000u;
}
// An offset given as milliseconds of the day becomes one into the file.
int64_t OffsetIntoFile(const PlaybackEntry& e, int begMs) {
    // A file that begins at 08:00:00 has BegSecond 28,800, which is 28,800,000 ms. A begMs of
    // 28,860,000 lies beyond that and becomes 60,000, while 5,000 is below it and is taken as an
    // offset into the file already.
    const int64_t fileStartMs = static_cast<int64_t>(e.BegSecond()) * 1000;
    int64_t begin = begMs;
    if (begin > fileStartMs) begin -= fileStartMs;
    return begin;
}

}  // namespace

CPlayback::CPlayback()
    : m_set{},
      m_nChannelMask16(0),
      m_info{},
      m_bHasInfo(0),
      m_nRecBeginTime(0),
      m_nRecStartStamp(0),
      m_nLastStamp(0),
      m_bSeekPending(0),
      m_nSeekStamp(0),
      m_nCtrlCode(0),
      m_nCtrlParam(0),
      m_nPrevCode(0),
      m_nPrevParam(0),
      m_bCtrlPending(0),
      m_bResetPending(0),
      m_dwReportTick(GetTickCount()),
      m_bReportNow(0),
      m_bWaiting(0),
      m_bPaused(0),
      m_bDisconnected(0),
      m_bEndOfData(false),
      m_bDownload(0),
      m_nServerMulti(1),
      m_hPlay(nullptr),
      m_hMulti(nullptr),
      m_hWriter(nullptr),
      m_pDecUser(nullptr),
      m_fnDec(nullptr),
      m_pGpsUser(nullptr),
      m_fnGps(nullptr),
      m_nMinSpanMs(10000) {
    m_nServerKind = 2;
    m_nStreamSub = kSubSingle;
    m_nMediaType = 5;
    // The setting ends up between 0 and 10,000 and is used as milliseconds by DoWork: -1 becomes
    // 1,000 and 25,000 becomes 10,000.
    int span = IniPlaybackDelayMinSecond();
    if (span < 0) span = 1000;
    if (span > 10000) span = 10000;
    m_nMinSpanMs = span;
    DebugTrace("CPlayback::CPlayback() Initialize");
}

CPlayback::~CPlayback() {
    // The decoders hold this object as the user pointer of their callbacks, so they must be closed
    // before its members go away.
    StopPlay();
    DebugTrace("CPlayback::CPlayback() Free");
}

// DoWork casts the session link to CPlaybackSess, so this method must keep returning that type.
CSessConn* CPlayback::CreateSession() { return new CPlaybackSess(); }

// ---- requests ----

PlaybackRequestFields CPlayback::RequestFields() {
    CAutoLock lock(&m_lockCtrl);
    // Builds the request from m_set. After StartPlaybackMul the channel field holds the channel
    // mask in its upper 16 bits, otherwise the first channel number. After a lost link the begin
    // offset moves to the last stamp received: a start stamp of 1,000,000 and a last stamp of
    // 61,000,000 give 60,000 ms. With a seek pending, nBegMs already holds the wanted offset and
    // is kept.
    PlaybackRequestFields f;
    f.mediaType = m_nMediaType;
    f.channel = m_nChannelMask16 ? m_nChannelMask16 : m_set.nChannel[0];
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
    // The request starts at offset 4; the four bytes before it are left as they are.
    WritePlaybackRequest(body + 4, m_set.file[0], f);
}

// Writes the multi-file or the single-file form, as the start method chose in m_nStreamSub, and
// returns the bytes used. A result of 0 means the capacity was too small and nothing was written.
int CPlayback::FillStreamRequest(uint8_t* body, int capacity) {
    PlaybackRequestFields f = RequestFields();
    CAutoLock lock(&m_lockCtrl);
    if (m_nStreamSub == kSubMultiFile) {
        if (capacity < static_cast<int>(kMultiFileRequestSize)) return 0;
        std::string names;
        // A count above kPlaybackMaxFiles is treated as 0, so the loop cannot run past the file
        // array.
        const uint32_t count = m_set.nFileCount <= kPlaybackMaxFiles ? m_set.nFileCount : 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i) names += ';';
            names += PlaybackEntry(m_set.file[i]).FileName();
        }
        // A download is marked by play mode 99, in the multi-file form only. The change is made to
        // the local copy, so m_set keeps its own mode.
        if (m_bDownload) f.playMode = 99;
        WriteMultiFileRequest(body, m_set.file[0], f, names, m_set.nChannel, count);
        return static_cast<int>(kMultiFileRequestSize);
    }
    if (capacity < static_cast<int>(kPlaybackRequestSize)) return 0;
    WritePlaybackRequest(body, m_set.file[0], f);
    return static_cast<int>(kPlaybackRequestSize);
}

// Ends the state set by OnDisConn, after which RequestFields uses the plain begin offset again.
void CPlayback::Reset() { m_bDisconnected = 0; }

void CPlayback::OnDisConn() {
    DebugTrace("CPlayback::OnDisConn");
    m_bDisconnected = 1;
}

// ---- starting and stopping ----

void CPlayback::ClearLocalLocked() {
    // The caller holds m_lockCtrl. m_set is left alone, so a start method may fill it before this
    // call, but a control code has to be stored afterwards because the codes are zeroed here.
    memset(m_info, 0, sizeof m_info);
    m_bHasInfo = 0;
    m_nRecBeginTime = 0;
    m_nRecStartStamp = 0;
    m_nLastStamp = 0;
    m_bSeekPending = 0;
    m_nSeekStamp = 0;
    m_nCtrlCode = m_nCtrlParam = m_nPrevCode = m_nPrevParam = 0;
    m_bCtrlPending = 0;
    m_bResetPending = 0;
    m_bWaiting = 0;
    m_bPaused = 0;
    m_bDisconnected = 0;
    m_bEndOfData = false;
    SetDirectWork(0);
}

// Plays one channel of one file. Returns 0 once started and 1 when the file is null, a run is
// already active or the start fails. The 0 passed as channel count makes StartCommon open the
// single decoder.
int CPlayback::StartPlayback(const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                             HWND window, int streamParam) {
    if (!file || IsRunning()) return 1;
    const auto* entry = reinterpret_cast<const uint8_t*>(file);
    const PlaybackEntry e(entry);
    SetDevice(e.DevIDNO().c_str(), 0, 0, 0);
    const int64_t begin = OffsetIntoFile(e, begMs);
    {
        CAutoLock lock(&m_lockCtrl);
        memset(&m_set, 0, sizeof m_set);
        memcpy(m_set.file[0], entry, kPlaybackEntrySize);
        m_set.nChannel[0] = static_cast<uint32_t>(channel);
        m_set.nFileCount = 1;
        m_set.nBegMs = ClampToInt32(begin);
        m_set.nEndMs = endMs;
        m_set.nPlayMode = iFramesOnly ? 3 : 0;
        m_nChannelMask16 = 0;
        ClearLocalLocked();
    }
    m_nMediaType = 5;
    m_nStreamSub = kSubSingle;
    m_bDownload = 0;
    return StartCommon(window, streamParam, 0);
}

// Plays several channels of one file in the multi-channel player. The low 16 bits of the mask
// select the channels, and a mask without any of them is refused with 1.
int CPlayback::StartPlaybackMul(const _tagGPSFile* file, int mask, int begMs, int endMs, int iFramesOnly,
                                HWND window, int streamParam) {
    const uint32_t bits = static_cast<uint32_t>(mask) & 0xFFFF;
    if (!file || !bits || IsRunning()) return 1;
    const auto* entry = reinterpret_cast<const uint8_t*>(file);
    const PlaybackEntry e(entry);
    SetDevice(e.DevIDNO().c_str(), 0, 0, 0);
    const int64_t begin = OffsetIntoFile(e, begMs);
    {
        CAutoLock lock(&m_lockCtrl);
        memset(&m_set, 0, sizeof m_set);
        memcpy(m_set.file[0], entry, kPlaybackEntrySize);
        m_set.nBegMs = ClampToInt32(begin);
        m_set.nEndMs = endMs;
        m_set.nPlayMode = iFramesOnly ? 3 : 0;
        uint32_t n = 0;
        // Packs the chosen channel numbers to the front in rising order. Mask 0x0005 gives
        // channels 0 and 2, a request mask of 0x00050000 and a count of 2. The player reads
        // exactly that many array entries, so the packing and the bit count must agree.
        for (uint32_t bit = 0; bit < 16; ++bit)
            if (bits & (1u << bit)) m_set.nChannel[n++] = bit;
        m_set.nFileCount = 1;
        m_nChannelMask16 = bits << 16;
        ClearLocalLocked();
    }
    m_nMediaType = 5;
    m_nStreamSub = kSubSingle;
    m_bDownload = 0;
    return StartCommon(window, streamParam, __builtin_popcount(bits));
}

// Plays a set of files, with one player channel per file. The device and the begin offset are
// taken from the first file.
int CPlayback::StartPlaybackEx(const PlaybackFileSet* set, HWND window, int streamParam) {
    if (!set || IsRunning()) return 1;
    PlaybackFileSet copy;
    // All checks and changes work on this copy, so the caller's set is not modified and the values
    // checked are the values used.
    memcpy(&copy, set, sizeof copy);
    if (copy.nFileCount < 1 || copy.nFileCount > kPlaybackMaxFiles) return 1;
    // The multi-file request holds 1279 characters of joined names; a cut
    // list would play other files.
    size_t joined = copy.nFileCount - 1;
    // The sum starts with one separator between each pair of names: three names of 20 characters
    // need 2 + 60 = 62.
    for (uint32_t i = 0; i < copy.nFileCount; ++i) joined += PlaybackEntry(copy.file[i]).FileName().size();
    if (joined > kMultiFileNamesSize - 1) return 1;
    const PlaybackEntry e(copy.file[0]);
    SetDevice(e.DevIDNO().c_str(), 0, 0, 0);
    const int64_t begin = OffsetIntoFile(e, static_cast<int>(copy.nBegMs));
    copy.nBegMs = ClampToInt32(begin);
    // The multi-file request is used only when m_nServerMulti is set and the file's location is 2
    // or 4. Otherwise FillStreamRequest sends the single-file form, which carries just the first
    // file.
    const bool serverMulti = m_nServerMulti != 0;
    const uint32_t location = e.Location();
    {
        CAutoLock lock(&m_lockCtrl);
        m_set = copy;
        m_nChannelMask16 = 0;
        ClearLocalLocked();
        // Has to follow ClearLocalLocked, which sets the code to 0.
        m_nCtrlCode = InitialControl(copy.nPlayMode);
    }
    m_nMediaType = serverMulti ? 9 : 5;
    m_nStreamSub = serverMulti && (location == 2 || location == 4) ? kSubMultiFile : kSubSingle;
    m_bDownload = 0;
    DebugTrace("CPlayback::StartPlayEx ");
    return StartCommon(window, streamParam, static_cast<int>(copy.nFileCount));
}

// Downloads one file through a writer, given by a narrow or a wide path; the narrow one wins when
// both are set. Here begMs is taken as an offset into the file and is not converted from a time of
// day.
int CPlayback::StartDown(const _tagGPSFile* file, int channel, int begMs, int endMs, int iFramesOnly,
                         const char* path, const WCHAR* widePath) {
    if (!file || IsRunning() || (!path && !widePath)) return 1;
    VessickLog(2, "%s start", "CPlayback::StartDown");
    const auto* entry = reinterpret_cast<const uint8_t*>(file);
    const PlaybackEntry e(entry);
    SetDevice(e.DevIDNO().c_str(), 0, 0, 0);
    {
        CAutoLock lock(&m_lockCtrl);
        memset(&m_set, 0, sizeof m_set);
        memcpy(m_set.file[0], entry, kPlaybackEntrySize);
        m_set.nChannel[0] = static_cast<uint32_t>(channel);
        m_set.nFileCount = 1;
        m_set.nBegMs = begMs;
        m_set.nEndMs = endMs;
        m_set.nPlayMode = iFramesOnly ? 3 : 0;
        // A download speed replaces the key-frame mode chosen above: play mode becomes 1 and the
        // speed becomes the rate.
        if (e.DownSpeed() != 0) {
            m_set.nPlayMode = 1;
            m_set.nRate = static_cast<uint32_t>(static_cast<int32_t>(e.DownSpeed()));
        }
        m_nChannelMask16 = 0;
        ClearLocalLocked();
    }
    const bool serverMulti = m_nServerMulti != 0;
    const uint32_t location = e.Location();
    m_nMediaType = serverMulti ? 9 : 5;
    m_nStreamSub = serverMulti && (location == 2 || location == 4) ? kSubMultiFile : kSubSingle;
    m_bDownload = 1;
    // The writer is opened before the session starts, so a path that cannot be opened ends the
    // call without any connection.
    DRALCET_HANDLE writer = nullptr;
    const int opened = path ? DRALCET_OpenWriter(path, &writer) : DRALCET_OpenWriterW(widePath, &writer);
    if (opened != DRALCET_OK || !writer) {
        VessickLog(2, "%s end", "CPlayback::StartDown");
        m_bDownload = 0;
        return 1;
    }
    // The written file begins at the file's start plus the offset. BegSecond 3,600 and begMs
    // 90,000 give second 3,690, which is 01:01:30.
    const int64_t second = static_cast<int64_t>(begMs) / 1000 + e.BegSecond();
    DRALCET_SetFileBeginTime(writer, 1, static_cast<int>(e.Year()), static_cast<int>(e.Month()),
                             static_cast<int>(e.Day()), static_cast<int>(second / 3600),
                             static_cast<int>(second % 3600 / 60), static_cast<int>(second % 60));
    {
        // Stored before StartCommon, so that the first frames received already find the writer.
        CAutoLock lock(&m_lockDec);
        m_hWriter = writer;
    }
    const int rc = StartCommon(nullptr, 0, 0);
    VessickLog(2, "%s end", "CPlayback::StartDown");
    return rc;
}

// Common end of all start methods. multiChannels is 0 for the single decoder, otherwise the number
// of channels of the multi-channel player. Without a window no decoder is opened, as for a
// download. A decoder that fails to open is only logged, and the session still starts.
int CPlayback::StartCommon(HWND window, int streamParam, int multiChannels) {
    PlaybackFileSet set;
    {
        CAutoLock lock(&m_lockCtrl);
        // A copy is taken so that m_lockCtrl is free again before m_lockDec is taken below.
        set = m_set;
    }
    DRALCET_HANDLE oldPlay = nullptr, oldMulti = nullptr;
    if (window) {
        CAutoLock lock(&m_lockDec);
        oldPlay = m_hPlay;
        oldMulti = m_hMulti;
        m_hPlay = m_hMulti = nullptr;
        if (multiChannels == 0) {
            DRALCET_HANDLE play = nullptr;
            if (DRALCET_OpenPlayHandle(nullptr, &play) == DRALCET_OK && play) {
                DRALCET_OpenStream(play, nullptr, 0, kStreamBufferSize, streamParam);
                DRALCET_SetStreamMode(play, 1);
                DRALCET_SetPlayWnd(play, window);
                if (set.nPlayMode == 3) DRALCET_SetPlayIFrame(play, 1);
                DRALCET_SetUsrDataBackEx(play, this, &CPlayback::UsrDataCB);
                // The decode callback is handed over here and only for the single decoder, so a
                // change through SetDecCallBack takes effect at the next such start.
                DRALCET_SetDecCallBack(play, m_pDecUser, m_fnDec);
                m_hPlay = play;
            }
        } else {
            DRALCET_HANDLE player = nullptr;
            const int count = multiChannels;
            if (DRALCET_MPBOpenPlayHandle(count, &player) == DRALCET_OK && player) {
                DRALCET_MPBOpenStream(player, set.nChannel, count, kStreamBufferSize, streamParam);
                DRALCET_MPBSetPlayWnd(player, window);
                const int rate = static_cast<int>(set.nRate);
                // Modes 1 and 2 set a rate, mode 2 also plays key frames backward, and mode 3
                // plays key frames only.
                if (set.nPlayMode == 1 || set.nPlayMode == 2) DRALCET_MPBSetPlayRate(player, kAllChannels, rate);
                if (set.nPlayMode == 2) DRALCET_MPBSetPlayBackIFrame(player, kAllChannels, 1);
                if (set.nPlayMode == 3) DRALCET_MPBSetPlayIFrame(player, kAllChannels, 1);
                DRALCET_MPBSetUsrDataBack(player, this, &CPlayback::UsrDataCB);
                m_hMulti = player;
            }
        }
        if (!m_hPlay && !m_hMulti) VessickLog(2, "CPlayback[%08X]::StartPlay no decoder opened", LogId(this));
    }
    // The old handles are closed after m_lockDec is released, for the same reason as in
    // CloseDecoders.
    if (oldPlay) {
        DRALCET_StopPlayRecord(oldPlay);
        DRALCET_ClosePlayHandle(oldPlay);
    }
    if (oldMulti) {
        DRALCET_MPBStopPlayRecord(oldMulti, kAllChannels);
        DRALCET_MPBClosePlayHandle(oldMulti);
    }
    {
        CAutoLock lock(&m_lockCtrl);
        // Restarts the interval, so the first periodic buffer report is due a full kReportMs from
        // now.
        m_dwReportTick = GetTickCount();
        m_bReportNow = 0;
    }
    // On failure everything opened for this run is closed again, including the writer that
    // StartDown stored.
    if (Start(kParserBufferSize) != 0) {
        CloseDecoders();
        CloseWriter();
        m_bDownload = 0;
        return 1;
    }
    return 0;
}

// The handles are taken out under the lock and closed afterwards. Other methods use a handle only
// while holding m_lockDec, so once the members are null no new call can reach a handle that is
// being closed.
void CPlayback::CloseDecoders() {
    DRALCET_HANDLE play, multi;
    {
        CAutoLock lock(&m_lockDec);
        play = m_hPlay;
        multi = m_hMulti;
        m_hPlay = m_hMulti = nullptr;
    }
    // Outside the lock: the close waits for the decoder's callbacks.
    if (play) {
        DRALCET_StopPlayRecord(play);
        DRALCET_CloseStream(play);
        DRALCET_ClosePlayHandle(play);
    }
    if (multi) {
        DRALCET_MPBStopPlayRecord(multi, kAllChannels);
        DRALCET_MPBCloseStream(multi);
        DRALCET_MPBClosePlayHandle(multi);
    }
}

void CPlayback::CloseWriter() {
    DRALCET_HANDLE writer;
    {
        CAutoLock lock(&m_lockDec);
        writer = m_hWriter;
        m_hWriter = nullptr;
    }
    if (writer) DRALCET_CloseWriter(writer);
}

int CPlayback::StopPlay() {
    // The session stops first. With the decoders gone earlier, a frame still arriving would go to
    // the writer or the buffer instead.
    const int rc = Stop();
    CloseDecoders();
    // A download stopped this way still closes its file.
    CloseWriter();
    DebugTrace("CPlayback::StopPlay");
    return rc;
}

int CPlayback::StopDown() {
    VessickLog(2, "CPlayback::StopDown start");
    const int rc = Stop();
    // The argument 0 keeps the buffer's file on disk, while the buffer's destructor would delete
    // it.
    m_buffer.Close(0);
    CloseWriter();
    VessickLog(2, "CPlayback::StopDown end");
    return rc;
}

// Only stores the values; StartCommon passes them to the single decoder when it opens one, so they
// have to be set before the start.
void CPlayback::SetDecCallBack(void* user, DRALCET_FUNDecCB fn) {
    CAutoLock lock(&m_lockDec);
    m_pDecUser = user;
    m_fnDec = fn;
}

// Takes effect at once, because OnUserData reads the callback for each record. That callback runs
// under the same lock, so a call from another thread waits until a running one has returned.
void CPlayback::SetGpsCallBack(void* user, FUNPlaybackGPSCB fn) {
    CAutoLock lock(&m_lockGps);
    m_pGpsUser = user;
    m_fnGps = fn;
}

// The handle stays valid only until the decoders are closed or replaced, since the lock ends with
// this call.
DRALCET_HANDLE CPlayback::GetPlayHandle() {
    CAutoLock lock(&m_lockDec);
    return m_hPlay;
}

DRALCET_HANDLE CPlayback::GetMultiHandle() {
    CAutoLock lock(&m_lockDec);
    return m_hMulti;
}

DRALCET_HANDLE CPlayback::GetWriter() {
    CAutoLock lock(&m_lockDec);
    return m_hWriter;
}

int32_t CPlayback::GetBeginMs() {
    CAutoLock lock(&m_lockCtrl);
    return m_set.nBegMs;
}

CPlayback::ControlState CPlayback::GetControlState() {
    CAutoLock lock(&m_lockCtrl);
    // All eight values are read under one lock, so they belong to the same moment.
    return ControlState{m_nCtrlCode,    m_nCtrlParam,   m_nPrevCode,  m_nPrevParam,
                        m_bCtrlPending, m_bSeekPending, m_nLastStamp, m_nSeekStamp};
}

// ---- receiving ----

void CPlayback::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    // The type is the low six bits of byte 5; the upper two are masked off. A byte of 0x50 gives
    // 0x10, which is 16, a media frame.
    const int type = header[5] & 0x3F;
    // A missing body counts as empty, so no later step trusts a length without data behind it.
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
            OnVodData(f);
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
    // The message goes out once per run of data. The flag stays set until a new start or a control
    // that clears the local state, and DoWork uses it to tell a finished playback from a stalled
    // one.
    if (!IsStopping() && !m_bEndOfData.load()) OnMessage(kMsgEndOfFile);
    m_bEndOfData = true;
    SetDirectWork(1);
}

void CPlayback::OnEndChecked() {
    bool early;
    {
        CAutoLock lock(&m_lockCtrl);
        // Without record information there is no start stamp to measure from, so the end counts as
        // early.
        if (!m_bHasInfo) {
            early = true;
        } else {
            // Signed: a stamp below the start stamp is played time below 0.
            const int64_t played =
                (static_cast<int64_t>(m_nLastStamp) - static_cast<int64_t>(m_nRecStartStamp)) / 1000;
            const int64_t end = m_set.nEndMs;
            const int64_t span = end - static_cast<int64_t>(m_set.nBegMs);
            // The tolerance is a fifth of the requested span, at most 10 seconds. For 0 to 600,000
            // ms it is 10,000: a stop at 580,000 is early, one at 595,000 is a normal end. Played
            // time must fall short of both the end offset and the span, so 540,000 played for the
            // range 60,000 to 600,000 is accepted as complete.
            int64_t tolerance = span * 20 / 100;
            if (tolerance > 10000) tolerance = 10000;
            early = played < end && end - played >= tolerance && played < span && span - played > tolerance;
        }
    }
    if (!early) {
        OnEndOfData();
        return;
    }
    // Reached without any lock held, so the host may call back into this object. The restarted
    // link asks again with the fields from RequestFields.
    OnMessage(kMsgEndEarly);
    if (!IsStopping()) RestartLink();
}

void CPlayback::OnVodData(const VodFrame& f) {
    // Record information and stream heads prepare the decoder; every other sub type is handled as
    // a media frame. A head that arrives when no decoder is open is dropped.
    switch (f.subType) {
        case kVodRecordInfo:
            OnRecordInfo(f);
            break;
        case kVodHead: {
            CAutoLock lock(&m_lockDec);
            if (m_hMulti)
                DRALCET_MPBInputFrameData(m_hMulti, static_cast<int>(f.channel), f.data,
                                          static_cast<int>(f.dataLength), DRALCET_DEC_HEAD, 0, 0);
            else if (m_hPlay)
                DRALCET_InputFrameData(m_hPlay, f.data, static_cast<int>(f.dataLength), DRALCET_DEC_HEAD, 0, 0);
            break;
        }
        default:
            OnMediaFrame(f);
            break;
    }
}

void CPlayback::OnRecordInfo(const VodFrame& f) {
    // The copy below always reads kRecordInfoSize bytes, so a shorter frame must not get past this
    // check.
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
        // All later conversions between stamps and play time subtract this start stamp.
        m_nRecStartStamp = r.startStamp;
    }
    uint8_t head[kPlaybackHeadSize];
    BuildPlaybackHead(info, head);
    {
        CAutoLock lock(&m_lockDec);
        // The information goes to one destination. A download takes it before any decoder is
        // considered, and the buffer is the last choice. The decoders and the writer get the head
        // built from it, while the buffer gets the raw information.
        if (m_bDownload) {
            m_buffer.SetRecFileHdr(info);
            if (m_hWriter) DRALCET_SetFileHead(m_hWriter, head, static_cast<int>(sizeof head));
        } else if (m_hMulti) {
            DRALCET_MPBInputFrameData(m_hMulti, static_cast<int>(f.channel), head, static_cast<int>(sizeof head),
                                      DRALCET_DEC_HEAD, 0, 0);
        } else if (m_hPlay) {
            DRALCET_InputFrameData(m_hPlay, head, static_cast<int>(sizeof head), DRALCET_DEC_HEAD, 0, 0);
        } else {
            m_buffer.SetRecFileHdr(info);
        }
    }
    // The host receives the raw 120 bytes, not the built head, and is called with no lock held.
    DoFrameCallBack(static_cast<int>(f.channel), reinterpret_cast<const char*>(info), static_cast<int>(sizeof info),
                    static_cast<int>(kVodRecordInfo), static_cast<unsigned>(f.stamp),
                    static_cast<unsigned>(f.stamp >> 32));
}

void CPlayback::OnMediaFrame(const VodFrame& f) {
    const unsigned low = static_cast<unsigned>(f.stamp);
    const unsigned high = static_cast<unsigned>(f.stamp >> 32);
    {
        CAutoLock lock(&m_lockCtrl);
        // A stamp of 0 is not stored, because 0 in m_nLastStamp stands for "nothing received yet"
        // in RequestFields and GetDownTime.
        if (f.stamp != 0) m_nLastStamp = f.stamp;
    }
    // The host sees the frame before the seek filter below, so it also gets frames that the
    // decoder never does.
    DoFrameCallBack(static_cast<int>(f.channel), reinterpret_cast<const char*>(f.data),
                    static_cast<int>(f.dataLength), static_cast<int>(f.subType), low, high);
    // Only a snapshot: m_lockDec is released again before m_lockCtrl is taken, which keeps the
    // lock order.
    DRALCET_HANDLE play, multi;
    {
        CAutoLock lock(&m_lockDec);
        play = m_hPlay;
        multi = m_hMulti;
    }
    bool seekMulti = false;
    if (play || multi) {
        CAutoLock lock(&m_lockCtrl);
        if (m_bSeekPending) {
            // After a seek, frames from the old position may still arrive. With a target of
            // 60,000,000 the single decoder skips a frame at 59,900,000 and goes on with the first
            // one at or above the target.
            const uint64_t target = m_nSeekStamp;
            if (play) {
                if (f.stamp < target) {
                    DebugTrace("CPlayback::DoRecvVodData SetPlayTime Unvalid Stamp:%I64d",
                               static_cast<int64_t>(f.stamp));
                    return;
                }
                m_bSeekPending = 0;
            } else {
                // The multi-channel player gets every frame, and the seek ends with the first one
                // near the target, for a target of 60,000,000 between 59,500,000 and 60,500,000.
                // The distance is taken from the larger value because the stamps are unsigned.
                const uint64_t distance = f.stamp > target ? f.stamp - target : target - f.stamp;
                if (distance <= kMultiSeekWindowUs) {
                    m_bSeekPending = 0;
                    seekMulti = true;
                } else {
                    DebugTrace("CPlayback::DoRecvVodData SetPlayTime Unvalid Stamp:%I64d",
                               static_cast<int64_t>(f.stamp));
                }
            }
        }
    }
    // The members are read again instead of using the snapshot, since the decoders may have been
    // closed in between.
    CAutoLock lock(&m_lockDec);
    int decoderType = DRALCET_DEC_UNKNOWN;
    if (m_hMulti) {
        // The player is moved to the new position before it is given the frame that ended the
        // seek.
        if (seekMulti) DRALCET_MPBSeekIFramStamp(m_hMulti, kAllChannels, f.stamp);
        DRALCET_GetFrmType(0, f.subType, &decoderType);
        // When the player asks for a reset, only this frame's channel is reset. The frame itself
        // is not passed in a second time.
        if (DRALCET_MPBInputFrameData(m_hMulti, static_cast<int>(f.channel), f.data, static_cast<int>(f.dataLength),
                                      decoderType, low, high) == DRALCET_E_RESET)
            DRALCET_MPBResetStream(m_hMulti, static_cast<int>(f.channel));
        return;
    }
    if (m_hPlay) {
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
    // Last resort without decoder or writer; the buffer refuses the frame unless it has a file.
    m_buffer.AddFrame(f.subHeader, f.subType, f.data, f.dataLength);
}

// ---- GPS in the stream (decoder thread) ----

void CPlayback::UsrDataCB(DRALCET_HANDLE, int, const void* data, int length, uint32_t stampLow, uint32_t stampHigh,
                          void* user) {
    if (!user || !data || length <= 0) return;
    static_cast<CPlayback*>(user)->OnUserData(static_cast<const uint8_t*>(data), length,
                                               (static_cast<uint64_t>(stampHigh) << 32) | stampLow);
}

void CPlayback::OnUserData(const uint8_t* data, int length, uint64_t stamp) {
    {
        CAutoLock lock(&m_lockGps);
        // An early check that saves the parsing when nobody listens. The callback is read again
        // under the lock before it is called, as it may have changed by then.
        if (!m_fnGps) return;
    }
    uint64_t beginTime, startStamp;
    uint32_t deviceType, location, fileYear, fileMonth, fileDay, fileBegSecond;
    {
        // Everything needed is copied under one lock, so the parsing runs without it. With a start
        // stamp of 5,000,000, a stamp of 8,000,000 becomes the record's begin time plus three
        // seconds.
        CAutoLock lock(&m_lockCtrl);
        beginTime = m_nRecBeginTime;
        startStamp = m_bHasInfo ? m_nRecStartStamp : 0;
        deviceType = m_bHasInfo ? ReadRecordInfo(m_info).deviceType : 0;
        const PlaybackEntry e(m_set.file[0]);
        location = e.Location();
        fileYear = e.Year();
        fileMonth = e.Month();
        fileDay = e.Day();
        fileBegSecond = e.BegSecond();
    }
    // Absolute: onto the record's calendar clock.
    if (beginTime && startStamp) stamp = stamp - startStamp + beginTime;
    uint8_t record[kGpsRecordSize];
    // The location decides the layout of the data: 1 is parsed according to the device type, 2 and
    // 4 already hold the finished record, and data from other locations is not delivered.
    if (location == 1) {
        uint8_t out[kStreamGpsOutSize];
        int outLength = 0;
        ParseStreamGps(static_cast<int>(deviceType), data, length, out, &outLength);
        // The output begins with four bytes whose low 16 bits are flags. A length of 4 or less
        // means no record follows them.
        if (outLength <= 4 || !(ReadLE16(out) & kStreamGpsHasGps)) return;
        memcpy(record, out + 4, sizeof record);
    } else if (location == 2 || location == 4) {
        // The server's own record behind a 4-byte flags word, read only
        // when the data holds it whole.
        if (length < static_cast<int>(4 + kGpsRecordSize) || !(ReadLE16(data) & 1)) return;
        memcpy(record, data + 4, sizeof record);
    } else {
        return;
    }
    // A stamp of another day is put onto the file's day.
    const CalendarDate d = DateOfSeconds(static_cast<int64_t>(stamp / 1000000));
    // Years are compared modulo 2000, so a file year given as 24 matches 2024.
    if (d.year % 2000 != static_cast<int64_t>(fileYear % 2000) || d.month != fileMonth || d.day != fileDay) {
        // What remains after subtracting the begin time is the position within the record, and the
        // file's own start is added to it. Ten seconds into the record becomes the file's begin
        // plus ten seconds.
        const int64_t fileSeconds = CalendarSeconds(fileYear, fileMonth, fileDay, 0, 0, fileBegSecond);
        stamp = stamp - beginTime + static_cast<uint64_t>(fileSeconds) * 1000000u;
    }
    StreamGpsRecord gps;
    memcpy(&gps, record, sizeof gps);
    CAutoLock lock(&m_lockGps);
    if (m_fnGps) m_fnGps(&gps, static_cast<unsigned>(stamp), static_cast<unsigned>(stamp >> 32), m_pGpsUser);
}

// ---- play controls ----

void CPlayback::SetControl(uint32_t code, uint32_t param) {
    // Records a control for DoWork to send. Only the latest one is kept, so a second call before
    // the next DoWork replaces the first. The player's position is read before m_lockCtrl is
    // taken, because code 4 restarts the stream from the place now shown.
    const bool multi = GetMultiHandle() != nullptr;
    uint64_t playStamp = 0;
    int32_t playTime = 0;
    if (code == 4 && multi) {
        // FirstChannel takes m_lockCtrl, so it must run before m_lockDec is held.
        const uint32_t first = FirstChannel();
        CAutoLock dec(&m_lockDec);
        playStamp = DecoderPlayStampLocked(first);
    }
    if (code == 4 && multi) playTime = PlayTimeOfStamp(playStamp);
    CAutoLock lock(&m_lockCtrl);
    // Code 5 resuming a pause that followed code 5 goes on where it was.
    const bool resumesBackward = code == 5 && m_nCtrlCode == 3 && m_nPrevCode == 5;
    // Codes 2, 4 and 5 make the stream start again, so data buffered so far no longer fits. A
    // download keeps its state, since all it receives belongs in the file.
    if (!m_bDownload && ClearsLocal(code) && !resumesBackward) {
        if (code == 2) {
            // The parameter is a signed offset in milliseconds carried as unsigned: 90,000 gives a
            // seek stamp of 90,000,000 µs plus the start stamp.
            m_set.nBegMs = static_cast<int32_t>(param);
            m_nSeekStamp = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(param)) * 1000) +
                           m_nRecStartStamp;
        } else if (code == 4 && multi) {
            m_nSeekStamp = playStamp;
            m_set.nBegMs = playTime;
        }
        // With the flag cleared, the end of the new data is reported again and an empty decoder is
        // not taken for a finished one.
        m_bEndOfData = false;
        SetDirectWork(0);
        m_buffer.Reset();
        // DoWork empties the decoder's stream before it sends the control, so old frames are gone
        // when the new data comes.
        m_bResetPending = 1;
        // In µs, as every received stamp: a resume after a lost link asks
        // for the new begin offset.
        m_nLastStamp = static_cast<uint64_t>(static_cast<int64_t>(m_set.nBegMs) * 1000) + m_nRecStartStamp;
    }
    // The replaced code is kept so that Pause can return to it.
    m_nPrevCode = m_nCtrlCode;
    m_nPrevParam = m_nCtrlParam;
    m_nCtrlCode = code;
    m_nCtrlParam = param;
    m_bCtrlPending = 1;
}

int CPlayback::Pause(int pause) {
    // While this is set, DoWork does not end a wait for data.
    m_bPaused = pause ? 1 : 0;
    if (pause) {
        SetControl(3, 0);
    } else {
        uint32_t prev, prevParam;
        {
            CAutoLock lock(&m_lockCtrl);
            prev = m_nPrevCode;
            prevParam = m_nPrevParam;
        }
        // After a pause, the previous code is what ran before it. Codes 5 and 1 are sent again
        // with their parameter; after any other, such as 4, code 0 is sent.
        if (prev == 5 || prev == 1)
            SetControl(prev, prevParam);
        else
            SetControl(0, 0);
    }
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) return DRALCET_MPBPause(m_hMulti, kAllChannels, pause ? 1 : 0);
    if (m_hPlay) return DRALCET_Pause(m_hPlay, pause ? 1 : 0);
    return 1;
}

int CPlayback::SetPlayRate(int value) {
    // The upper 16 bits are the direction and the lower 16 the rate, both signed. 0x00010002 means
    // direction 1 and rate 2: the server gets code 5 with 2 and the decoder gets 3.
    const int direction = static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
    int rate = static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF);
    const bool multi = GetMultiHandle() != nullptr;
    if (direction == 0 || direction == 1) {
        // The server is never sent a rate below 1, while the decoder gets the unlimited value plus
        // one.
        SetControl(direction == 0 ? 4 : 5, static_cast<uint32_t>(rate < 1 ? 1 : rate));
        if (multi) {
            CAutoLock dec(&m_lockDec);
            if (m_hMulti) DRALCET_MPBSetPlayBackIFrame(m_hMulti, kAllChannels, direction);
        }
    } else if (direction == -1) {
        // Direction -1 changes only the local decoder and sends no control. Subtracting one
        // cancels the addition below, so -2, whose upper half is -1, reaches the decoder as -2.
        rate -= 1;
    } else {
        return 1;
    }
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) return DRALCET_MPBSetPlayRate(m_hMulti, kAllChannels, rate + 1);
    if (m_hPlay) return DRALCET_SetPlayRate(m_hPlay, rate + 1);
    return 1;
}

int CPlayback::SetFrameMode(uint32_t code, int on, int (*multi)(DRALCET_HANDLE, int, int),
                            int (*single)(DRALCET_HANDLE, int)) {
    // Switching the mode off sends code 0. The server is told even when no decoder is open, but
    // the result is the decoder's own.
    SetControl(on ? code : 0, 0);
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) return multi(m_hMulti, kAllChannels, on);
    if (m_hPlay) return single(m_hPlay, on);
    return 1;
}

int CPlayback::SetPlayIFrame(int on) { return SetFrameMode(1, on, DRALCET_MPBSetPlayIFrame, DRALCET_SetPlayIFrame); }

int CPlayback::SetPlayBackIFrame(int on) {
    return SetFrameMode(5, on, DRALCET_MPBSetPlayBackIFrame, DRALCET_SetPlayBackIFrame);
}

// Seeks to an offset from the start of the record. The decoder is tried first and the server is
// asked only when needed. The position shown is the requested one until OnMediaFrame meets a
// fitting frame.
int CPlayback::SetPlayTime(int offsetMs) {
    uint64_t target;
    bool haveStart;
    {
        CAutoLock lock(&m_lockCtrl);
        target = static_cast<uint64_t>(static_cast<int64_t>(offsetMs) * 1000) + m_nRecStartStamp;
        haveStart = m_bHasInfo != 0;
    }
    bool askServer = true;
    {
        CAutoLock dec(&m_lockDec);
        if (m_hMulti)
            DRALCET_MPBSeekIFramStamp(m_hMulti, kAllChannels, target);
        else if (m_hPlay)
            askServer = DRALCET_SeekIFramStamp(m_hPlay, target) != 0;
    }
    // A result of 0 from the single decoder means no request is needed; the multi-channel player
    // always leads to one. Without record information the start stamp is unknown, so no server
    // seek is made.
    if (!askServer || !haveStart) return 1;
    {
        // The lock spans the whole change, so DoWork cannot see half a seek. SetControl takes
        // m_lockCtrl again inside it, which works only because the lock can be re-entered by its
        // owner.
        CAutoLock lock(&m_lockCtrl);
        m_set.nBegMs = offsetMs;
        m_nSeekStamp = target;
        m_bSeekPending = 1;
        m_nLastStamp = target;
        SetControl(2, static_cast<uint32_t>(offsetMs));
    }
    return 1;
}

// ---- positions ----

uint64_t CPlayback::DecoderPlayStampLocked(uint32_t firstChannel) {
    // The caller holds m_lockDec and passes the channel in, since looking it up here would take
    // the locks in the wrong order. Without a decoder the result is 0.
    uint64_t stamp = 0;
    if (m_hMulti)
        DRALCET_MPBGetPlayStamp(m_hMulti, static_cast<int>(firstChannel), &stamp);
    else if (m_hPlay)
        DRALCET_GetPlayStamp(m_hPlay, &stamp);
    return stamp;
}

int32_t CPlayback::PlayTimeOfStamp(uint64_t stamp) {
    CAutoLock lock(&m_lockCtrl);
    // A stamp of 0 means nothing has been shown yet, so the requested begin is the best position
    // known.
    if (stamp == 0) return m_set.nBegMs;
    const PlaybackEntry e(m_set.file[0]);
    const CalendarDate d = DateOfSeconds(static_cast<int64_t>(stamp / 1000000));
    // A stamp on the file's own day is read as a clock time: with BegSecond 28,800, a stamp at
    // 08:01:00 is second 28,860 and gives 60,000 ms. Any other stamp is measured from the record's
    // start stamp, so 61,000,000 less 1,000,000 gives 60,000 ms as well.
    if (d.year % 2000 == static_cast<int64_t>(e.Year() % 2000) && d.month == e.Month() && d.day == e.Day() &&
        d.secondOfDay > static_cast<int64_t>(e.BegSecond()))
        return ClampToInt32((d.secondOfDay - static_cast<int64_t>(e.BegSecond())) * 1000);
    return ClampToInt32((static_cast<int64_t>(stamp) - static_cast<int64_t>(m_nRecStartStamp)) / 1000);
}

int CPlayback::GetPlayTime(int* ms) {
    if (!ms) return 1;
    uint64_t stamp;
    const uint32_t first = FirstChannel();
    {
        CAutoLock dec(&m_lockDec);
        // An open writer alone is enough here; the stamp is then 0 and the begin offset is
        // reported.
        if (!m_hMulti && !m_hPlay && !m_hWriter) return 1;
        stamp = DecoderPlayStampLocked(first);
    }
    {
        CAutoLock lock(&m_lockCtrl);
        // During a seek the decoder may still show the old place, so the target is reported
        // instead.
        if (m_bSeekPending) {
            *ms = m_set.nBegMs;
            return 0;
        }
    }
    *ms = PlayTimeOfStamp(stamp);
    return 0;
}

int CPlayback::GetDownTime(int* ms) {
    if (!ms) return 1;
    {
        CAutoLock dec(&m_lockDec);
        if (!m_hMulti && !m_hPlay && !m_hWriter) return 1;
    }
    CAutoLock lock(&m_lockCtrl);
    const PlaybackEntry e(m_set.file[0]);
    // The length of the whole file caps the progress: seconds 3,600 to 7,200 give 3,600,000 ms.
    // That full length is reported once the end of data has come.
    const int64_t fileMs = (static_cast<int64_t>(e.EndSecond()) - static_cast<int64_t>(e.BegSecond())) * 1000;
    if (m_bSeekPending) {
        *ms = m_set.nBegMs;
    } else if (m_bEndOfData) {
        *ms = ClampToInt32(fileMs);
    } else if (m_nLastStamp == 0 || !m_bHasInfo || m_nLastStamp < m_nRecStartStamp) {
        *ms = 0;
    } else {
        // The branch above has excluded a last stamp below the start, so this unsigned difference
        // cannot wrap.
        int64_t got = static_cast<int64_t>(m_nLastStamp - m_nRecStartStamp) / 1000;
        if (got > fileMs) got = fileMs;
        *ms = ClampToInt32(got);
    }
    return 0;
}

// ---- forwarded to the decoder ----

int CPlayback::PlaySound(int on) { return PlaySoundEx(kAllChannels, on); }

int CPlayback::PlaySoundEx(int channel, int on) {
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) {
        // All channels are silenced first, so at most the chosen one is heard afterwards, or every
        // one when the channel is kAllChannels.
        DRALCET_MPBStopSound(m_hMulti, kAllChannels);
        if (on) DRALCET_MPBPlaySound(m_hMulti, channel);
        return 0;
    }
    if (m_hPlay) {
        if (on)
            DRALCET_PlaySound(m_hPlay);
        else
            DRALCET_StopSound(m_hPlay);
        return 0;
    }
    return 1;
}

int CPlayback::SetVolume(int volume) {
    CAutoLock dec(&m_lockDec);
    // Only the low 16 bits of the volume reach the decoder.
    if (m_hMulti) return DRALCET_MPBSetVolume(m_hMulti, kAllChannels, static_cast<uint16_t>(volume));
    if (m_hPlay) return DRALCET_SetVolume(m_hPlay, static_cast<uint16_t>(volume));
    return 1;
}

int CPlayback::AdjustedWndRect() {
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) return DRALCET_MPBAdjustedWndRect(m_hMulti);
    if (m_hPlay) return DRALCET_AdjustedWndRect(m_hPlay);
    return 1;
}

int CPlayback::CaptureBMP(const char* path) { return CaptureBMPEx(static_cast<int>(FirstChannel()), path); }

uint32_t CPlayback::FirstChannel() {
    CAutoLock lock(&m_lockCtrl);
    return m_set.nChannel[0];
}

int CPlayback::CaptureBMPEx(int channel, const char* path) {
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) return DRALCET_MPBCaptureBMP(m_hMulti, channel, path);
    if (m_hPlay) return DRALCET_CaptureBMP(m_hPlay, path);
    return 1;
}

int CPlayback::PlayOneFrame(int a, int b) {
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) return DRALCET_MPBPlayOneFrame(m_hMulti, kAllChannels, a, b);
    if (m_hPlay) return DRALCET_PlayOneFrameData(m_hPlay, a, b);
    return 1;
}

int CPlayback::StartPlayRecord(int channel, const char* path) {
    CAutoLock dec(&m_lockDec);
    if (m_hMulti) {
        DRALCET_MPBStartPlayRecord(m_hMulti, channel, path);
        // The start call's own result is not used. The status is asked instead, where 0 means
        // recording, so success is returned as 0.
        return DRALCET_MPBGetPlayRecordStatus(m_hMulti, channel) == 0 ? 0 : 1;
    }
    if (m_hPlay) {
        DRALCET_StartPlayRecord(m_hPlay, path);
        return DRALCET_GetPlayRecordStatus(m_hPlay) == 0 ? 0 : 1;
    }
    return 1;
}

int CPlayback::StopPlayRecord(int channel) {
    CAutoLock dec(&m_lockDec);
    if (m_hMulti)
        DRALCET_MPBStopPlayRecord(m_hMulti, channel);
    else if (m_hPlay)
        DRALCET_StopPlayRecord(m_hPlay);
    return 1;
}

int CPlayback::IsPlayRecord(int channel) {
    CAutoLock dec(&m_lockDec);
    // A status of 0 means recording and is turned into 1 here.
    if (m_hMulti) return DRALCET_MPBGetPlayRecordStatus(m_hMulti, channel) == 0 ? 1 : 0;
    if (m_hPlay) return DRALCET_GetPlayRecordStatus(m_hPlay) == 0 ? 1 : 0;
    return 1;
}

// ---- periodic work ----

void CPlayback::DoWork() {
    // One periodic step: decisions are made and flags taken under m_lockCtrl, and the decoder
    // calls, messages and sends that follow from them come after it is released.
    bool playedOut = false;
    uint32_t code = 0, param = 0;
    bool sendCtrl = false, resetNow = false, report = false;
    {
        CAutoLock lock(&m_lockCtrl);
        if (!m_bDownload) {
            if (m_bWaiting && !m_bPaused) {
                // A wait ends when the buffer holds enough playing time, or when the data has
                // ended and no more can come.
                if (m_buffer.HasSpan(static_cast<uint32_t>(m_nMinSpanMs)) || m_bEndOfData) m_bWaiting = 0;
            }
            int64_t count = 0;
            // Stays 0 when no decoder is open, so a missing decoder is not mistaken for one that
            // has played everything.
            int counted = 0;
            {
                CAutoLock dec(&m_lockDec);
                if (m_hMulti)
                    counted = DRALCET_MPBGetVideoFrameNum(m_hMulti, kAllChannels, &count);
                else if (m_hPlay)
                    counted = DRALCET_GetVideoFrameNum(m_hPlay, &count);
            }
            // An empty decoder means playback has finished if the data has ended; otherwise it has
            // run dry and waits for more.
            if (counted != 0 && count == 0) {
                if (m_bEndOfData)
                    playedOut = true;
                else
                    m_bWaiting = 1;
            }
        }
        if (!playedOut) {
            // Each flag is cleared as it is taken, so a control set while this step runs stays
            // pending for the next one. A reset also makes a buffer report due at once.
            if (m_bResetPending) {
                m_bResetPending = 0;
                resetNow = true;
                m_bReportNow = 1;
            }
            if (m_bCtrlPending) {
                m_bCtrlPending = 0;
                sendCtrl = true;
                code = m_nCtrlCode;
                param = m_nCtrlParam;
            }
            if (m_bReportNow || IsTickElapsed(m_dwReportTick, kReportMs)) {
                m_bReportNow = 0;
                m_dwReportTick = GetTickCount();
                report = true;
            }
        }
    }
    // The host hears it outside the task's locks.
    if (playedOut) {
        OnMessage(kMsgPlayedOut);
        // Once everything is played out the session is halted, and this step sends neither control
        // nor report.
        HaltSession();
        return;
    }
    uint32_t seconds = 0;
    bool haveMulti = false;
    {
        CAutoLock dec(&m_lockDec);
        // The reset comes before the control is sent below, so frames that answer the control are
        // not thrown away with the old ones.
        if (resetNow) {
            if (m_hMulti)
                DRALCET_MPBResetStream(m_hMulti, kAllChannels);
            else if (m_hPlay)
                DRALCET_ResetStream(m_hPlay);
        }
        // Buffer reports exist only for the multi-channel player; with the single decoder the due
        // report is skipped.
        if (report && m_hMulti) {
            haveMulti = true;
            DRALCET_MPBGetVideoFrameMaxSecond(m_hMulti, &seconds);
        }
    }
    // Run and Stop never overlap: the session stays for this step.
    auto* sess = static_cast<CPlaybackSess*>(GetSessionLink());
    if (!sess) return;
    // The code and parameter are the copies taken under the lock, so they belong together even if
    // SetControl has run since.
    if (sendCtrl) sess->SendPlayCtrl(code, param);
    if (haveMulti) sess->SendBufferReport(seconds);
}
