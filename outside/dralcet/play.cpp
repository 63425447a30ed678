// Play handles: one stream decoded (or played by a clock) on the handle's
// own thread.
#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "outside/dralcet/capture.h"
#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/player.h"

namespace dralcet {
namespace {
// Handed to WriteJpeg by Capture; the BMP branch takes no quality.
const int kJpegQuality = 85;
}  // namespace
}  // namespace dralcet

using namespace dralcet;

namespace {

// The returned shared_ptr keeps the Play alive for the rest of the call, even if another thread
// closes the handle meanwhile.
std::shared_ptr<Play> FindPlay(DRALCET_HANDLE handle) { return FindAs<Play>(handle, Kind::Play); }

// Runs fn(play) under the handle's state lock; E_HANDLE when unknown.
template <class F>
int Record(DRALCET_HANDLE handle, F&& fn) {
    std::shared_ptr<Play> play = FindPlay(handle);
    if (!play) return DRALCET_E_HANDLE;
    auto lock = play->Locked();
    // fn runs with the lock held, so it must keep to Play methods that do not lock for themselves,
    // such as AddCredits or SetIFrameOnly. Methods like Reset or Seek take the group's mutex on
    // their own and are called outside Record.
    fn(*play, play->info());
    return DRALCET_OK;
}

// Saves the last decoded picture to a file. An unknown handle is reported before a missing path,
// and a missing path before the lack of a picture, which is the normal state until the first frame
// has been decoded.
int Capture(DRALCET_HANDLE handle, const char* path, bool jpeg) {
    std::shared_ptr<Play> play = FindPlay(handle);
    if (!play) return DRALCET_E_HANDLE;
    if (!path || !*path) return DRALCET_E_PARAM;
    // LastPicture hands out a reference of its own, so the file is written without holding a lock
    // while decoding goes on. That reference has to be freed here, whatever the writer returns.
    AVFrame* picture = play->LastPicture();
    if (!picture) return DRALCET_E_STATE;
    std::string fsPath = NarrowPathToFs(path);
    int rc = jpeg ? WriteJpeg(picture, fsPath, kJpegQuality) : WriteBmp(picture, fsPath);
    av_frame_free(&picture);
    return rc;
}

}  // namespace

// Creates a Play, registers it and starts its thread. A null reserved is accepted, but any other
// value must be a library handle. When play is not null it is written on failure too, with a null
// handle.
DRALCET_API int DRALCET_OpenPlayHandle(DRALCET_HANDLE reserved, DRALCET_HANDLE* play) {
    int rc = DRALCET_OK;
    DRALCET_HANDLE handle = nullptr;
    if (!play) {
        rc = DRALCET_E_PARAM;
    } else if (!IsInitialized()) {
        rc = DRALCET_E_STATE;
    } else if (reserved && !IsLibraryHandle(reserved)) {
        rc = DRALCET_E_HANDLE;
    } else {
        auto object = std::make_shared<Play>();
        handle = Register(object);
        // std::thread throws system_error when no thread can be started. It is turned into a
        // return code here so that it does not leave through the C interface.
        try {
            object->Start(object);
        } catch (const std::system_error&) {
            // Without its thread the object would accept frames and decode none, so the handle is
            // withdrawn before the caller can see it.
            Unregister(handle, Kind::Play);
            handle = nullptr;
            rc = DRALCET_E_NOMEM;
        }
    }
    if (play) *play = handle;
    return Log("OpenPlayHandle").H(reserved).H(handle).Done(rc);
}

DRALCET_API int DRALCET_ClosePlayHandle(DRALCET_HANDLE play) {
    // Unregistering comes first so that new calls no longer find the handle while Shutdown waits
    // for the thread. Calls that already hold the object finish on their own reference. A second
    // close finds nothing and returns DRALCET_E_HANDLE.
    std::shared_ptr<Object> object = Unregister(play, Kind::Play);
    if (object) object->Shutdown();
    return Log("ClosePlayHandle").H(play).Done(object ? DRALCET_OK : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_OpenStream(DRALCET_HANDLE play, const void* head, int headLength, uint32_t bufferSize,
                                   int mode) {
    // A null head is fine as long as headLength is 0; a negative length, or a positive one without
    // data, is refused before the stream that is currently open gets touched.
    std::shared_ptr<Play> p = FindPlay(play);
    int rc = !p ? DRALCET_E_HANDLE
                : (headLength < 0 || (headLength > 0 && !head)) ? DRALCET_E_PARAM
                                                                 : p->OpenStream(head, headLength, bufferSize, mode);
    return Log("OpenStream").H(play).H(head).I(headLength).U(bufferSize).I(mode).Done(rc);
}

DRALCET_API int DRALCET_CloseStream(DRALCET_HANDLE play) {
    std::shared_ptr<Play> p = FindPlay(play);
    return Log("CloseStream").H(play).Done(p ? p->CloseStream() : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_SetPlayWnd(DRALCET_HANDLE play, HWND window) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.window = window; });
    return Log("SetPlayWnd").H(play).H(window).Done(rc);
}

// Defines one setter per callback. Function and user pointer are stored together under cbMutex, so
// the decode thread cannot pick up a new function with an old user pointer. That thread copies the
// pair and calls it with the mutex released, so a call already under way may still use the old
// pair after the setter returns. A null function turns the callback off.
#define DRALCET_SET_CALLBACK(NAME, TEXT, FNTYPE, FN, USER)                                 \
    DRALCET_API int NAME(DRALCET_HANDLE play, void* user, FNTYPE fn) {                  \
        std::shared_ptr<Play> p = FindPlay(play);                                       \
        if (p) {                                                                        \
            std::lock_guard<std::mutex> lock(p->cbMutex);                               \
            p->FN = fn;                                                                 \
            p->USER = user;                                                             \
        }                                                                               \
        return Log(TEXT).H(play).H(user).H(reinterpret_cast<const void*>(fn))      \
            .Done(p ? DRALCET_OK : DRALCET_E_HANDLE);                                   \
    }

// Both user data callbacks may be set at once: Play::CallUserData calls the plain one first and
// then the Ex one, which also gets the channel.
DRALCET_SET_CALLBACK(DRALCET_SetDisplayCallBack, "SetDisplayCallBack", DRALCET_FUNDisplayCB, displayFn, displayUser)
DRALCET_SET_CALLBACK(DRALCET_SetDecCallBack, "SetDecCallBack", DRALCET_FUNDecCB, decFn, decUser)
DRALCET_SET_CALLBACK(DRALCET_SetUsrDataBack, "SetUsrDataBack", DRALCET_FUNUsrDataCB, usrFn, usrUser)
DRALCET_SET_CALLBACK(DRALCET_SetUsrDataBackEx, "SetUsrDataBackEx", DRALCET_FUNUsrDataExCB, usrExFn, usrExUser)
#undef DRALCET_SET_CALLBACK

DRALCET_API int DRALCET_GetFrmType(int reserved, uint32_t frameType, int* decoderType) {
    (void)reserved;
    int type = DRALCET_DEC_UNKNOWN;
    // A head is compared with all its bits, before the mask below is applied to the other types.
    // There, 0x123 would be looked up as 0x120.
    if (frameType == DRALCET_FRAME_HEAD) {
        type = DRALCET_DEC_HEAD;
    } else {
        // The low four bits may still carry a channel.
        switch (frameType & ~0xFu) {
            case DRALCET_FRAME_VIDEO_KEY: type = DRALCET_DEC_VIDEO_I; break;
            case DRALCET_FRAME_VIDEO_OTHER: type = DRALCET_DEC_VIDEO_P; break;
            case DRALCET_FRAME_AUDIO: type = DRALCET_DEC_AUDIO; break;
            case DRALCET_FRAME_USERDATA: type = DRALCET_DEC_USERDATA; break;
            default: break;
        }
    }
    // The result is stored even when the type is unknown, so the caller reads DRALCET_DEC_UNKNOWN
    // along with the DRALCET_E_TYPE return.
    if (decoderType) *decoderType = type;
    if (!decoderType) return DRALCET_E_PARAM;
    return type == DRALCET_DEC_UNKNOWN ? DRALCET_E_TYPE : DRALCET_OK;
}

DRALCET_API int DRALCET_InputFrameData(DRALCET_HANDLE play, const void* data, int length, int decoderType,
                                       uint32_t stampLow, uint32_t stampHigh) {
    // The data is copied into a packet before Input returns, so the caller may reuse its buffer at
    // once. DRALCET_E_RESET means that video is refused until the next key frame is put in.
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    return p->Input(static_cast<const uint8_t*>(data), length, decoderType, stampLow, stampHigh);
}

DRALCET_API int DRALCET_ResetStream(DRALCET_HANDLE play) {
    std::shared_ptr<Play> p = FindPlay(play);
    return Log("ResetStream").H(play).Done(p ? p->Reset() : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_SetStreamMode(DRALCET_HANDLE play, int mode) {
    // The decode thread may be waiting for the clock under the old mode. Changed wakes it, so the
    // frame at the front of the queue is judged again under the new one.
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo& info) {
        info.streamMode = mode;
        p.group().Changed();
    });
    return Log("SetStreamMode").H(play).I(mode).Done(rc);
}

DRALCET_API int DRALCET_SetDelayTime(DRALCET_HANDLE play, int a, int b) {
    // Both values are kept as given, with no range check.
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) {
        info.delayA = a;
        info.delayB = b;
    });
    return Log("SetDelayTime").H(play).I(a).I(b).Done(rc);
}

DRALCET_API int DRALCET_AdjustedWndRect(DRALCET_HANDLE play) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { ++info.adjustCount; });
    return Log("AdjustedWndRect").H(play).Done(rc);
}

DRALCET_API int DRALCET_PlaySound(DRALCET_HANDLE play) {
    // Play::DecodeAudio does not look at this flag, so PCM reaches the decode callback whether it
    // is 1 or 0.
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.soundOn = 1; });
    return Log("PlaySound").H(play).Done(rc);
}

DRALCET_API int DRALCET_StopSound(DRALCET_HANDLE play) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.soundOn = 0; });
    return Log("StopSound").H(play).Done(rc);
}

DRALCET_API int DRALCET_SetVolume(DRALCET_HANDLE play, uint16_t volume) {
    // Stored as given; the PCM passed to the decode callback is not scaled by it.
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.volume = volume; });
    return Log("SetVolume").H(play).U(volume).Done(rc);
}

DRALCET_API int DRALCET_FlashWnd(DRALCET_HANDLE play) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { ++info.flashCount; });
    return Log("FlashWnd").H(play).Done(rc);
}

DRALCET_API int DRALCET_ShowOSDText(DRALCET_HANDLE play, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4,
                                    intptr_t v5, intptr_t v6) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) {
        // The arguments are gathered in an array so they can be copied in one go. Each call
        // replaces the six values of the call before, while osdCount keeps growing.
        const intptr_t v[6] = {v1, v2, v3, v4, v5, v6};
        std::copy(v, v + 6, info.osd);
        ++info.osdCount;
    });
    return Log("ShowOSDText").H(play).I(v1).I(v2).I(v3).I(v4).I(v5).I(v6).Done(rc);
}

DRALCET_API int DRALCET_CaptureBMP(DRALCET_HANDLE play, const char* path) {
    return Log("CaptureBMP").H(play).S(path).Done(Capture(play, path, false));
}

DRALCET_API int DRALCET_CaptureJPEG(DRALCET_HANDLE play, const char* path) {
    return Log("CaptureJPEG").H(play).S(path).Done(Capture(play, path, true));
}

// Playback controls. They act on the player's clock in stream mode 1; in
// the other modes frames are decoded as they come.
DRALCET_API int DRALCET_Pause(DRALCET_HANDLE play, int pause) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) {
        PlayClock& clock = p.group().clock;
        // The time run so far must be added up before the flag changes, because a paused clock
        // reports just its stored sum. On resume the same call moves the anchor to now, so the
        // length of the pause is not counted as playing time.
        clock.Reanchor(std::chrono::steady_clock::now());
        clock.paused = pause != 0;
        p.group().Changed();
    });
    return Log("Pause").H(play).I(pause).Done(rc);
}

DRALCET_API int DRALCET_SetPlayRate(DRALCET_HANDLE play, int rate) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) {
        PlayClock& clock = p.group().clock;
        // Folds in the time run at the old speed before the factor changes. After 4 seconds at
        // factor 1, a switch to factor 2 would otherwise count those seconds as 8 and make frames
        // due too early.
        clock.Reanchor(std::chrono::steady_clock::now());
        clock.factor = RateFactor(rate);
        // Keeps the caller's number as it came, while RateFactor limits the one used for the
        // clock.
        p.rate = rate;
        p.group().Changed();
    });
    return Log("SetPlayRate").H(play).I(rate).Done(rc);
}

DRALCET_API int DRALCET_SetPlayIFrame(DRALCET_HANDLE play, int on) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.SetIFrameOnly(on != 0); });
    return Log("SetPlayIFrame").H(play).I(on).Done(rc);
}

DRALCET_API int DRALCET_SetPlayBackIFrame(DRALCET_HANDLE play, int on) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.SetBackIFrame(on != 0); });
    return Log("SetPlayBackIFrame").H(play).I(on).Done(rc);
}

DRALCET_API int DRALCET_SeekIFramStamp(DRALCET_HANDLE play, uint64_t stamp) {
    // Seek moves within the frames already queued and returns 1 when they do not reach the stamp.
    // Passing true also drops the clock's base, so the next frame played sets a new one.
    std::shared_ptr<Play> p = FindPlay(play);
    return Log("SeekIFramStamp").H(play).U(stamp).Done(p ? p->Seek(stamp, true) : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_GetPlayStamp(DRALCET_HANDLE play, uint64_t* stamp) {
    if (!stamp) return Log("GetPlayStamp").H(play).H(stamp).Done(DRALCET_E_PARAM);
    // An unknown handle leaves this 0, which is still written to the caller's variable.
    uint64_t value = 0;
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { value = p.PlayStamp(); });
    *stamp = value;
    return Log("GetPlayStamp").H(play).U(value).Done(rc);
}

DRALCET_API int DRALCET_GetVideoFrameNum(DRALCET_HANDLE play, int64_t* count) {
    int64_t value = 0;
    int rc = count ? Record(play, [&](Play& p, DralcetTestPlayInfo&) { value = p.QueuedVideo(); })
                   : DRALCET_E_PARAM;
    if (count) *count = value;
    // Unlike most calls here, this one returns 1 for success and 0 for failure, be it a null count
    // or an unknown handle.
    return Log("GetVideoFrameNum").H(play).I(value).Done(rc == DRALCET_OK ? 1 : 0);
}

// One more video frame may play, paused or not; the values are recorded.
DRALCET_API int DRALCET_PlayOneFrameData(DRALCET_HANDLE play, int a, int b) {
    // The credit is used up by the next video frame that is not yet due. Frames that are due
    // anyway leave it in place.
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.AddCredits(1); });
    return Log("PlayOneFrameData").H(play).I(a).I(b).Done(rc);
}

DRALCET_API int DRALCET_StartPlayRecord(DRALCET_HANDLE play, const char* path) {
    std::shared_ptr<Play> p = FindPlay(play);
    int rc = !p ? DRALCET_E_HANDLE : !path || !*path ? DRALCET_E_PARAM : p->StartRecord(NarrowPathToFs(path));
    return Log("StartPlayRecord").H(play).S(path).Done(rc);
}

DRALCET_API int DRALCET_StopPlayRecord(DRALCET_HANDLE play) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (p) p->StopRecord();
    return Log("StopPlayRecord").H(play).Done(p ? DRALCET_OK : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_GetPlayRecordStatus(DRALCET_HANDLE play) {
    std::shared_ptr<Play> p = FindPlay(play);
    // 0 means a recording is running. 1 covers the rest: not started, stopped, ended by a failed
    // write, or an unknown handle.
    return Log("GetPlayRecordStatus").H(play).Done(p && p->Recording() ? 0 : 1);
}

// Test access.
DRALCET_API int DralcetTest_GetPlayInfo(DRALCET_HANDLE play, DralcetTestPlayInfo* info) {
    if (!info) return DRALCET_E_PARAM;
    // The whole struct is copied under the lock, so its counters and stamps belong to the same
    // moment.
    return Record(play, [&](Play&, DralcetTestPlayInfo& state) { *info = state; });
}

DRALCET_API int DralcetTest_WaitIdle(DRALCET_HANDLE play, uint32_t timeoutMs) {
    std::vector<std::shared_ptr<Play>> players;
    if (!PlayersOf(play, &players)) return DRALCET_E_HANDLE;
    // The timeout applies to each player in turn, so three players at 1000 ms may take up to 3
    // seconds.
    for (auto& p : players)
        if (!p->WaitIdle(0, timeoutMs, true)) return DRALCET_E_STATE;
    return DRALCET_OK;
}

DRALCET_API int DralcetTest_SetManualClock(DRALCET_HANDLE play, int manual) {
    std::vector<std::shared_ptr<Play>> players;
    if (!PlayersOf(play, &players)) return DRALCET_E_HANDLE;
    if (players.empty()) return DRALCET_OK;
    // The players reached through one handle are treated as one group, so the first one's lock and
    // clock serve for them all.
    auto lock = players.front()->Locked();
    PlayClock& clock = players.front()->group().clock;
    const auto now = std::chrono::steady_clock::now();
    // Stores the running time while the old setting still holds. Clearing the base afterwards
    // makes the next frame on a running clock due at once, and the clock then starts from its
    // stamp.
    clock.Reanchor(now);
    clock.manual = manual != 0;
    clock.based = false;
    clock.targetSet = false;
    clock.all = false;
    players.front()->group().Changed();
    return DRALCET_OK;
}

DRALCET_API int DralcetTest_StepClock(DRALCET_HANDLE play, int how, uint64_t value) {
    std::vector<std::shared_ptr<Play>> players;
    if (!PlayersOf(play, &players)) return DRALCET_E_HANDLE;
    if (how < DRALCET_TEST_STEP_FRAMES || how > DRALCET_TEST_STEP_ALL) return DRALCET_E_PARAM;
    // The limit is for frame counts; a target stamp may use all 64 bits.
    if (how == DRALCET_TEST_STEP_FRAMES && value > uint64_t(INT32_MAX)) return DRALCET_E_PARAM;
    if (players.empty()) return DRALCET_OK;
    auto lock = players.front()->Locked();
    PlayClock& clock = players.front()->group().clock;
    if (!clock.manual) return DRALCET_E_STATE;
    if (how == DRALCET_TEST_STEP_FRAMES) {
        // Every player gets the full number of credits; they are not shared out among the group.
        for (auto& p : players) p->AddCredits(int64_t(value));
    } else if (how == DRALCET_TEST_STEP_TO) {
        // A target replaces the one before it, and frames stamped up to and including it become
        // due.
        clock.targetSet = true;
        clock.target = value;
    } else {
        clock.all = true;
    }
    players.front()->group().Changed();
    return DRALCET_OK;
}

namespace dralcet {
// Tries the handle as a single play first, then as a multi handle. The list may come back empty
// with a true result, which is why the callers check for that before they use front().
bool PlayersOf(DRALCET_HANDLE handle, std::vector<std::shared_ptr<Play>>* players) {
    players->clear();
    if (std::shared_ptr<Play> p = FindPlay(handle)) {
        players->push_back(p);
        return true;
    }
    return MultiPlayers(handle, players);
}
}  // namespace dralcet

DRALCET_API int DralcetTest_WaitQueued(DRALCET_HANDLE play, uint32_t maxBytes, uint32_t timeoutMs) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    // Waits for the queued bytes to fall to maxBytes, and does not ask whether a frame is still
    // being decoded.
    return p->WaitIdle(maxBytes, timeoutMs, false) ? DRALCET_OK : DRALCET_E_STATE;
}

DRALCET_API int DralcetTest_GetLastPicture(DRALCET_HANDLE play, uint8_t* bgr, int size, int* width, int* height) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    AVFrame* picture = p->LastPicture();
    if (!picture) return DRALCET_E_STATE;
    std::vector<uint8_t> pixels;
    bool ok = ConvertPicture(picture, true, pixels);
    // The size is reported before the buffer is checked, so a caller can pass a null bgr to learn
    // the dimensions, even though that call returns DRALCET_E_PARAM.
    if (width) *width = picture->width;
    if (height) *height = picture->height;
    av_frame_free(&picture);
    if (!ok) return DRALCET_E_STATE;
    if (!bgr || size < 0 || size_t(size) < pixels.size()) return DRALCET_E_PARAM;
    memcpy(bgr, pixels.data(), pixels.size());
    return DRALCET_OK;
}
