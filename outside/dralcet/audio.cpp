// The audio objects: player (decodes into a sink, no sound device), capture
// (test-fed blocks and a paced source), encoder and echo canceller.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/g711.h"
#include "outside/dralcet/player.h"

namespace dralcet {
namespace {

// Backs a handle API for sound that touches no sound card: players decode G.711 into a bounded
// queue that tests read back, captures push PCM to a callback from their own thread, and encoders
// turn PCM into framed G.711. Each open call registers a shared object and returns its handle;
// later calls look the handle up and mostly work under that object's mutex. Close takes the handle
// out of the registry first and then stops the object. Process-wide capture settings are copied
// when a capture opens, so they must be set beforehand.
const int kMaxAudioFrame = 1 << 20;
// How much decoded sound a player keeps before its oldest blocks are dropped; at 8000 Hz this is
// 240000 samples.
const int kSinkSeconds = 30;
const int kBlockMs = 20;

// Writes the low bytes of v, least significant first, whatever the host's byte order: 104 in two
// bytes becomes 68 00 in hex. The caller makes sure that p has room.
void PutLe(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Common base of the four audio kinds. The mutex guards an object's changing state, and With holds
// it around each operation. DralcetTest_GetInputCount reads inputs through this base without
// knowing the concrete kind.
struct Counted : Object {
    explicit Counted(Kind k) : Object(k) {}
    std::mutex m;
    int64_t inputs = 0;
};

// ---- Audio player -------------------------------------------------------------
struct AudioPlayer : Counted {
    // Until a head arrives, data is decoded as A-law at 8000 Hz, so a player works without one.
    AudioPlayer() : Counted(Kind::AudioPlayer) {
        info.alaw = 1;
        info.sampleRate = 8000;
    }
    struct Block {
        std::vector<int16_t> pcm;
        uint64_t stamp;
    };
    // Settings and counters that DralcetTest_GetAudioInfo copies out whole. Its sinkSamples must
    // equal the samples held in sink, so whatever changes the queue has to adjust both.
    DralcetTestAudioInfo info{};
    G711 law = G711::ALaw;
    std::deque<Block> sink;

    // Queues one decoded block, then drops from the front until the total fits. At 8000 Hz, 239900
    // queued samples plus a block of 160 make 240060, so the oldest block goes. The newest block
    // stays even when it alone exceeds the limit.
    void Push(std::vector<int16_t>&& pcm, uint64_t stamp) {
        info.sinkSamples += int64_t(pcm.size());
        sink.push_back(Block{std::move(pcm), stamp});
        const int64_t limit = int64_t(info.sampleRate) * kSinkSeconds;
        while (info.sinkSamples > limit && sink.size() > 1) {
            info.sinkSamples -= int64_t(sink.front().pcm.size());
            sink.pop_front();
        }
    }
    void Clear() {
        sink.clear();
        info.sinkSamples = 0;
    }
};

// ---- Audio capture --------------------------------------------------------------
struct CaptureSource {
    int kind = DRALCET_TEST_SOURCE_NONE;
    int frequency = 0;
    std::vector<int16_t> wav;
    int wavRate = 0;
};

// Shared by the whole process and guarded by m. A change reaches only captures opened afterwards,
// because each keeps its own copy of source.
struct CaptureSettings {
    std::mutex m;
    bool device = true;
    CaptureSource source;
};

// Never destroyed: captures may be opened from other libraries' destructors.
CaptureSettings& Settings() {
    static CaptureSettings* s = new CaptureSettings;
    return *s;
}

// Fed blocks, and the paced source's blocks every 20 ms, delivered to the
// callback on the capture's own thread.
struct Capture : Counted {
    Capture() : Counted(Kind::Capture) {}
    // The thread holds a shared_ptr to the capture, so the object lives until Loop returns even
    // after its handle is gone. Callback, user value, rate and source must be set before this
    // call, since the thread starts using them at once.
    void Start(const std::shared_ptr<Capture>& self) {
        thread = std::thread([self] { self->Loop(); });
    }
    void Shutdown() override {
        {
            // Setting stop under the mutex keeps the loop from missing it between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        wake.notify_all();
        if (!thread.joinable()) return;
        // A callback may close its own capture, and a thread can't join itself, so it is detached
        // and Loop ends once the callback returns. From another thread the join means that no
        // callback runs after the close has returned.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    // Fills one 20 ms block of 16-bit little-endian mono samples; 8000 Hz gives 160 samples, or
    // 320 bytes. The position carries on from block to block, so tone and file continue without a
    // jump at the seams.
    void NextSourceBlock(std::vector<uint8_t>& out) {
        const int samples = sampleRate * kBlockMs / 1000;
        out.resize(size_t(samples) * 2);
        for (int i = 0; i < samples; ++i, ++position) {
            int16_t v = 0;
            if (source.kind == DRALCET_TEST_SOURCE_TONE) {
                const double t = double(position) / double(sampleRate);
                // The peak of 8191 is about a quarter of the 16-bit full scale.
                v = int16_t(std::lround(8191.0 * std::sin(2 * M_PI * source.frequency * t)));
            } else if (!source.wav.empty()) {
                // Takes the file sample at or before the wanted time, without interpolation, and
                // the modulo below repeats the file. With a 16000 Hz file and an 8000 Hz capture,
                // position 5 reads sample 10.
                const uint64_t at = position * uint64_t(source.wavRate) / uint64_t(sampleRate);
                v = source.wav[size_t(at % source.wav.size())];
            }
            out[size_t(i) * 2] = uint8_t(uint16_t(v));
            out[size_t(i) * 2 + 1] = uint8_t(uint16_t(v) >> 8);
        }
    }
    // Delivers one block per pass. Fed blocks go first, in the size they were fed; a source block
    // is made only when none is queued and its time has come. Without a source the thread sleeps
    // until it is fed or stopped.
    void Loop() {
        using Clock = std::chrono::steady_clock;
        const bool paced = source.kind != DRALCET_TEST_SOURCE_NONE;
        Clock::time_point next = Clock::now() + std::chrono::milliseconds(kBlockMs);
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            auto ready = [&] { return stop || !blocks.empty(); };
            if (paced)
                wake.wait_until(lock, next, ready);
            else
                wake.wait(lock, ready);
            // Tested before the queue, so blocks still waiting at a close are discarded.
            if (stop) return;
            std::vector<uint8_t> block;
            if (!blocks.empty()) {
                block = std::move(blocks.front());
                blocks.pop_front();
            } else if (paced && Clock::now() >= next) {
                NextSourceBlock(block);
                // Counting from the planned time, not from now, keeps the time spent in callbacks
                // from adding up as drift.
                next += std::chrono::milliseconds(kBlockMs);
                // After a long stall the source skips ahead rather than burst.
                if (Clock::now() > next + std::chrono::milliseconds(10 * kBlockMs))
                    next = Clock::now() + std::chrono::milliseconds(kBlockMs);
                ++delivered;
            } else {
                continue;
            }
            // The mutex is free during the callback, which can therefore feed or close this
            // capture without a deadlock.
            lock.unlock();
            fn(block.data(), int(block.size()), user);
            lock.lock();
        }
    }
    DRALCET_FUNAudioCaptureCB fn = nullptr;
    void* user = nullptr;
    int sampleRate = 8000;
    CaptureSource source;
    uint64_t position = 0;
    int64_t delivered = 0;
    bool stop = false;
    std::deque<std::vector<uint8_t>> blocks;
    std::condition_variable wake;
    std::thread thread;
};

// ---- Encoder, echo canceller ------------------------------------------------------
struct Encoder : Counted {
    Encoder() : Counted(Kind::Encoder) {}
    int codec = 0;
    G711 law = G711::ALaw;
    int rate = 8000;
};

struct Echo : Counted {
    Echo() : Counted(Kind::Echo) {}
};

// Looks up the handle and runs fn on the object under its mutex, passing fn's result on. The
// shared_ptr keeps the object alive if another thread closes the handle meanwhile. The mutex isn't
// recursive, so fn must not call With on the same handle.
template <class T, class F>
int With(DRALCET_HANDLE h, Kind kind, F&& fn) {
    auto o = FindAs<T>(h, kind);
    if (!o) return DRALCET_E_HANDLE;
    std::lock_guard<std::mutex> lock(o->m);
    return fn(*o);
}

// Unregistering comes first, so new calls can't find the object while it shuts down, and a second
// close gets DRALCET_E_HANDLE instead of stopping it twice.
int Close(DRALCET_HANDLE h, Kind kind) {
    std::shared_ptr<Object> o = Unregister(h, kind);
    if (!o) return DRALCET_E_HANDLE;
    o->Shutdown();
    return DRALCET_OK;
}

// The first channel of a 16-bit PCM WAV file; false for anything else.
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& rate) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || memcmp(d.data(), "RIFF", 4) != 0 || memcmp(d.data() + 8, "WAVE", 4) != 0) return false;
    int channels = 0, bits = 0, format = 0;
    rate = 0;
    // Chunks follow the 12-byte RIFF header, each led by a 4-byte name and a 4-byte size.
    size_t at = 12;
    while (at + 8 <= d.size()) {
        const uint32_t size = ReadU32(d.data() + at + 4);
        const uint8_t* body = d.data() + at + 8;
        const size_t avail = d.size() - at - 8;
        if (memcmp(d.data() + at, "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
            format = body[0] | body[1] << 8;
            channels = body[2] | body[3] << 8;
            rate = int(ReadU32(body + 4));
            bits = body[14] | body[15] << 8;
        } else if (memcmp(d.data() + at, "data", 4) == 0) {
            // Format 1 is plain PCM. A data chunk ahead of the fmt chunk finds format still 0 and
            // is refused as well.
            if (format != 1 || bits != 16 || channels < 1 || rate < 1000 || rate > 192000) return false;
            // A stated size beyond the end of the file is cut to the bytes present, so a truncated
            // recording still loads.
            const size_t bytes = std::min<size_t>(size, avail);
            const size_t frame = size_t(channels) * 2;
            samples.clear();
            // Steps by whole frames, keeping the first two bytes of each and dropping a partial
            // one at the end. Ten bytes of stereo have whole frames at 0 and 4, so they give two
            // samples.
            for (size_t i = 0; i + frame <= bytes; i += frame)
                samples.push_back(int16_t(uint16_t(body[i] | body[i + 1] << 8)));
            return !samples.empty();
        }
        if (size > avail) return false;
        // RIFF pads chunks of odd size to an even length: a size of 5 advances by 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace
}  // namespace dralcet

using namespace dralcet;

// ---- Audio player ------------------------------------------------------------------
DRALCET_API int DRALCET_OpenAudioPlayer(DRALCET_HANDLE* player) {
    // Unlike a capture or an encoder, a player is opened without a library handle, so the
    // initialized state is tested instead.
    int rc = !player ? DRALCET_E_PARAM : !IsInitialized() ? DRALCET_E_STATE : DRALCET_OK;
    DRALCET_HANDLE h = nullptr;
    if (rc == DRALCET_OK) {
        auto p = std::make_shared<AudioPlayer>();
        p->info.gain = AudioGain();
        h = Register(p);
    }
    // Written on failure too, so the caller then holds null and not a stale value.
    if (player) *player = h;
    return Log("OpenAudioPlayer").H(h).Done(rc);
}

DRALCET_API int DRALCET_CloseAudioPlayer(DRALCET_HANDLE player) {
    return Log("CloseAudioPlayer").H(player).Done(Close(player, Kind::AudioPlayer));
}

DRALCET_API int DRALCET_ResetAudioPlayer(DRALCET_HANDLE player) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [](AudioPlayer& p) {
        // Only the queued sound goes; codec, gain and the totals of frames and samples stay.
        p.Clear();
        ++p.info.resets;
        return DRALCET_OK;
    });
    return Log("ResetAudioPlayer").H(player).Done(rc);
}

// The delay is only recorded for DralcetTest_GetAudioInfo; decoding and queueing don't use it.
// Sound and volume below are handled the same way.
DRALCET_API int DRALCET_SetAudioDelay(DRALCET_HANDLE player, int delay) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.info.delay = delay;
        return DRALCET_OK;
    });
    return Log("SetAudioDelay").H(player).I(delay).Done(rc);
}

DRALCET_API int DRALCET_PlayAudioSound(DRALCET_HANDLE player, int on) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.info.sound = on;
        return DRALCET_OK;
    });
    return Log("PlayAudioSound").H(player).I(on).Done(rc);
}

DRALCET_API int DRALCET_SetAudioVolume(DRALCET_HANDLE player, uint16_t volume) {
    int rc = With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        p.info.volume = volume;
        return DRALCET_OK;
    });
    return Log("SetAudioVolume").H(player).U(volume).Done(rc);
}

DRALCET_API int DRALCET_SetAudioPlayerGain(DRALCET_HANDLE player, double gain) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    int rc = !(gain >= 0 && gain <= 100) ? DRALCET_E_PARAM
                                         : With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
                                               p.info.gain = gain;
                                               return DRALCET_OK;
                                           });
    return Log("SetAudioPlayerGain").H(player).D(gain).Done(rc);
}

// The head names the codec: our encoder's 512-byte head or a stream head.
// Another head is refused and the codec stays as it was.
DRALCET_API int DRALCET_InputAudioHead(DRALCET_HANDLE player, const void* head, int length) {
    int rc = !head || length <= 0 || length > kMaxAudioFrame
                 ? DRALCET_E_PARAM
                 : With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
                       // Stored before the head is examined, so it also tells the length of a
                       // refused head.
                       p.info.headLength = length;
                       uint32_t codec = 0;
                       int rate = 0;
                       if (!ReadAudioHead(static_cast<const uint8_t*>(head), size_t(length), &codec, &rate))
                           return DRALCET_E_TYPE;
                       // Law and rate go into locals first, so that an unsupported codec leaves
                       // the player's settings untouched.
                       G711 law;
                       int codecRate = 8000;
                       if (!G711ForCodec(codec, &law, &codecRate)) return DRALCET_E_UNSUPPORTED;
                       p.info.codec = codec;
                       p.law = law;
                       p.info.alaw = law == G711::ALaw;
                       // A head that gives no rate falls back to the codec's own.
                       p.info.sampleRate = rate ? rate : codecRate;
                       return DRALCET_OK;
                   });
    return Log("InputAudioHead").H(player).I(length).Done(rc);
}

DRALCET_API int DRALCET_InputAudioData(DRALCET_HANDLE player, const void* data, int length, uint32_t stampLow,
                                       uint32_t stampHigh) {
    // Judged here but acted on under the lock, so a bad frame still counts in inputs and refused.
    // With an unknown handle the result is DRALCET_E_HANDLE, even for bad data.
    const bool bad = !data || length <= 0 || length > kMaxAudioFrame;
    return With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        ++p.inputs;
        const uint8_t* d = static_cast<const uint8_t*>(data);
        size_t n = bad ? 0 : size_t(length);
        // The length is tested again after this step, since a frame may hold nothing to decode
        // once its header is gone.
        if (!bad) StripDeviceAudioHeader(d, n);
        if (n == 0) {
            ++p.info.refused;
            return DRALCET_E_PARAM;
        }
        // G.711 codes each sample in one byte, so n bytes decode to n samples.
        std::vector<int16_t> pcm(n);
        const double gain = p.info.gain;
        for (size_t i = 0; i < n; ++i) {
            int16_t v = G711Decode(p.law, d[i]);
            // Clamping comes before the conversion because the product can leave the 16-bit range:
            // 20000 at gain 2.0 is 40000 and becomes 32767.
            if (gain != 1.0) v = int16_t(std::max(-32768.0, std::min(32767.0, std::round(v * gain))));
            pcm[i] = v;
        }
        ++p.info.frames;
        p.info.samples += int64_t(n);
        p.info.lastStampLow = stampLow;
        p.info.lastStampHigh = stampHigh;
        p.Push(std::move(pcm), uint64_t(stampHigh) << 32 | stampLow);
        return DRALCET_OK;
    });
}

// ---- Audio capture ----------------------------------------------------------------
namespace {
int OpenCapture(DRALCET_HANDLE library, int sampleRate, void* user, DRALCET_FUNAudioCaptureCB fn,
                DRALCET_HANDLE* capture) {
    if (!capture) return DRALCET_E_PARAM;
    *capture = nullptr;
    if (!fn || sampleRate < 8000 || sampleRate > 48000) return DRALCET_E_PARAM;
    if (!IsLibraryHandle(library)) return DRALCET_E_HANDLE;
    auto c = std::make_shared<Capture>();
    {
        std::lock_guard<std::mutex> lock(Settings().m);
        if (!Settings().device) return DRALCET_E_STATE;
        c->source = Settings().source;
    }
    c->fn = fn;
    c->user = user;
    c->sampleRate = sampleRate;
    DRALCET_HANDLE h = Register(c);
    try {
        c->Start(c);
    } catch (const std::system_error&) {
        // Without its thread the capture could deliver nothing, so its registration is taken back
        // and the caller's handle stays null.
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
    G711 law = G711::ALaw;
    int rate = 8000;
    // The tests run in order and the first failure decides the code. G711ForCodec comes last and
    // fills law and rate for the new encoder.
    int rc = !encoder                                         ? DRALCET_E_PARAM
             : !IsLibraryHandle(library)                      ? DRALCET_E_HANDLE
             : !G711ForCodec(uint32_t(codecType), &law, &rate) ? DRALCET_E_UNSUPPORTED
                                                               : DRALCET_OK;
    DRALCET_HANDLE h = nullptr;
    if (rc == DRALCET_OK) {
        auto e = std::make_shared<Encoder>();
        e->codec = codecType;
        e->law = law;
        e->rate = rate;
        h = Register(e);
    }
    if (encoder) *encoder = h;
    return Log("OpenAudioEncoder").H(library).I(codecType).H(h).Done(rc);
}

// The 512-byte audio head: magic, the G.711 codec the frames are coded in,
// the constant 104 and the rate.
DRALCET_API int DRALCET_AudioEncoderHead(DRALCET_HANDLE encoder, void* buffer, int size, int* length) {
    int rc = !buffer || !length ? DRALCET_E_PARAM : With<Encoder>(encoder, Kind::Encoder, [&](Encoder& e) {
        // Checked before the first write, so a buffer that is too small is left as it was.
        if (size < kAudioHeadSize) return DRALCET_E_PARAM;
        uint8_t* b = static_cast<uint8_t*>(buffer);
        memset(b, 0, kAudioHeadSize);
        PutLe(b, kAudioHeadMagic, 4);
        PutLe(b + 4, e.law == G711::ALaw ? DRALCET_ACODEC_G711A : DRALCET_ACODEC_G711U, 2);
        PutLe(b + 6, 104, 2);
        PutLe(b + 8, uint32_t(e.rate), 4);
        *length = kAudioHeadSize;
        return DRALCET_OK;
    });
    return Log("AudioEncoderHead").H(encoder).I(size).Done(rc);
}

// A G.711 frame behind the 4-byte device audio header {00 01, half the
// payload length}; nothing is written when it does not fit.
DRALCET_API int DRALCET_AudioEncoderFrame(DRALCET_HANDLE encoder, const void* pcm, int pcmLength, void* buffer,
                                          int size, int* length) {
    if (!pcm || pcmLength <= 0 || !buffer || !length || size < 0) return DRALCET_E_PARAM;
    return With<Encoder>(encoder, Kind::Encoder, [&](Encoder& e) {
        // Two PCM bytes make one sample, and an odd last byte is ignored. 320 bytes give 160
        // samples, a stored half of 80 and 164 bytes of output.
        const int samples = pcmLength / 2;
        // 131071 samples is the most whose half, 65535, fits the 16-bit length field. Subtracting
        // from size can't overflow, as negative sizes were refused above.
        if (samples == 0 || samples > 0x1FFFF || size - 4 < samples) return DRALCET_E_PARAM;
        const uint8_t* in = static_cast<const uint8_t*>(pcm);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        out[0] = 0x00;
        out[1] = 0x01;
        PutLe(out + 2, uint32_t(samples / 2), 2);
        for (int i = 0; i < samples; ++i)
            out[4 + i] = G711Encode(e.law, int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8)));
        *length = 4 + samples;
        ++e.inputs;
        return DRALCET_OK;
    });
}

DRALCET_API int DRALCET_CloseAudioEncoder(DRALCET_HANDLE encoder) {
    return Log("CloseAudioEncoder").H(encoder).Done(Close(encoder, Kind::Encoder));
}

// ---- Echo cancellation: a handle over a player and a capture; no processing. ----
DRALCET_API int DRALCET_OpenEchoCancellation(DRALCET_HANDLE library, DRALCET_HANDLE player, DRALCET_HANDLE capture,
                                             DRALCET_HANDLE* echo) {
    int rc = DRALCET_OK;
    if (!echo)
        rc = DRALCET_E_PARAM;
    else if (!IsLibraryHandle(library) || !Find(player, Kind::AudioPlayer) || !Find(capture, Kind::Capture))
        rc = DRALCET_E_HANDLE;
    DRALCET_HANDLE h = nullptr;
    // The echo object keeps no reference to the player or capture, so closing either doesn't
    // depend on it.
    if (rc == DRALCET_OK) h = Register(std::make_shared<Echo>());
    if (echo) *echo = h;
    return Log("OpenEchoCancellation").H(library).H(player).H(capture).H(h).Done(rc);
}

DRALCET_API int DRALCET_CloseEchoCancellation(DRALCET_HANDLE echo) {
    return Log("CloseEchoCancellation").H(echo).Done(Close(echo, Kind::Echo));
}

// ---- Test access ----------------------------------------------------------------------
DRALCET_API void DralcetTest_SetCaptureDevice(int present) {
    std::lock_guard<std::mutex> lock(Settings().m);
    Settings().device = present != 0;
}

DRALCET_API int DralcetTest_SetCaptureSource(int source, int frequency, const char* wavPath) {
    CaptureSource s;
    s.kind = source;
    if (source == DRALCET_TEST_SOURCE_TONE) {
        if (frequency <= 0 || frequency > 24000) return DRALCET_E_PARAM;
        s.frequency = frequency;
    } else if (source == DRALCET_TEST_SOURCE_WAV) {
        // The file is read before the settings lock is taken, so no opening capture waits for the
        // disk. On failure the former source stays in force.
        if (!wavPath || !ReadWav(NarrowPathToFs(wavPath), s.wav, s.wavRate)) return DRALCET_E_FILE;
    } else if (source != DRALCET_TEST_SOURCE_NONE) {
        return DRALCET_E_PARAM;
    }
    std::lock_guard<std::mutex> lock(Settings().m);
    Settings().source = std::move(s);
    return DRALCET_OK;
}

DRALCET_API int DralcetTest_GetCaptureRate(DRALCET_HANDLE capture) {
    auto c = FindAs<Capture>(capture, Kind::Capture);
    // Needs no lock, because the rate is set before the capture is registered and doesn't change
    // afterwards.
    return c ? c->sampleRate : -1;
}

DRALCET_API int DralcetTest_FeedCapture(DRALCET_HANDLE capture, const void* pcm, int length) {
    if (!pcm || length <= 0 || length > kMaxAudioFrame) return DRALCET_E_PARAM;
    auto c = FindAs<Capture>(capture, Kind::Capture);
    if (!c) return DRALCET_E_HANDLE;
    {
        std::lock_guard<std::mutex> lock(c->m);
        const uint8_t* b = static_cast<const uint8_t*>(pcm);
        // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
        c->blocks.emplace_back(b, b + length);
        ++c->inputs;
    }
    c->wake.notify_one();
    return DRALCET_OK;
}

DRALCET_API int DralcetTest_GetAudioInfo(DRALCET_HANDLE player, DralcetTestAudioInfo* info) {
    if (!info) return DRALCET_E_PARAM;
    return With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        *info = p.info;
        return DRALCET_OK;
    });
}

DRALCET_API int DralcetTest_ReadAudioBlock(DRALCET_HANDLE player, void* pcm, int size, int* length,
                                           uint64_t* stamp) {
    return With<AudioPlayer>(player, Kind::AudioPlayer, [&](AudioPlayer& p) {
        if (p.sink.empty()) return DRALCET_E_STATE;
        const AudioPlayer::Block& b = p.sink.front();
        const size_t bytes = b.pcm.size() * 2;
        // A buffer that is too small leaves the block queued, so the caller can retry with a
        // larger one.
        if (!pcm || size < 0 || size_t(size) < bytes) return DRALCET_E_PARAM;
        memcpy(pcm, b.pcm.data(), bytes);
        if (length) *length = int(bytes);
        if (stamp) *stamp = b.stamp;
        p.info.sinkSamples -= int64_t(b.pcm.size());
        p.sink.pop_front();
        return DRALCET_OK;
    });
}

DRALCET_API int64_t DralcetTest_GetInputCount(DRALCET_HANDLE handle) {
    // The count depends on the kind: a player includes refused frames, a capture counts fed blocks
    // but not its source's, an encoder counts successful frames, and an echo handle stays at 0.
    for (Kind k : {Kind::AudioPlayer, Kind::Capture, Kind::Encoder, Kind::Echo}) {
        auto o = FindAs<Counted>(handle, k);
        if (!o) continue;
        std::lock_guard<std::mutex> lock(o->m);
        return o->inputs;
    }
    if (auto w = Find(handle, Kind::Writer)) {
        DralcetTestWriterInfo info{};
        DralcetTest_GetWriterInfo(handle, &info);
        return info.frames;
    }
    std::vector<std::shared_ptr<Play>> players;
    // A handle that is none of the kinds above may still lead to players, whose queued frames are
    // summed; otherwise the result is -1.
    if (!PlayersOf(handle, &players)) return -1;
    int64_t n = 0;
    for (auto& p : players) {
        auto lock = p->Locked();
        n += p->info().framesQueued;
    }
    return n;
}
