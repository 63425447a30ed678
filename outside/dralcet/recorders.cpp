// The multi-channel player, record writer and audio objects. The player and
// the audio objects record what they are told; the writer writes a real file.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"

namespace dralcet {
namespace {

// Stands for all channels of the stream. MPBInputFrameData and MPBGetPlayRecordStatus refuse it.
const int kAllChannels = -1;

// Base of the objects here. m guards what changes after the object is registered; inputs counts
// the pieces of data taken. The With helpers hold m while they run the function passed to them, so
// that function must not lock it again: the mutex is not recursive.
struct Counted : Object {
    explicit Counted(Kind k) : Object(k) {}
    std::mutex m;
    int64_t inputs = 0;
};

// ---- Multi-channel player --------------------------------------------------
struct ChannelState {
    // Frames input on this channel, heads included. Starts again with each opened stream, unlike
    // inputs of the player.
    int64_t frames = 0;
    // Stamp of the latest frame that was not a head, 0 before the first. It is the last one input,
    // not the greatest.
    uint64_t lastStamp = 0;
    // paused, rate, iframe and backIFrame hold the host's value unchecked; sound and recording are
    // 0 or 1.
    int paused = 0, rate = 0, iframe = 0, backIFrame = 0, sound = 0, recording = 0;
    uint16_t volume = 0;
};

// channelCount is the limit fixed when the handle is opened; channels holds the ids of the stream,
// which are free numbers: a player opened for 4 may get the ids 3 and 17. state is keyed by id,
// not by position, and gets an entry when a call first touches a channel.
struct MultiPlay : Counted {
    MultiPlay() : Counted(Kind::MultiPlay) {}
    int channelCount = 0;
    bool streamOpen = false;
    std::vector<uint32_t> channels;
    std::map<int, ChannelState> state;
    HWND window = nullptr;

    // fn(state) for one channel of the stream, or for all with -1.
    template <class F>
    int ForChannels(int channel, F&& fn) {
        if (channel == kAllChannels) {
            // A channel without an entry gets a zeroed one here. Before the first stream the list
            // is empty, so -1 runs fn for nothing and still gives DRALCET_OK.
            for (uint32_t c : channels) fn(state[int(c)]);
            return DRALCET_OK;
        }
        // The list decides what is a channel, and the check comes before state[channel] so that a
        // wrong number adds no entry. Another negative number turns into a large id: -2 is looked
        // up as 4294967294.
        if (std::find(channels.begin(), channels.end(), uint32_t(channel)) == channels.end())
            return DRALCET_E_PARAM;
        fn(state[channel]);
        return DRALCET_OK;
    }
};

std::shared_ptr<MultiPlay> FindMulti(DRALCET_HANDLE h) { return FindAs<MultiPlay>(h, Kind::MultiPlay); }

template <class F>
int WithMulti(DRALCET_HANDLE h, F&& fn) {
    // Held for the whole call, so the object outlives fn even if another thread closes the handle
    // meanwhile. Declared before the lock, it is released after it.
    std::shared_ptr<MultiPlay> p = FindMulti(h);
    if (!p) return DRALCET_E_HANDLE;
    std::lock_guard<std::mutex> lock(p->m);
    return fn(*p);
}

template <class F>
int WithMultiChannel(DRALCET_HANDLE h, int channel, F&& fn) {
    // The result only tells whether handle and channel were found; fn hands values out through its
    // captures. With -1 it runs once per listed channel, all under one hold of the lock.
    return WithMulti(h, [&](MultiPlay& p) { return p.ForChannels(channel, fn); });
}

// ---- Record writer -----------------------------------------------------------
// File layout: the stream head as set (length-prefixed), then per frame a
// 16-byte record {u32 frame type, u32 length, u64 stamp} and the data.
struct Writer : Counted {
    Writer() : Counted(Kind::Writer) {}
    // Closes the file of a writer that goes away without CloseWriter or Shutdown.
    ~Writer() override {
        if (file) fclose(file);
    }
    void Shutdown() override {
        // WithWriter holds m through its writes, so this waits for a frame being written instead
        // of closing the file under it.
        std::lock_guard<std::mutex> lock(m);
        if (file) fclose(file);
        file = nullptr;
    }
    // Owned by the writer. Null once closed, which makes WithWriter answer DRALCET_E_STATE and
    // keeps the destructor from closing twice.
    FILE* file = nullptr;
    // Least and greatest non-zero stamp written; they mean something only once haveStamp is set.
    uint64_t firstStamp = 0, lastStamp = 0;
    bool haveStamp = false;
};

void PutLe(uint8_t* p, uint64_t v, int bytes) {
    // Shifting gives the low byte first on any host: 104 in 2 bytes becomes 0x68, 0x00. Bits
    // beyond the given bytes are cut off.
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

int OpenWriterAt(const std::string& path, DRALCET_HANDLE* out) {
    if (!out) return DRALCET_E_PARAM;
    *out = nullptr;
    // The checks come before fopen because mode "wb" empties a file that already exists: a refused
    // call must leave it alone. The handle was set to null above, so the caller never keeps a
    // stale one after a failure.
    if (!IsInitialized()) return DRALCET_E_STATE;
    if (path.empty()) return DRALCET_E_PARAM;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return DRALCET_E_FILE;
    auto writer = std::make_shared<Writer>();
    // From here the writer owns the file, and no return path below has to close it.
    writer->file = f;
    *out = Register(writer);
    return DRALCET_OK;
}

template <class F>
int WithWriter(DRALCET_HANDLE h, F&& fn) {
    auto w = FindAs<Writer>(h, Kind::Writer);
    if (!w) return DRALCET_E_HANDLE;
    std::lock_guard<std::mutex> lock(w->m);
    // A caller may have found the writer just before it was shut down; under the lock the null
    // file shows that.
    if (!w->file) return DRALCET_E_STATE;
    return fn(*w);
}

// ---- Audio player, capture, encoder, echo canceller --------------------------
struct AudioPlayer : Counted {
    AudioPlayer() : Counted(Kind::AudioPlayer) {}
    int sound = 0, delay = 0;
    uint16_t volume = 0;
    // Copied from AudioGain when the player is opened; SetAudioPlayerGain then changes this player
    // alone.
    double gain = 1.0;
    std::vector<uint8_t> head;
};

// Whether opening a capture finds a device; set by tests. It is looked at only while opening, so
// captures already open go on.
bool g_captureDevice = true;
std::mutex g_captureDeviceMutex;

// Delivers fed blocks to the capture callback on the capture's own thread.
struct Capture : Counted {
    Capture() : Counted(Kind::Capture) {}
    void Start(const std::shared_ptr<Capture>& self) {
        // The thread holds its own reference, so the capture lives until Loop returns. Loop
        // returns only after stop is set: dropping the other references without Shutdown would
        // leave both the thread and the object behind.
        thread = std::thread([self] { self->Loop(); });
    }
    void Shutdown() override {
        {
            std::lock_guard<std::mutex> lock(m);
            // Set under m. Otherwise it could fall between the check and the sleep in Loop's wait,
            // and the wake-up would be lost.
            stop = true;
        }
        wake.notify_all();
        if (!thread.joinable()) return;
        // The callback may close its own capture, and a thread cannot join itself. It is detached
        // then, and its reference keeps the object until Loop sees stop. From another thread, join
        // means no callback runs after Shutdown has returned.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    void Loop() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            wake.wait(lock, [&] { return stop || !blocks.empty(); });
            // Stop goes before waiting blocks: those not yet delivered are dropped.
            if (stop) return;
            // Taken out of the queue under the lock, so the callback's data stays put while new
            // blocks are fed.
            std::vector<uint8_t> block = std::move(blocks.front());
            blocks.pop_front();
            // The callback runs without the lock, since it may feed or close this capture and both
            // take m. fn and user can be read here because they are set before the thread starts
            // and not changed later.
            lock.unlock();
            fn(block.data(), int(block.size()), user);
            lock.lock();
        }
    }
    DRALCET_FUNAudioCaptureCB fn = nullptr;
    void* user = nullptr;
    int sampleRate = 8000;
    bool stop = false;
    std::deque<std::vector<uint8_t>> blocks;
    std::condition_variable wake;
    std::thread thread;
};

struct Encoder : Counted {
    Encoder() : Counted(Kind::Encoder) {}
    int codec = 0;
};

struct Echo : Counted {
    Echo() : Counted(Kind::Echo) {}
};

template <class T, class F>
int With(DRALCET_HANDLE h, Kind kind, F&& fn) {
    // T has to be the type registered under kind. As in WithMulti, the reference is declared
    // before the lock so that it goes last.
    auto o = FindAs<T>(h, kind);
    if (!o) return DRALCET_E_HANDLE;
    std::lock_guard<std::mutex> lock(o->m);
    return fn(*o);
}

int Close(DRALCET_HANDLE h, Kind kind) {
    // Unregistered first, then shut down. Shutdown is called without m: the writer and the capture
    // take it themselves, and the capture also waits for a thread that needs it. Memory is freed
    // when the last call still using the object lets go.
    std::shared_ptr<Object> o = Unregister(h, kind);
    if (!o) return DRALCET_E_HANDLE;
    o->Shutdown();
    return DRALCET_OK;
}

// G.711 A-law of one 16-bit sample.
uint8_t LinearToALaw(int16_t pcm) {
    // Example: 1000 shifts to 125. 125 >> 5 is 3, two bits long, so the exponent is 2, and (125 >>
    // 2) & 15 gives mantissa 15. 0x80 | 0x20 | 0x0F is 0xAF, which the last XOR turns into 0xFA.
    int v = pcm;
    int sign = v >= 0 ? 0x80 : 0;
    // One less than the absolute value, so -1 has magnitude 0 and -32768 gives 32767, the same top
    // as for positive samples.
    if (!sign) v = -v - 1;
    v >>= 3;  // 13-bit magnitude
    if (v > 0xFFF) v = 0xFFF;
    int exponent = 0;
    // Counts the bits above the lowest five: 0 for magnitudes under 32, 7 at most. Exponents 0 and
    // 1 have the same step size, which is why both shift the mantissa by 1.
    for (int t = v >> 5; t; t >>= 1) ++exponent;
    int mantissa = exponent ? (v >> exponent) & 0x0F : (v >> 1) & 0x0F;
    return uint8_t((sign | (exponent << 4) | mantissa) ^ 0x55);
}

}  // namespace
}  // namespace dralcet

using namespace dralcet;

// ---- Multi-channel player ------------------------------------------------------
DRALCET_API int DRALCET_MPBOpenPlayHandle(int channelCount, DRALCET_HANDLE* player) {
    int rc = DRALCET_OK;
    DRALCET_HANDLE h = nullptr;
    if (!player || channelCount < 1 || channelCount > 16)
        rc = DRALCET_E_PARAM;
    else if (!IsInitialized())
        rc = DRALCET_E_STATE;
    else {
        auto p = std::make_shared<MultiPlay>();
        p->channelCount = channelCount;
        h = Register(p);
    }
    // h is still null after a failure, so the caller's handle is written in both cases.
    if (player) *player = h;
    return Log("MPBOpenPlayHandle").I(channelCount).H(h).Done(rc);
}

DRALCET_API int DRALCET_MPBOpenStream(DRALCET_HANDLE player, const uint32_t* channels, int channelCount,
                                      uint32_t bufferSize, int mode) {
    Log log("MPBOpenStream");
    log.H(player).I(channelCount);
    // Logged ahead of the checks, so a refused call shows its ids too. A null list logs none, and
    // 16 is the most channels a player can be opened for.
    for (int i = 0; channels && i < channelCount && i < 16; ++i) log.U(channels[i]);
    log.U(bufferSize).I(mode);
    int rc = WithMulti(player, [&](MultiPlay& p) {
        if (!channels || channelCount < 1 || channelCount > p.channelCount) return DRALCET_E_PARAM;
        // Reached only when the arguments hold, so a refused call leaves the current stream as it
        // was. Clearing the state also drops pause, rate and the other settings: each stream
        // starts from zeros.
        p.channels.assign(channels, channels + channelCount);
        p.state.clear();
        p.streamOpen = true;
        return DRALCET_OK;
    });
    return log.Done(rc);
}

DRALCET_API int DRALCET_MPBCloseStream(DRALCET_HANDLE player) {
    int rc = WithMulti(player, [&](MultiPlay& p) {
        // Only frame input looks at this flag. The channel list and state stay, so stamps can
        // still be read and settings changed until the next stream is opened.
        p.streamOpen = false;
        return DRALCET_OK;
    });
    return Log("MPBCloseStream").H(player).Done(rc);
}

DRALCET_API int DRALCET_MPBClosePlayHandle(DRALCET_HANDLE player) {
    return Log("MPBClosePlayHandle").H(player).Done(Close(player, Kind::MultiPlay));
}

DRALCET_API int DRALCET_MPBSetPlayWnd(DRALCET_HANDLE player, HWND window) {
    int rc = WithMulti(player, [&](MultiPlay& p) {
        p.window = window;
        return DRALCET_OK;
    });
    return Log("MPBSetPlayWnd").H(player).H(window).Done(rc);
}

DRALCET_API int DRALCET_MPBSetUsrDataBack(DRALCET_HANDLE player, void* user, DRALCET_FUNUsrDataExCB fn) {
    int rc = WithMulti(player, [&](MultiPlay&) { return DRALCET_OK; });
    return Log("MPBSetUsrDataBack").H(player).H(user).H(reinterpret_cast<const void*>(fn)).Done(rc);
}

DRALCET_API int DRALCET_MPBInputFrameData(DRALCET_HANDLE player, int channel, const void* data, int length,
                                          int decoderType, uint32_t stampLow, uint32_t stampHigh) {
    // These checks run before the handle is looked up, so a bad argument is reported even for a
    // wrong handle. Refusing negative channels also rules out -1: a frame belongs to one channel.
    if (!data || length <= 0 || channel < 0) return DRALCET_E_PARAM;
    if (decoderType < DRALCET_DEC_HEAD || decoderType > DRALCET_DEC_USERDATA) return DRALCET_E_TYPE;
    return WithMulti(player, [&](MultiPlay& p) {
        if (!p.streamOpen) return DRALCET_E_STATE;
        int rc = p.ForChannels(channel, [&](ChannelState& s) {
            ++s.frames;
            // A head counts as a frame but does not move the play stamp. The high half is widened
            // before the shift, as shifting a 32-bit value by 32 is undefined: high 1 and low 5
            // give 4294967301.
            if (decoderType != DRALCET_DEC_HEAD) s.lastStamp = uint64_t(stampHigh) << 32 | stampLow;
        });
        // Counted only when the channel was found, so refused frames do not show in the test
        // count.
        if (rc == DRALCET_OK) ++p.inputs;
        return rc;
    });
}

DRALCET_API int DRALCET_MPBSeekIFramStamp(DRALCET_HANDLE player, int channel, uint64_t stamp) {
    int rc = WithMultiChannel(player, channel, [&](ChannelState&) {});
    return Log("MPBSeekIFramStamp").H(player).I(channel).U(stamp).Done(rc);
}

DRALCET_API int DRALCET_MPBGetPlayStamp(DRALCET_HANDLE player, int channel, uint64_t* stamp) {
    uint64_t value = 0;
    // With -1 this ends as the greatest last stamp of all channels; with one channel it is just
    // that channel's. After an error the caller gets 0.
    int rc = stamp ? WithMultiChannel(player, channel, [&](ChannelState& s) { value = std::max(value, s.lastStamp); })
                   : DRALCET_E_PARAM;
    if (stamp) *stamp = value;
    return Log("MPBGetPlayStamp").H(player).I(channel).U(value).Done(rc);
}

DRALCET_API int DRALCET_MPBGetVideoFrameNum(DRALCET_HANDLE player, int channel, int64_t* count) {
    // Frames are taken as shown at once: nothing stays queued.
    int rc = count ? WithMultiChannel(player, channel, [&](ChannelState&) {}) : DRALCET_E_PARAM;
    if (count) *count = 0;
    // Answers 1 for success and 0 for failure, not a DRALCET error code as most calls here do.
    return Log("MPBGetVideoFrameNum").H(player).I(channel).I(0).Done(rc == DRALCET_OK ? 1 : 0);
}

DRALCET_API int DRALCET_MPBGetVideoFrameMaxSecond(DRALCET_HANDLE player, uint32_t* seconds) {
    int rc = seconds ? WithMulti(player, [&](MultiPlay&) { return DRALCET_OK; }) : DRALCET_E_PARAM;
    if (seconds) *seconds = 0;
    return Log("MPBGetVideoFrameMaxSecond").H(player).U(0).Done(rc);
}

// Builds an exported call that stores value in FIELD of one channel, or of all with -1. The value
// goes in without a range check, and TEXT is the name in the log.
#define DRALCET_MPB_CHANNEL_CALL(NAME, TEXT, FIELD)                                            \
    DRALCET_API int NAME(DRALCET_HANDLE player, int channel, int value) {                     \
        int rc = WithMultiChannel(player, channel, [&](ChannelState& s) { s.FIELD = value; }); \
        return Log(TEXT).H(player).I(channel).I(value).Done(rc);                               \
    }
DRALCET_MPB_CHANNEL_CALL(DRALCET_MPBPause, "MPBPause", paused)
DRALCET_MPB_CHANNEL_CALL(DRALCET_MPBSetPlayRate, "MPBSetPlayRate", rate)
DRALCET_MPB_CHANNEL_CALL(DRALCET_MPBSetPlayIFrame, "MPBSetPlayIFrame", iframe)
DRALCET_MPB_CHANNEL_CALL(DRALCET_MPBSetPlayBackIFrame, "MPBSetPlayBackIFrame", backIFrame)
#undef DRALCET_MPB_CHANNEL_CALL

DRALCET_API int DRALCET_MPBResetStream(DRALCET_HANDLE player, int channel) {
    int rc = WithMultiChannel(player, channel, [&](ChannelState&) {});
    return Log("MPBResetStream").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBPlaySound(DRALCET_HANDLE player, int channel) {
    // Leaves the other channels alone: several can have sound on at once.
    int rc = WithMultiChannel(player, channel, [&](ChannelState& s) { s.sound = 1; });
    return Log("MPBPlaySound").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBStopSound(DRALCET_HANDLE player, int channel) {
    int rc = WithMultiChannel(player, channel, [&](ChannelState& s) { s.sound = 0; });
    return Log("MPBStopSound").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBSetVolume(DRALCET_HANDLE player, int channel, uint16_t volume) {
    int rc = WithMultiChannel(player, channel, [&](ChannelState& s) { s.volume = volume; });
    return Log("MPBSetVolume").H(player).I(channel).U(volume).Done(rc);
}

DRALCET_API int DRALCET_MPBCaptureBMP(DRALCET_HANDLE player, int channel, const char* path) {
    // The multi-channel player decodes nothing yet, so it has no picture.
    int rc = path && *path ? WithMultiChannel(player, channel, [&](ChannelState&) {}) : DRALCET_E_PARAM;
    // A good path and channel therefore end in DRALCET_E_STATE; a bad argument or handle keeps its
    // own error.
    return Log("MPBCaptureBMP").H(player).I(channel).S(path).Done(rc == DRALCET_OK ? DRALCET_E_STATE : rc);
}

DRALCET_API int DRALCET_MPBAdjustedWndRect(DRALCET_HANDLE player) {
    int rc = WithMulti(player, [&](MultiPlay&) { return DRALCET_OK; });
    return Log("MPBAdjustedWndRect").H(player).Done(rc);
}

DRALCET_API int DRALCET_MPBPlayOneFrame(DRALCET_HANDLE player, int channel, int a, int b) {
    int rc = WithMultiChannel(player, channel, [&](ChannelState&) {});
    return Log("MPBPlayOneFrame").H(player).I(channel).I(a).I(b).Done(rc);
}

DRALCET_API int DRALCET_MPBStartPlayRecord(DRALCET_HANDLE player, int channel, const char* path) {
    int rc = path && *path ? WithMultiChannel(player, channel, [&](ChannelState& s) { s.recording = 1; })
                           : DRALCET_E_PARAM;
    return Log("MPBStartPlayRecord").H(player).I(channel).S(path).Done(rc);
}

DRALCET_API int DRALCET_MPBStopPlayRecord(DRALCET_HANDLE player, int channel) {
    int rc = WithMultiChannel(player, channel, [&](ChannelState& s) { s.recording = 0; });
    return Log("MPBStopPlayRecord").H(player).I(channel).Done(rc);
}

DRALCET_API int DRALCET_MPBGetPlayRecordStatus(DRALCET_HANDLE player, int channel) {
    bool recording = false;
    // One answer cannot speak for several channels, so -1 is refused here.
    int rc = channel == kAllChannels ? DRALCET_E_PARAM
                                     : WithMultiChannel(player, channel,
                                                        [&](ChannelState& s) { recording = s.recording != 0; });
    // 0 means recording. 1 means not recording, but also an unknown handle or channel, so the two
    // cannot be told apart from the result.
    return Log("MPBGetPlayRecordStatus").H(player).I(channel).Done(rc == DRALCET_OK && recording ? 0 : 1);
}

// ---- Record writer ---------------------------------------------------------------
DRALCET_API int DRALCET_OpenWriter(const char* path, DRALCET_HANDLE* writer) {
    int rc = OpenWriterAt(NarrowPathToFs(path), writer);
    return Log("OpenWriter").S(path).H(writer ? *writer : nullptr).Done(rc);
}

DRALCET_API int DRALCET_OpenWriterW(const WCHAR* path, DRALCET_HANDLE* writer) {
    std::string fsPath = WidePathToFs(path);
    int rc = OpenWriterAt(fsPath, writer);
    // The converted string is never null, so the original pointer is tested to let a null path
    // show as such in the log.
    return Log("OpenWriterW").S(path ? fsPath.c_str() : nullptr).H(writer ? *writer : nullptr).Done(rc);
}

DRALCET_API int DRALCET_SetFileBeginTime(DRALCET_HANDLE writer, int flag, int year, int month, int day, int hour,
                                         int minute, int second) {
    int rc = WithWriter(writer, [&](Writer&) { return DRALCET_OK; });
    return Log("SetFileBeginTime").H(writer).I(flag).I(year).I(month).I(day).I(hour).I(minute).I(second).Done(rc);
}

DRALCET_API int DRALCET_SetFileHead(DRALCET_HANDLE writer, const void* head, int length) {
    // The head goes in wherever the file stands, so the layout holds only if the host calls this
    // once and before the first frame. Nothing here checks that order.
    int rc = !head || length <= 0 ? DRALCET_E_PARAM : WithWriter(writer, [&](Writer& w) {
        uint8_t len[4];
        PutLe(len, uint32_t(length), 4);
        bool ok = fwrite(len, 1, 4, w.file) == 4 && fwrite(head, 1, size_t(length), w.file) == size_t(length);
        return ok ? DRALCET_OK : DRALCET_E_FILE;
    });
    return Log("SetFileHead").H(writer).I(length).Done(rc);
}

DRALCET_API int DRALCET_WriteFrame(DRALCET_HANDLE writer, const void* data, int length, uint32_t frameType,
                                   uint32_t stampLow, uint32_t stampHigh, int* spanMs) {
    if (!data || length <= 0) return DRALCET_E_PARAM;
    return WithWriter(writer, [&](Writer& w) {
        const uint64_t stamp = uint64_t(stampHigh) << 32 | stampLow;
        // Type at offset 0, length at 4, stamp at 8. Filled byte by byte, so neither padding nor
        // the host's byte order gets into the file.
        uint8_t rec[16];
        PutLe(rec, frameType, 4);
        PutLe(rec + 4, uint32_t(length), 4);
        PutLe(rec + 8, stamp, 8);
        if (fwrite(rec, 1, sizeof rec, w.file) != sizeof rec ||
            fwrite(data, 1, size_t(length), w.file) != size_t(length))
            return DRALCET_E_FILE;
        ++w.inputs;
        // A frame without a stamp is written but does not touch the span; otherwise a single 0
        // would stretch it back to the start of time. Least and greatest are kept because stamps
        // may come out of order.
        if (stamp) {
            if (!w.haveStamp || stamp < w.firstStamp) w.firstStamp = stamp;
            w.lastStamp = std::max(w.lastStamp, stamp);
            w.haveStamp = true;
        }
        // The span so far, this frame included: first stamp 5000000 and last 5040000 give 40. It
        // is 0 while no frame had a stamp.
        if (spanMs) *spanMs = w.haveStamp ? int((w.lastStamp - w.firstStamp) / 1000) : 0;
        return DRALCET_OK;
    });
}

DRALCET_API int DRALCET_CloseWriter(DRALCET_HANDLE writer) {
    std::shared_ptr<Object> o = Unregister(writer, Kind::Writer);
    int rc = DRALCET_E_HANDLE;
    if (o) {
        auto w = std::static_pointer_cast<Writer>(o);
        std::lock_guard<std::mutex> lock(w->m);
        // fclose writes out what is still buffered, so a full disk may show up only here; that is
        // why its result is returned, which Shutdown could not do. It fails too if the file was
        // already closed.
        rc = w->file && fclose(w->file) == 0 ? DRALCET_OK : DRALCET_E_FILE;
        // The pointer is invalid after fclose even when that failed. Null keeps the destructor,
        // and a call that found the writer earlier, from using it.
        w->file = nullptr;
    }
    return Log("CloseWriter").H(writer).Done(rc);
}

// ---- Audio player ------------------------------------------------------------------
DRALCET_API int DRALCET_OpenAudioPlayer(DRALCET_HANDLE* player) {
    int rc = !player ? DRALCET_E_PARAM : !IsInitialized() ? DRALCET_E_STATE : DRALCET_OK;
    DRALCET_HANDLE h = nullptr;
    if (rc == DRALCET_OK) {
        auto p = std::make_shared<AudioPlayer>();
        p->gain = AudioGain();
        h = Register(p);
    }
    if (player) *player = h;
    return Log("OpenAudioPlayer").H(h).Done(rc);
}

DRALCET_API int DRALCET_CloseAudioPlayer(DRALCET_HANDLE player) {
    return Log("CloseAudioPlayer").H(player).Done(Close(player, Kind::AudioPlayer));
}

DRALCET_API int DRALCET_ResetAudioPlayer(DRALCET_HANDLE player) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [](AudioPlayer&) { return DRALCET_OK; });
    return Log("ResetAudioPlayer").H(player).Done(rc);
}

DRALCET_API int DRALCET_SetAudioDelay(DRALCET_HANDLE player, int delay) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.delay = delay;
        return DRALCET_OK;
    });
    return Log("SetAudioDelay").H(player).I(delay).Done(rc);
}

DRALCET_API int DRALCET_PlayAudioSound(DRALCET_HANDLE player, int on) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.sound = on;
        return DRALCET_OK;
    });
    return Log("PlayAudioSound").H(player).I(on).Done(rc);
}

DRALCET_API int DRALCET_SetAudioVolume(DRALCET_HANDLE player, uint16_t volume) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.volume = volume;
        return DRALCET_OK;
    });
    return Log("SetAudioVolume").H(player).U(volume).Done(rc);
}

DRALCET_API int DRALCET_SetAudioPlayerGain(DRALCET_HANDLE player, double gain) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.gain = gain;
        return DRALCET_OK;
    });
    return Log("SetAudioPlayerGain").H(player).D(gain).Done(rc);
}

DRALCET_API int DRALCET_InputAudioHead(DRALCET_HANDLE player, const void* head, int length) {
    int rc = !head || length <= 0 ? DRALCET_E_PARAM : With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        const uint8_t* b = static_cast<const uint8_t*>(head);
        // Copied, so the host's buffer is needed only during the call. A later head replaces this
        // one.
        p.head.assign(b, b + length);
        return DRALCET_OK;
    });
    return Log("InputAudioHead").H(player).I(length).Done(rc);
}

DRALCET_API int DRALCET_InputAudioData(DRALCET_HANDLE player, const void* data, int length, uint32_t stampLow,
                                       uint32_t stampHigh) {
    (void)stampLow;
    (void)stampHigh;
    if (!data || length <= 0) return DRALCET_E_PARAM;
    return With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        ++p.inputs;
        return DRALCET_OK;
    });
}

// ---- Audio capture ----------------------------------------------------------------
namespace {
int OpenCapture(DRALCET_HANDLE library, int sampleRate, void* user, DRALCET_FUNAudioCaptureCB fn,
                DRALCET_HANDLE* capture) {
    if (!capture) return DRALCET_E_PARAM;
    *capture = nullptr;
    if (!fn || sampleRate <= 0) return DRALCET_E_PARAM;
    if (!IsLibraryHandle(library)) return DRALCET_E_HANDLE;
    {
        std::lock_guard<std::mutex> lock(g_captureDeviceMutex);
        if (!g_captureDevice) return DRALCET_E_STATE;
    }
    // Filled in before the thread starts, as Loop reads fn and user without the lock.
    auto c = std::make_shared<Capture>();
    c->fn = fn;
    c->user = user;
    c->sampleRate = sampleRate;
    DRALCET_HANDLE h = Register(c);
    try {
        c->Start(c);
    } catch (const std::system_error&) {
        // Without a thread nothing would ever be delivered, so the registration is taken back. The
        // caller's handle is still null at this point.
        Unregister(h, Kind::Capture);
        return DRALCET_E_NOMEM;
    }
    *capture = h;
    return DRALCET_OK;
}
}  // namespace

DRALCET_API int DRALCET_OpenAudioCapture(DRALCET_HANDLE library, void* user, DRALCET_FUNAudioCaptureCB fn,
                                         DRALCET_HANDLE* capture) {
    int rc = OpenCapture(library, 8000, user, fn, capture);
    return Log("OpenAudioCapture").H(library).H(user).H(reinterpret_cast<const void*>(fn))
        .H(capture ? *capture : nullptr).Done(rc);
}

DRALCET_API int DRALCET_OpenAudioCaptureEx(DRALCET_HANDLE library, int sampleRate, void* user,
                                           DRALCET_FUNAudioCaptureCB fn, DRALCET_HANDLE* capture) {
    int rc = OpenCapture(library, sampleRate, user, fn, capture);
    return Log("OpenAudioCaptureEx").H(library).I(sampleRate).H(user).H(reinterpret_cast<const void*>(fn))
        .H(capture ? *capture : nullptr).Done(rc);
}

DRALCET_API int DRALCET_CloseAudioCapture(DRALCET_HANDLE capture) {
    return Log("CloseAudioCapture").H(capture).Done(Close(capture, Kind::Capture));
}

// ---- Audio encoder ------------------------------------------------------------------
DRALCET_API int DRALCET_OpenAudioEncoder(DRALCET_HANDLE library, int codecType, DRALCET_HANDLE* encoder) {
    // Checked in this order, a null result pointer wins over a wrong library handle.
    int rc = !encoder ? DRALCET_E_PARAM : !IsLibraryHandle(library) ? DRALCET_E_HANDLE : DRALCET_OK;
    DRALCET_HANDLE h = nullptr;
    if (rc == DRALCET_OK) {
        auto e = std::make_shared<Encoder>();
        e->codec = codecType;
        h = Register(e);
    }
    if (encoder) *encoder = h;
    return Log("OpenAudioEncoder").H(library).I(codecType).H(h).Done(rc);
}

DRALCET_API int DRALCET_AudioEncoderHead(DRALCET_HANDLE encoder, void* buffer, int size, int* length) {
    // The audio head devices send: magic, codec, and the constant 104.
    const int kHeadSize = 512;
    int rc = !buffer || !length ? DRALCET_E_PARAM : With<Encoder>(encoder, Kind::Encoder, [&](Encoder& e) {
        // The buffer has to hold the whole head. A smaller one is refused before anything is
        // written, and length is left unset.
        if (size < kHeadSize) return DRALCET_E_PARAM;
        uint8_t* b = static_cast<uint8_t*>(buffer);
        memset(b, 0, kHeadSize);
        PutLe(b, 0x60000001u, 4);
        // Only the low 16 bits of the codec fit. The head starts 01 00 00 60, then two bytes of
        // codec, then 68 00; the other 504 bytes are zero.
        PutLe(b + 4, uint16_t(e.codec), 2);
        PutLe(b + 6, 104, 2);
        *length = kHeadSize;
        return DRALCET_OK;
    });
    return Log("AudioEncoderHead").H(encoder).I(size).Done(rc);
}

DRALCET_API int DRALCET_AudioEncoderFrame(DRALCET_HANDLE encoder, const void* pcm, int pcmLength, void* buffer,
                                          int size, int* length) {
    if (!pcm || pcmLength <= 0 || !buffer || !length) return DRALCET_E_PARAM;
    return With<Encoder>(encoder, Kind::Encoder, [&](Encoder& e) {
        // A G.711 frame behind the 4-byte device audio header {0, 1, half
        // the payload length, 0}; every codec is coded so for now.
        const int samples = pcmLength / 2;
        // 0x1FE is 510 samples, whose half, 255, is the most the one length byte in the header can
        // hold. An odd last byte of input is ignored, so a single byte counts as no samples and is
        // refused.
        if (samples == 0 || samples > 0x1FE || size < 4 + samples) return DRALCET_E_PARAM;
        const uint8_t* in = static_cast<const uint8_t*>(pcm);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        out[0] = 0x00;
        out[1] = 0x01;
        // 320 bytes of input are 160 samples: this byte becomes 80 and the frame is 164 bytes
        // long.
        out[2] = uint8_t(samples / 2);
        out[3] = 0x00;
        // Samples are put together from bytes, low byte first, so the input needs no alignment.
        for (int i = 0; i < samples; ++i) out[4 + i] = LinearToALaw(int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8)));
        *length = 4 + samples;
        ++e.inputs;
        return DRALCET_OK;
    });
}

DRALCET_API int DRALCET_CloseAudioEncoder(DRALCET_HANDLE encoder) {
    return Log("CloseAudioEncoder").H(encoder).Done(Close(encoder, Kind::Encoder));
}

// ---- Echo cancellation --------------------------------------------------------------
DRALCET_API int DRALCET_OpenEchoCancellation(DRALCET_HANDLE library, DRALCET_HANDLE player, DRALCET_HANDLE capture,
                                             DRALCET_HANDLE* echo) {
    int rc = DRALCET_OK;
    if (!echo)
        rc = DRALCET_E_PARAM;
    else if (!IsLibraryHandle(library) || !Find(player, Kind::AudioPlayer) || !Find(capture, Kind::Capture))
        rc = DRALCET_E_HANDLE;
    DRALCET_HANDLE h = nullptr;
    // Player and capture only have to exist at this moment. The new object keeps no reference to
    // them, so either can be closed first.
    if (rc == DRALCET_OK) h = Register(std::make_shared<Echo>());
    if (echo) *echo = h;
    return Log("OpenEchoCancellation").H(library).H(player).H(capture).H(h).Done(rc);
}

DRALCET_API int DRALCET_CloseEchoCancellation(DRALCET_HANDLE echo) {
    return Log("CloseEchoCancellation").H(echo).Done(Close(echo, Kind::Echo));
}

// ---- Test access ----------------------------------------------------------------------
DRALCET_API void DralcetTest_SetCaptureDevice(int present) {
    std::lock_guard<std::mutex> lock(g_captureDeviceMutex);
    g_captureDevice = present != 0;
}

DRALCET_API int DralcetTest_FeedCapture(DRALCET_HANDLE capture, const void* pcm, int length) {
    if (!pcm || length <= 0) return DRALCET_E_PARAM;
    auto c = FindAs<Capture>(capture, Kind::Capture);
    if (!c) return DRALCET_E_HANDLE;
    {
        std::lock_guard<std::mutex> lock(c->m);
        const uint8_t* b = static_cast<const uint8_t*>(pcm);
        // Copied under the lock, so the caller may reuse its buffer at once; the callback runs
        // later on the capture's thread.
        c->blocks.emplace_back(b, b + length);
        ++c->inputs;
    }
    // One wake-up is enough, as Loop is the only waiter. It comes after the lock is released, so
    // the woken thread need not wait for it.
    c->wake.notify_one();
    return DRALCET_OK;
}

DRALCET_API int64_t DralcetTest_GetInputCount(DRALCET_HANDLE handle) {
    // A lookup needs the kind, so each kind is tried in turn. All six derive from Counted, and a
    // new kind in this list has to as well.
    for (Kind k : {Kind::MultiPlay, Kind::Writer, Kind::AudioPlayer, Kind::Capture, Kind::Encoder, Kind::Echo}) {
        auto o = FindAs<Counted>(handle, k);
        if (!o) continue;
        std::lock_guard<std::mutex> lock(o->m);
        return o->inputs;
    }
    DralcetTestPlayInfo info;
    // A play handle is none of those kinds, so its queued frames are the count. -1 means the
    // handle is neither, which keeps it apart from an object that got no input.
    if (DralcetTest_GetPlayInfo(handle, &info) == DRALCET_OK) return info.framesQueued;
    return -1;
}
