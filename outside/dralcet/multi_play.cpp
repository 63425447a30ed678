// The multi-channel player: one player a channel of its stream, all under
// one clock (one group). The channel argument of the calls is a channel
// number of the stream's list, or -1 for all of them.
#include <algorithm>
#include <map>
#include <system_error>

extern "C" {
#include <libavutil/frame.h>
}

#include "outside/dralcet/capture.h"
#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/player.h"

namespace dralcet {
namespace {

const int kAllChannels = -1;
const int kMaxChannels = 16;

// The object behind a multi-channel handle. The players are not in the handle table themselves;
// they are reached through this object's channel map and share its group, and so its clock. The
// window and the user data callback are kept here as well, so that a stream opened later starts
// with them.
struct MultiPlay : Object {
    MultiPlay() : Object(Kind::MultiPlay) {}
    // Empties the map under m but stops the players with m released, because a stopping player
    // waits for callbacks, and those may call functions that take m.
    void Shutdown() override {
        std::vector<std::shared_ptr<Play>> players;
        {
            std::lock_guard<std::mutex> lock(m);
            for (auto& entry : channels) players.push_back(entry.second);
            channels.clear();
        }
        for (auto& p : players) p->Shutdown();
    }
    // Guards the channel table; the players' state is under group->m.
    std::mutex m;
    // The limit given when the handle was opened; a stream may use fewer channels, not more.
    int channelCount = 0;
    std::shared_ptr<PlayGroup> group = std::make_shared<PlayGroup>();
    std::map<int, std::shared_ptr<Play>> channels;
    HWND window = nullptr;
    void* usrUser = nullptr;
    DRALCET_FUNUsrDataExCB usrFn = nullptr;

    // The players of channel (or all with -1); false for a channel not in
    // the stream.
    bool Select(int channel, std::vector<std::shared_ptr<Play>>* out) {
        std::lock_guard<std::mutex> lock(m);
        out->clear();
        // Naming all channels succeeds even when no stream is open and then yields an empty list,
        // so callers must not take front() after -1. A single channel yields exactly one player.
        // The copied pointers keep the players alive if the stream is closed meanwhile.
        if (channel == kAllChannels) {
            for (auto& entry : channels) out->push_back(entry.second);
            return true;
        }
        auto it = channels.find(channel);
        if (it == channels.end()) return false;
        out->push_back(it->second);
        return true;
    }
};

std::shared_ptr<MultiPlay> FindMulti(DRALCET_HANDLE h) { return FindAs<MultiPlay>(h, Kind::MultiPlay); }

// fn(group, players) for the channel's players under the group lock.
template <class F>
int WithChannels(DRALCET_HANDLE h, int channel, F&& fn) {
    std::shared_ptr<MultiPlay> mp = FindMulti(h);
    if (!mp) return DRALCET_E_HANDLE;
    std::vector<std::shared_ptr<Play>> players;
    // Select has released m by the time the group lock is taken, so the two are not held together
    // here. The group mutex is not recursive: fn must not lock it again, and the player methods fn
    // calls run with it already held. With -1 and no open stream, fn sees no players and the
    // result is still DRALCET_OK.
    if (!mp->Select(channel, &players)) return DRALCET_E_PARAM;
    std::lock_guard<std::mutex> lock(mp->group->m);
    fn(*mp->group, players);
    return DRALCET_OK;
}

// fn(play) for each of them.
template <class F>
int ForChannels(DRALCET_HANDLE h, int channel, F&& fn) {
    return WithChannels(h, channel, [&](PlayGroup&, std::vector<std::shared_ptr<Play>>& players) {
        for (auto& p : players) fn(*p);
    });
}

// The clock calls: fn(clock, players), then every player looks again.
template <class F>
int WithClock(DRALCET_HANDLE h, int channel, F&& fn) {
    return WithChannels(h, channel, [&](PlayGroup& group, std::vector<std::shared_ptr<Play>>& players) {
        fn(group.clock, players);
        group.Changed();
    });
}

// Expects players already taken out of the channel map, and a caller that does not hold the map's
// lock while they stop.
void CloseAll(std::vector<std::shared_ptr<Play>>& players) {
    for (auto& p : players) p->Shutdown();
    players.clear();
}

}  // namespace

// Tells a multi-channel handle from other kinds: false means the handle is not one, while true
// with an empty list means it has no open stream.
bool MultiPlayers(DRALCET_HANDLE handle, std::vector<std::shared_ptr<Play>>* players) {
    std::shared_ptr<MultiPlay> mp = FindMulti(handle);
    return mp && mp->Select(kAllChannels, players);
}

}  // namespace dralcet

using namespace dralcet;

// Creates only the empty container; players and their threads come with MPBOpenStream. The output
// handle is written on failure too, as null.
DRALCET_API int DRALCET_MPBOpenPlayHandle(int channelCount, DRALCET_HANDLE* player) {
    int rc = DRALCET_OK;
    DRALCET_HANDLE h = nullptr;
    if (!player || channelCount < 1 || channelCount > kMaxChannels)
        rc = DRALCET_E_PARAM;
    else if (!IsInitialized())
        rc = DRALCET_E_STATE;
    else {
        auto p = std::make_shared<MultiPlay>();
        p->channelCount = channelCount;
        h = Register(p);
    }
    if (player) *player = h;
    return Log("MPBOpenPlayHandle").I(channelCount).H(h).Done(rc);
}

DRALCET_API int DRALCET_MPBOpenStream(DRALCET_HANDLE player, const uint32_t* channels, int channelCount,
                                      uint32_t bufferSize, int mode) {
    Log log("MPBOpenStream");
    log.H(player).I(channelCount);
    // Runs before any argument is checked, so that refused calls are logged with their channels as
    // well; the limit of 16 bounds the line when channelCount is out of range.
    for (int i = 0; channels && i < channelCount && i < kMaxChannels; ++i) log.U(channels[i]);
    log.U(bufferSize).I(mode);
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    if (!mp) return log.Done(DRALCET_E_HANDLE);
    std::vector<std::shared_ptr<Play>> old, added;
    int rc = DRALCET_OK;
    {
        std::lock_guard<std::mutex> lock(mp->m);
        // The arguments are checked before the old channels are touched, so a refused call leaves
        // a running stream as it was.
        if (!channels || channelCount < 1 || channelCount > mp->channelCount) return log.Done(DRALCET_E_PARAM);
        // Numbers above 0x7FFFFFFF are refused because the cast to int would turn them negative,
        // and 0xFFFFFFFF into -1, which means all channels. Repeats are refused because the map
        // holds one player a number: in {3, 5, 3} the 3 is counted twice and the call fails.
        for (int i = 0; i < channelCount; ++i)
            if (channels[i] > 0x7FFFFFFFu || std::count(channels, channels + channelCount, channels[i]) > 1)
                return log.Done(DRALCET_E_PARAM);
        for (auto& entry : mp->channels) old.push_back(entry.second);
        mp->channels.clear();
        for (int i = 0; i < channelCount && rc == DRALCET_OK; ++i) {
            auto p = std::make_shared<Play>(mp->group, int(channels[i]));
            // The player carries the multi-channel handle, as it has none of its own.
            p->handle = player;
            p->OpenStream(nullptr, 0, bufferSize, mode);
            {
                auto plock = p->Locked();
                p->info().window = mp->window;
            }
            {
                std::lock_guard<std::mutex> cb(p->cbMutex);
                p->usrExFn = mp->usrFn;
                p->usrExUser = mp->usrUser;
            }
            try {
                // Started last, so the player's thread finds the stream mode, window and callback
                // already in place. A thread that cannot be created throws std::system_error,
                // which must not escape through the library's C-style interface.
                p->Start(p);
            } catch (const std::system_error&) {
                rc = DRALCET_E_NOMEM;
                break;
            }
            mp->channels.emplace(int(channels[i]), p);
        }
        // All or nothing: if one channel fails to start, those already started are taken out
        // again. The old stream is gone by then too, so after DRALCET_E_NOMEM the handle has no
        // open stream.
        if (rc != DRALCET_OK) {
            for (auto& entry : mp->channels) added.push_back(entry.second);
            mp->channels.clear();
        }
    }
    // Outside the table lock: a stop waits for the channel's callbacks.
    CloseAll(old);
    CloseAll(added);
    {
        std::lock_guard<std::mutex> lock(mp->group->m);
        // The group outlives the stream, so without this the new channels would inherit the clock
        // base of the previous one.
        mp->group->clock.based = false;
    }
    return log.Done(rc);
}

// The handle stays open and keeps its window and callback for the next MPBOpenStream. Closing when
// no stream is open also succeeds.
DRALCET_API int DRALCET_MPBCloseStream(DRALCET_HANDLE player) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> old;
    if (mp) {
        std::lock_guard<std::mutex> lock(mp->m);
        for (auto& entry : mp->channels) old.push_back(entry.second);
        mp->channels.clear();
    }
    CloseAll(old);
    return Log("MPBCloseStream").H(player).Done(mp ? DRALCET_OK : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_MPBClosePlayHandle(DRALCET_HANDLE player) {
    // Unregistering first means no new call can find the player while it shuts down; a second
    // close gets null and reports DRALCET_E_HANDLE.
    std::shared_ptr<Object> o = Unregister(player, Kind::MultiPlay);
    if (o) o->Shutdown();
    return Log("MPBClosePlayHandle").H(player).Done(o ? DRALCET_OK : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_MPBSetPlayWnd(DRALCET_HANDLE player, HWND window) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    if (mp) {
        std::lock_guard<std::mutex> lock(mp->m);
        // Remembered for streams opened later; the players of the current stream are told
        // separately below.
        mp->window = window;
    }
    int rc = mp ? ForChannels(player, kAllChannels, [&](Play& p) { p.info().window = window; }) : DRALCET_E_HANDLE;
    return Log("MPBSetPlayWnd").H(player).H(window).Done(rc);
}

DRALCET_API int DRALCET_MPBSetUsrDataBack(DRALCET_HANDLE player, void* user, DRALCET_FUNUsrDataExCB fn) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    if (mp) {
        {
            std::lock_guard<std::mutex> lock(mp->m);
            mp->usrUser = user;
            mp->usrFn = fn;
        }
        mp->Select(kAllChannels, &players);
        for (auto& p : players) {
            // Function and user pointer change together under the player's callback lock, so a
            // reader holding that lock cannot see the new function paired with the old pointer.
            std::lock_guard<std::mutex> cb(p->cbMutex);
            p->usrExFn = fn;
            p->usrExUser = user;
        }
    }
    return Log("MPBSetUsrDataBack").H(player).H(user).H(reinterpret_cast<const void*>(fn))
        .Done(mp ? DRALCET_OK : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_MPBInputFrameData(DRALCET_HANDLE player, int channel, const void* data, int length,
                                          int decoderType, uint32_t stampLow, uint32_t stampHigh) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    if (!mp) return DRALCET_E_HANDLE;
    // A frame belongs to one channel, so -1 is refused here, before Select would accept it. The
    // call is left out of the log because it comes once a frame.
    if (channel == kAllChannels) return DRALCET_E_PARAM;
    std::vector<std::shared_ptr<Play>> players;
    if (!mp->Select(channel, &players)) {
        std::lock_guard<std::mutex> lock(mp->m);
        // Tells a player without a stream (DRALCET_E_STATE) from a channel the open stream does
        // not have (DRALCET_E_PARAM).
        return mp->channels.empty() ? DRALCET_E_STATE : DRALCET_E_PARAM;
    }
    return players.front()->Input(static_cast<const uint8_t*>(data), length, decoderType, stampLow, stampHigh);
}

DRALCET_API int DRALCET_MPBSeekIFramStamp(DRALCET_HANDLE player, int channel, uint64_t stamp) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    int rc = !mp ? DRALCET_E_HANDLE : !mp->Select(channel, &players) ? DRALCET_E_PARAM : DRALCET_OK;
    if (rc == DRALCET_OK) {
        // The result is 1 when there is no player to seek or when a channel's Seek fails; the
        // remaining channels are still tried. Seek is called without the group lock and is told
        // whether all channels move together.
        if (players.empty()) rc = 1;
        for (auto& p : players)
            if (p->Seek(stamp, channel == kAllChannels) != 0) rc = 1;
    }
    return Log("MPBSeekIFramStamp").H(player).I(channel).U(stamp).Done(rc);
}

DRALCET_API int DRALCET_MPBGetPlayStamp(DRALCET_HANDLE player, int channel, uint64_t* stamp) {
    uint64_t value = 0;
    // The furthest channel counts: with channels at 4000 and 5200 the answer is 5200. On an error
    // the output is set to 0.
    int rc = stamp ? ForChannels(player, channel, [&](Play& p) { value = std::max(value, p.PlayStamp()); })
                   : DRALCET_E_PARAM;
    if (stamp) *stamp = value;
    return Log("MPBGetPlayStamp").H(player).I(channel).U(value).Done(rc);
}

DRALCET_API int DRALCET_MPBGetVideoFrameNum(DRALCET_HANDLE player, int channel, int64_t* count) {
    int64_t value = 0;
    // Adds up the named channels, so queues of 12 and 7 frames give 19. Unlike its neighbours,
    // this call returns 1 for success and 0 for any failure.
    int rc = count ? ForChannels(player, channel, [&](Play& p) { value += p.QueuedVideo(); }) : DRALCET_E_PARAM;
    if (count) *count = value;
    return Log("MPBGetVideoFrameNum").H(player).I(channel).I(value).Done(rc == DRALCET_OK ? 1 : 0);
}

DRALCET_API int DRALCET_MPBGetVideoFrameMaxSecond(DRALCET_HANDLE player, uint32_t* seconds) {
    uint64_t span = 0;
    int rc = seconds ? ForChannels(player, kAllChannels, [&](Play& p) { span = std::max(span, p.QueuedVideoSpan()); })
                     : DRALCET_E_PARAM;
    // The longest queue counts, in whole seconds rounded down: spans of 1500000 and 3700000 give
    // 3. The cap keeps a huge span from wrapping in 32 bits.
    const uint32_t value = uint32_t(std::min<uint64_t>(span / 1000000, 0xFFFFFFFFu));
    if (seconds) *seconds = value;
    return Log("MPBGetVideoFrameMaxSecond").H(player).U(value).Done(rc);
}

DRALCET_API int DRALCET_MPBResetStream(DRALCET_HANDLE player, int channel) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    int rc = !mp ? DRALCET_E_HANDLE : !mp->Select(channel, &players) ? DRALCET_E_PARAM : DRALCET_OK;
    for (auto& p : players) p->Reset();
    // The base is dropped only when all channels are reset; after the reset of one, the others
    // still play by the shared clock.
    if (rc == DRALCET_OK && channel == kAllChannels) {
        std::lock_guard<std::mutex> lock(mp->group->m);
        mp->group->clock.based = false;
    }
    return Log("MPBResetStream").H(player).I(channel).Done(rc);
}

// Pause and rate act on the one clock when all channels are named; a single
// channel pauses alone, while a rate always sets the shared clock.
DRALCET_API int DRALCET_MPBPause(DRALCET_HANDLE player, int channel, int pause) {
    int rc = WithClock(player, channel, [&](PlayClock& clock, std::vector<std::shared_ptr<Play>>& players) {
        if (channel == kAllChannels) {
            // Must come before paused changes, so that Reanchor still sees the clock in its old
            // state.
            clock.Reanchor(std::chrono::steady_clock::now());
            clock.paused = pause != 0;
            // Pausing or resuming all clears the single pauses: if channel 3 was paused alone, a
            // call with -1 and 0 sets it going again with the rest.
            for (auto& p : players) p->paused = 0;
        } else {
            players.front()->paused = pause;
        }
    });
    return Log("MPBPause").H(player).I(channel).I(pause).Done(rc);
}

DRALCET_API int DRALCET_MPBSetPlayRate(DRALCET_HANDLE player, int channel, int rate) {
    int rc = WithClock(player, channel, [&](PlayClock& clock, std::vector<std::shared_ptr<Play>>& players) {
        // As with the pause, the clock is re-anchored while it still has the old factor. Only the
        // named players note the new rate, although the factor applies to the whole group.
        clock.Reanchor(std::chrono::steady_clock::now());
        clock.factor = RateFactor(rate);
        for (auto& p : players) p->rate = rate;
    });
    return Log("MPBSetPlayRate").H(player).I(channel).I(rate).Done(rc);
}

DRALCET_API int DRALCET_MPBSetPlayIFrame(DRALCET_HANDLE player, int channel, int on) {
    int rc = ForChannels(player, channel, [&](Play& p) { p.SetIFrameOnly(on != 0); });
    return Log("MPBSetPlayIFrame").H(player).I(channel).I(on).Done(rc);
}

DRALCET_API int DRALCET_MPBSetPlayBackIFrame(DRALCET_HANDLE player, int channel, int on) {
    int rc = ForChannels(player, channel, [&](Play& p) { p.SetBackIFrame(on != 0); });
    return Log("MPBSetPlayBackIFrame").H(player).I(channel).I(on).Done(rc);
}

DRALCET_API int DRALCET_MPBPlaySound(DRALCET_HANDLE player, int channel) {
    // Other channels keep their sound setting; switching one on does not silence the rest.
    int rc = ForChannels(player, channel, [&](Play& p) { p.info().soundOn = 1; });
    return Log("MPBPlaySound").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBStopSound(DRALCET_HANDLE player, int channel) {
    int rc = ForChannels(player, channel, [&](Play& p) { p.info().soundOn = 0; });
    return Log("MPBStopSound").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBSetVolume(DRALCET_HANDLE player, int channel, uint16_t volume) {
    int rc = ForChannels(player, channel, [&](Play& p) { p.info().volume = volume; });
    return Log("MPBSetVolume").H(player).I(channel).U(volume).Done(rc);
}

DRALCET_API int DRALCET_MPBCaptureBMP(DRALCET_HANDLE player, int channel, const char* path) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    // The checks run left to right, so players is filled only if the path is usable and one
    // channel is named. One path can hold one picture, hence no -1.
    int rc = !mp ? DRALCET_E_HANDLE
             : !path || !*path || channel == kAllChannels || !mp->Select(channel, &players) ? DRALCET_E_PARAM
                                                                                             : DRALCET_OK;
    if (rc == DRALCET_OK) {
        // The frame belongs to this function and must be freed here. It is null when the channel
        // has no picture yet, and av_frame_free accepts that.
        AVFrame* picture = players.front()->LastPicture();
        rc = picture ? WriteBmp(picture, NarrowPathToFs(path)) : DRALCET_E_STATE;
        av_frame_free(&picture);
    }
    return Log("MPBCaptureBMP").H(player).I(channel).S(path).Done(rc);
}

DRALCET_API int DRALCET_MPBAdjustedWndRect(DRALCET_HANDLE player) {
    int rc = ForChannels(player, kAllChannels, [&](Play& p) { ++p.info().adjustCount; });
    return Log("MPBAdjustedWndRect").H(player).Done(rc);
}

DRALCET_API int DRALCET_MPBPlayOneFrame(DRALCET_HANDLE player, int channel, int a, int b) {
    // Gives each named channel one credit; a and b are logged and have no other effect.
    int rc = ForChannels(player, channel, [&](Play& p) { p.AddCredits(1); });
    return Log("MPBPlayOneFrame").H(player).I(channel).I(a).I(b).Done(rc);
}

// One file a channel: all channels cannot record into one path.
DRALCET_API int DRALCET_MPBStartPlayRecord(DRALCET_HANDLE player, int channel, const char* path) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    int rc = !mp ? DRALCET_E_HANDLE
             : !path || !*path || channel == kAllChannels || !mp->Select(channel, &players) ? DRALCET_E_PARAM
                                                                                             : DRALCET_OK;
    if (rc == DRALCET_OK) rc = players.front()->StartRecord(NarrowPathToFs(path));
    return Log("MPBStartPlayRecord").H(player).I(channel).S(path).Done(rc);
}

DRALCET_API int DRALCET_MPBStopPlayRecord(DRALCET_HANDLE player, int channel) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    int rc = !mp ? DRALCET_E_HANDLE : !mp->Select(channel, &players) ? DRALCET_E_PARAM : DRALCET_OK;
    // Unlike the start, a stop may name all channels, since it needs no path. After a failed
    // lookup the list is empty and nothing is stopped.
    for (auto& p : players) p->StopRecord();
    return Log("MPBStopPlayRecord").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBGetPlayRecordStatus(DRALCET_HANDLE player, int channel) {
    std::shared_ptr<MultiPlay> mp = FindMulti(player);
    std::vector<std::shared_ptr<Play>> players;
    bool recording = mp && channel != kAllChannels && mp->Select(channel, &players) && players.front()->Recording();
    // 0 means recording and 1 means not recording; an unknown handle, an unknown channel and -1
    // also give 1, so the result is not an error code.
    return Log("MPBGetPlayRecordStatus").H(player).I(channel).Done(recording ? 0 : 1);
}

DRALCET_API int DralcetTest_GetChannelInfo(DRALCET_HANDLE player, int channel, DralcetTestPlayInfo* info) {
    if (!info || channel == kAllChannels) return DRALCET_E_PARAM;
    // The whole struct is copied under the group lock, so its counters belong to one moment.
    return ForChannels(player, channel, [&](Play& p) { *info = p.info(); });
}
