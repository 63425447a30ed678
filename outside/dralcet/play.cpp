// Play handles: one stream decoded on the handle's own thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <system_error>
#include <pthread.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "outside/dralcet/capture.h"
#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/video_decoder.h"

namespace dralcet {
namespace {

const uint32_t kDefaultBuffer = 0x200000;
const uint32_t kMaxBuffer = 64u << 20;
const int kJpegQuality = 85;

uint64_t Stamp(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }

uintptr_t ThreadToken() { return uintptr_t(pthread_self()); }

bool IsKeyPicture(const AVFrame* picture) {
#ifdef AV_FRAME_FLAG_KEY
    return (picture->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return picture->key_frame != 0;
#endif
}

int16_t ALawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((a & 0x80) ? t : -t);
}

int16_t MuLawToLinear(uint8_t u) {
    u = uint8_t(~u);
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
}

struct Item {
    int type = DRALCET_DEC_UNKNOWN;
    uint64_t generation = 0;
    AVPacket* packet = nullptr;
};

// What the decode thread must do to its decoder before the next frame.
enum class Pending { None, Flush, Close };

class Play : public Object {
public:
    Play() : Object(Kind::Play) {}
    ~Play() override {
        for (Item& item : queue_) av_packet_free(&item.packet);
        av_frame_free(&last_);
        av_frame_free(&i420_);
    }

    void Start(const std::shared_ptr<Play>& self) {
        thread_ = std::thread([self] { self->Loop(); });
    }

    void Shutdown() override {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        idle_.notify_all();
        if (!thread_.joinable()) return;
        // Closed from one of its own callbacks: the thread ends when the
        // callback returns, and keeps the object alive until then.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

    int OpenStream(const void* head, int headLength, uint32_t bufferSize, int mode) {
        std::lock_guard<std::mutex> lock(m_);
        DropQueueLocked();
        pending_ = Pending::Close;
        ++generation_;
        streamOpen_ = true;
        needKey_ = true;
        errorPending_ = false;
        info_.streamMode = mode;
        bufferSize_ = bufferSize == 0 ? kDefaultBuffer : std::min(bufferSize, kMaxBuffer);
        info_.bufferSize = bufferSize_;
        if (head && headLength > 0) TakeHeadLocked(static_cast<const uint8_t*>(head), size_t(headLength));
        wake_.notify_all();
        return DRALCET_OK;
    }

    int CloseStream() {
        std::lock_guard<std::mutex> lock(m_);
        DropQueueLocked();
        pending_ = Pending::Close;
        ++generation_;
        streamOpen_ = false;
        needKey_ = true;
        errorPending_ = false;
        wake_.notify_all();
        return DRALCET_OK;
    }

    int Reset() {
        std::lock_guard<std::mutex> lock(m_);
        DropQueueLocked();
        if (pending_ == Pending::None) pending_ = Pending::Flush;
        ++generation_;
        needKey_ = true;
        errorPending_ = false;
        ++info_.resetCount;
        wake_.notify_all();
        return DRALCET_OK;
    }

    int Input(const uint8_t* data, int length, int type, uint32_t stampLow, uint32_t stampHigh) {
        std::lock_guard<std::mutex> lock(m_);
        int rc = InputLocked(data, length, type, stampLow, stampHigh);
        if (rc != DRALCET_OK) ++info_.framesRefused;
        return rc;
    }

    // Callback pairs.
    std::mutex cbMutex;
    DRALCET_FUNDisplayCB displayFn = nullptr;
    void* displayUser = nullptr;
    DRALCET_FUNDecCB decFn = nullptr;
    void* decUser = nullptr;
    DRALCET_FUNUsrDataCB usrFn = nullptr;
    void* usrUser = nullptr;
    DRALCET_FUNUsrDataExCB usrExFn = nullptr;
    void* usrExUser = nullptr;

    // Recorded controls and counters, under Locked().
    std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(m_); }
    DralcetTestPlayInfo& info() { return info_; }
    int64_t QueuedVideo() const { return queuedVideo_; }
    int recording = 0;
    int paused = 0;
    int rate = 0;
    int iframeOnly = 0;
    int backIFrame = 0;

    // A new reference to the last picture (null before the first).
    AVFrame* LastPicture() {
        std::lock_guard<std::mutex> lock(picMutex_);
        if (!last_) return nullptr;
        AVFrame* copy = av_frame_alloc();
        if (copy && av_frame_ref(copy, last_) < 0) av_frame_free(&copy);
        return copy;
    }

    bool WaitIdle(uint32_t maxBytes, uint32_t timeoutMs, bool fully) {
        std::unique_lock<std::mutex> lock(m_);
        return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            if (stop_) return true;
            if (fully) return queue_.empty() && !busy_ && pending_ == Pending::None;
            return queuedBytes_ <= maxBytes;
        });
    }

private:
    int InputLocked(const uint8_t* data, int length, int type, uint32_t stampLow, uint32_t stampHigh) {
        if (!data || length <= 0) return DRALCET_E_PARAM;
        if (!streamOpen_) return DRALCET_E_STATE;
        const bool video = type == DRALCET_DEC_VIDEO_I || type == DRALCET_DEC_VIDEO_P;
        switch (type) {
            case DRALCET_DEC_HEAD:
                TakeHeadLocked(data, size_t(length));
                return DRALCET_OK;
            case DRALCET_DEC_VIDEO_I:
                needKey_ = false;
                errorPending_ = false;
                break;
            case DRALCET_DEC_VIDEO_P:
                if (errorPending_) {
                    // An earlier frame failed: what follows it has no sound
                    // reference until the next key frame.
                    errorPending_ = false;
                    needKey_ = true;
                }
                if (needKey_) return DRALCET_E_RESET;
                break;
            case DRALCET_DEC_AUDIO:
            case DRALCET_DEC_USERDATA:
                break;
            default:
                return DRALCET_E_TYPE;
        }
        if (uint64_t(queuedBytes_) + uint64_t(length) > bufferSize_) {
            // Dropping a picture breaks the references of those after it.
            if (video) {
                needKey_ = true;
                return DRALCET_E_RESET;
            }
            return DRALCET_E_NOMEM;
        }
        Item item;
        item.type = type;
        item.generation = generation_;
        item.packet = av_packet_alloc();
        if (!item.packet || av_new_packet(item.packet, length) < 0) {
            av_packet_free(&item.packet);
            if (video) needKey_ = true;
            return video ? DRALCET_E_RESET : DRALCET_E_NOMEM;
        }
        memcpy(item.packet->data, data, size_t(length));
        item.packet->pts = int64_t(Stamp(stampLow, stampHigh));
        if (type == DRALCET_DEC_VIDEO_I) item.packet->flags |= AV_PKT_FLAG_KEY;
        queue_.push_back(item);
        queuedBytes_ += size_t(length);
        if (video) ++queuedVideo_;
        ++info_.framesQueued;
        wake_.notify_one();
        return DRALCET_OK;
    }

    void TakeHeadLocked(const uint8_t* head, size_t length) {
        if (length < DRALCET_HEAD_OFF_ACODEC + 4 || ReadU32(head) != DRALCET_HEAD_MAGIC) return;
        uint32_t v = ReadU32(head + DRALCET_HEAD_OFF_VCODEC);
        hint_ = (v == DRALCET_VCODEC_H265_A || v == DRALCET_VCODEC_H265_B) ? kCodecH265 : kCodecH264;
        audioCodec_ = ReadU32(head + DRALCET_HEAD_OFF_ACODEC);
        audioRate_ = 8000;
        if (length >= DRALCET_HEAD_OFF_AUDIO_RATE + 4) {
            uint32_t rate = ReadU32(head + DRALCET_HEAD_OFF_AUDIO_RATE);
            if (rate >= 8000 && rate <= 48000) audioRate_ = int(rate);
        }
    }

    void DropQueueLocked() {
        for (Item& item : queue_) av_packet_free(&item.packet);
        queue_.clear();
        queuedBytes_ = 0;
        queuedVideo_ = 0;
        idle_.notify_all();
    }

    void Loop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            info_.decodeThread = ThreadToken();
        }
        for (;;) {
            Item item;
            Pending pending = Pending::None;
            VideoCodec hint = kCodecH264;
            {
                std::unique_lock<std::mutex> lock(m_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty() || pending_ != Pending::None; });
                if (stop_) break;
                pending = pending_;
                pending_ = Pending::None;
                if (!queue_.empty()) {
                    item = queue_.front();
                    queue_.pop_front();
                    queuedBytes_ -= size_t(item.packet->size);
                    if (item.type == DRALCET_DEC_VIDEO_I || item.type == DRALCET_DEC_VIDEO_P) --queuedVideo_;
                }
                hint = hint_;
                busy_ = true;
            }
            if (pending == Pending::Close) decoder_.Close();
            if (pending == Pending::Flush) decoder_.Flush();
            if (item.packet) {
                Process(item, hint);
                av_packet_free(&item.packet);
            }
            std::lock_guard<std::mutex> lock(m_);
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_);
        busy_ = false;
        idle_.notify_all();
    }

    bool Stopping() {
        std::lock_guard<std::mutex> lock(m_);
        return stop_;
    }

    void Process(const Item& item, VideoCodec hint) {
        const uint32_t stampLow = uint32_t(uint64_t(item.packet->pts));
        const uint32_t stampHigh = uint32_t(uint64_t(item.packet->pts) >> 32);
        if (item.type == DRALCET_DEC_AUDIO) {
            uint32_t codec;
            int rate;
            {
                std::lock_guard<std::mutex> lock(m_);
                ++info_.audioFrames;
                codec = audioCodec_;
                rate = audioRate_;
            }
            DecodeAudio(item.packet->data, size_t(item.packet->size), codec, rate, stampLow, stampHigh);
            return;
        }
        if (item.type == DRALCET_DEC_USERDATA) {
            {
                std::lock_guard<std::mutex> lock(m_);
                ++info_.userDataFrames;
            }
            CallUserData(item.packet->data, item.packet->size, stampLow, stampHigh);
            return;
        }
        bool ok = true;
        if (item.type == DRALCET_DEC_VIDEO_I) {
            VideoCodec codec = SniffVideoCodec(item.packet->data, size_t(item.packet->size));
            if (codec == kCodecNone) codec = decoder_.codec() != kCodecNone ? decoder_.codec() : hint;
            if (codec != decoder_.codec()) ok = decoder_.Open(codec);
            if (ok) {
                std::lock_guard<std::mutex> lock(m_);
                info_.videoCodec = int32_t(codec);
            }
        }
        if (ok) ok = decoder_.Decode(item.packet, [&](const AVFrame* picture) { OnPicture(picture); });
        if (!ok) {
            std::lock_guard<std::mutex> lock(m_);
            ++info_.decodeErrors;
            if (item.generation == generation_) errorPending_ = true;
        }
    }

    void OnPicture(const AVFrame* picture) {
        if (picture->width <= 0 || picture->height <= 0) return;
        AVFrame* keep = av_frame_alloc();
        if (keep && av_frame_ref(keep, picture) == 0) {
            std::lock_guard<std::mutex> lock(picMutex_);
            std::swap(last_, keep);
        }
        av_frame_free(&keep);
        const uint64_t stamp = uint64_t(picture->pts);
        const uint32_t stampLow = uint32_t(stamp), stampHigh = uint32_t(stamp >> 32);
        HWND window;
        {
            std::lock_guard<std::mutex> lock(m_);
            ++info_.pictures;
            info_.width = picture->width;
            info_.height = picture->height;
            info_.lastStampLow = stampLow;
            info_.lastStampHigh = stampHigh;
            window = info_.window;
            if (stop_) return;
        }
        DRALCET_FUNDecCB dec;
        void* decUser;
        DRALCET_FUNDisplayCB display;
        void* displayUser;
        {
            std::lock_guard<std::mutex> lock(cbMutex);
            dec = decFn;
            decUser = this->decUser;
            display = displayFn;
            displayUser = this->displayUser;
        }
        if (dec) {
            DRALCET_FRAME_INFO frame;
            if (FillFrameInfo(picture, frame)) {
                frame.type = IsKeyPicture(picture) ? DRALCET_DEC_VIDEO_I : DRALCET_DEC_VIDEO_P;
                frame.stampLow = stampLow;
                frame.stampHigh = stampHigh;
                NoteCallback(&DralcetTestPlayInfo::decCalls);
                dec(handle, &frame, decUser);
            }
        }
        if (display && !Stopping()) {
            NoteCallback(&DralcetTestPlayInfo::displayCalls);
            display(handle, window, picture->width, picture->height, stampLow, stampHigh, displayUser);
        }
    }

    // I420 planes of the picture; other layouts are converted first.
    bool FillFrameInfo(const AVFrame* picture, DRALCET_FRAME_INFO& frame) {
        memset(&frame, 0, sizeof frame);
        frame.width = picture->width;
        frame.height = picture->height;
        const AVFrame* src = picture;
        if (picture->format != AV_PIX_FMT_YUV420P && picture->format != AV_PIX_FMT_YUVJ420P) {
            if (!ConvertI420(picture)) return false;
            src = i420_;
        }
        for (int i = 0; i < 3; ++i) {
            frame.plane[i] = src->data[i];
            frame.stride[i] = src->linesize[i];
        }
        return true;
    }

    bool ConvertI420(const AVFrame* picture) {
        if (!i420_) i420_ = av_frame_alloc();
        if (!i420_) return false;
        if (i420_->width != picture->width || i420_->height != picture->height) {
            av_frame_unref(i420_);
            i420_->format = AV_PIX_FMT_YUV420P;
            i420_->width = picture->width;
            i420_->height = picture->height;
            if (av_frame_get_buffer(i420_, 0) < 0) return false;
        }
        SwsContext* sws = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format),
                                         picture->width, picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
        if (!sws) return false;
        sws_scale(sws, picture->data, picture->linesize, 0, picture->height, i420_->data, i420_->linesize);
        sws_freeContext(sws);
        return true;
    }

    // G.711 frames (behind an optional 4-byte device audio header) become
    // 16-bit PCM for the decode callback; other codecs are only counted.
    void DecodeAudio(const uint8_t* data, size_t length, uint32_t codec, int rate, uint32_t stampLow,
                     uint32_t stampHigh) {
        if (codec != DRALCET_ACODEC_G711A && codec != DRALCET_ACODEC_G711U) return;
        if (length >= 4 && data[0] == 0x00 && data[1] == 0x01 && data[3] == 0x00 && size_t(data[2]) * 2 == length - 4) {
            data += 4;
            length -= 4;
        }
        if (length == 0 || Stopping()) return;
        DRALCET_FUNDecCB dec;
        void* user;
        {
            std::lock_guard<std::mutex> lock(cbMutex);
            dec = decFn;
            user = decUser;
        }
        if (!dec) return;
        pcm_.resize(length);
        for (size_t i = 0; i < length; ++i)
            pcm_[i] = codec == DRALCET_ACODEC_G711A ? ALawToLinear(data[i]) : MuLawToLinear(data[i]);
        DRALCET_FRAME_INFO frame;
        memset(&frame, 0, sizeof frame);
        frame.type = DRALCET_DEC_AUDIO;
        frame.plane[0] = reinterpret_cast<const uint8_t*>(pcm_.data());
        frame.length = int32_t(length * 2);
        frame.sampleRate = rate;
        frame.channels = 1;
        frame.stampLow = stampLow;
        frame.stampHigh = stampHigh;
        NoteCallback(&DralcetTestPlayInfo::decCalls);
        dec(handle, &frame, user);
    }

    void CallUserData(const uint8_t* data, int length, uint32_t stampLow, uint32_t stampHigh) {
        if (Stopping()) return;
        DRALCET_FUNUsrDataCB fn;
        void* user;
        DRALCET_FUNUsrDataExCB fnEx;
        void* userEx;
        {
            std::lock_guard<std::mutex> lock(cbMutex);
            fn = usrFn;
            user = usrUser;
            fnEx = usrExFn;
            userEx = usrExUser;
        }
        if (fn) {
            NoteCallback(&DralcetTestPlayInfo::userDataCalls);
            fn(handle, data, length, stampLow, stampHigh, user);
        }
        if (fnEx && !Stopping()) {
            NoteCallback(&DralcetTestPlayInfo::userDataCalls);
            fnEx(handle, 0, data, length, stampLow, stampHigh, userEx);
        }
    }

    void NoteCallback(int64_t DralcetTestPlayInfo::*counter) {
        std::lock_guard<std::mutex> lock(m_);
        ++(info_.*counter);
        info_.callbackThread = ThreadToken();
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    size_t queuedBytes_ = 0;
    int64_t queuedVideo_ = 0;
    uint32_t bufferSize_ = kDefaultBuffer;
    uint64_t generation_ = 0;
    Pending pending_ = Pending::None;
    bool stop_ = false;
    bool busy_ = false;
    bool streamOpen_ = false;
    bool needKey_ = true;
    bool errorPending_ = false;
    VideoCodec hint_ = kCodecH264;
    uint32_t audioCodec_ = 0;
    int audioRate_ = 8000;
    DralcetTestPlayInfo info_{};
    std::thread thread_;

    // Decode thread only.
    VideoDecoder decoder_;
    AVFrame* i420_ = nullptr;
    std::vector<int16_t> pcm_;

    std::mutex picMutex_;
    AVFrame* last_ = nullptr;
};

}  // namespace
}  // namespace dralcet

using namespace dralcet;

namespace {

std::shared_ptr<Play> FindPlay(DRALCET_HANDLE handle) { return FindAs<Play>(handle, Kind::Play); }

// Runs fn(play) under the handle's state lock; E_HANDLE when unknown.
template <class F>
int Record(DRALCET_HANDLE handle, F&& fn) {
    std::shared_ptr<Play> play = FindPlay(handle);
    if (!play) return DRALCET_E_HANDLE;
    auto lock = play->Locked();
    fn(*play, play->info());
    return DRALCET_OK;
}

int Capture(DRALCET_HANDLE handle, const char* path, bool jpeg) {
    std::shared_ptr<Play> play = FindPlay(handle);
    if (!play) return DRALCET_E_HANDLE;
    if (!path || !*path) return DRALCET_E_PARAM;
    AVFrame* picture = play->LastPicture();
    if (!picture) return DRALCET_E_STATE;
    std::string fsPath = NarrowPathToFs(path);
    int rc = jpeg ? WriteJpeg(picture, fsPath, kJpegQuality) : WriteBmp(picture, fsPath);
    av_frame_free(&picture);
    return rc;
}

}  // namespace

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
        try {
            object->Start(object);
        } catch (const std::system_error&) {
            Unregister(handle, Kind::Play);
            handle = nullptr;
            rc = DRALCET_E_NOMEM;
        }
    }
    if (play) *play = handle;
    return Log("OpenPlayHandle").H(reserved).H(handle).Done(rc);
}

DRALCET_API int DRALCET_ClosePlayHandle(DRALCET_HANDLE play) {
    std::shared_ptr<Object> object = Unregister(play, Kind::Play);
    if (object) object->Shutdown();
    return Log("ClosePlayHandle").H(play).Done(object ? DRALCET_OK : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_OpenStream(DRALCET_HANDLE play, const void* head, int headLength, uint32_t bufferSize,
                                   int mode) {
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

DRALCET_SET_CALLBACK(DRALCET_SetDisplayCallBack, "SetDisplayCallBack", DRALCET_FUNDisplayCB, displayFn, displayUser)
DRALCET_SET_CALLBACK(DRALCET_SetDecCallBack, "SetDecCallBack", DRALCET_FUNDecCB, decFn, decUser)
DRALCET_SET_CALLBACK(DRALCET_SetUsrDataBack, "SetUsrDataBack", DRALCET_FUNUsrDataCB, usrFn, usrUser)
DRALCET_SET_CALLBACK(DRALCET_SetUsrDataBackEx, "SetUsrDataBackEx", DRALCET_FUNUsrDataExCB, usrExFn, usrExUser)
#undef DRALCET_SET_CALLBACK

DRALCET_API int DRALCET_GetFrmType(int reserved, uint32_t frameType, int* decoderType) {
    (void)reserved;
    int type = DRALCET_DEC_UNKNOWN;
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
    if (decoderType) *decoderType = type;
    if (!decoderType) return DRALCET_E_PARAM;
    return type == DRALCET_DEC_UNKNOWN ? DRALCET_E_TYPE : DRALCET_OK;
}

DRALCET_API int DRALCET_InputFrameData(DRALCET_HANDLE play, const void* data, int length, int decoderType,
                                       uint32_t stampLow, uint32_t stampHigh) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    return p->Input(static_cast<const uint8_t*>(data), length, decoderType, stampLow, stampHigh);
}

DRALCET_API int DRALCET_ResetStream(DRALCET_HANDLE play) {
    std::shared_ptr<Play> p = FindPlay(play);
    return Log("ResetStream").H(play).Done(p ? p->Reset() : DRALCET_E_HANDLE);
}

DRALCET_API int DRALCET_SetStreamMode(DRALCET_HANDLE play, int mode) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.streamMode = mode; });
    return Log("SetStreamMode").H(play).I(mode).Done(rc);
}

DRALCET_API int DRALCET_SetDelayTime(DRALCET_HANDLE play, int a, int b) {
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
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.soundOn = 1; });
    return Log("PlaySound").H(play).Done(rc);
}

DRALCET_API int DRALCET_StopSound(DRALCET_HANDLE play) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) { info.soundOn = 0; });
    return Log("StopSound").H(play).Done(rc);
}

DRALCET_API int DRALCET_SetVolume(DRALCET_HANDLE play, uint16_t volume) {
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

// Playback controls: recorded; the stream keeps decoding as it comes.
DRALCET_API int DRALCET_Pause(DRALCET_HANDLE play, int pause) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.paused = pause; });
    return Log("Pause").H(play).I(pause).Done(rc);
}

DRALCET_API int DRALCET_SetPlayRate(DRALCET_HANDLE play, int rate) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.rate = rate; });
    return Log("SetPlayRate").H(play).I(rate).Done(rc);
}

DRALCET_API int DRALCET_SetPlayIFrame(DRALCET_HANDLE play, int on) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.iframeOnly = on; });
    return Log("SetPlayIFrame").H(play).I(on).Done(rc);
}

DRALCET_API int DRALCET_SetPlayBackIFrame(DRALCET_HANDLE play, int on) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.backIFrame = on; });
    return Log("SetPlayBackIFrame").H(play).I(on).Done(rc);
}

DRALCET_API int DRALCET_SeekIFramStamp(DRALCET_HANDLE play, uint64_t stamp) {
    // Nothing is kept behind the shown picture, so the stamp is never held.
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo&) {});
    return Log("SeekIFramStamp").H(play).U(stamp).Done(rc == DRALCET_OK ? 1 : rc);
}

DRALCET_API int DRALCET_GetPlayStamp(DRALCET_HANDLE play, uint64_t* stamp) {
    if (!stamp) return Log("GetPlayStamp").H(play).H(stamp).Done(DRALCET_E_PARAM);
    uint64_t value = 0;
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo& info) {
        value = info.pictures > 0 ? Stamp(info.lastStampLow, info.lastStampHigh) : 0;
    });
    *stamp = value;
    return Log("GetPlayStamp").H(play).U(value).Done(rc);
}

DRALCET_API int DRALCET_GetVideoFrameNum(DRALCET_HANDLE play, int64_t* count) {
    int64_t value = 0;
    int rc = count ? Record(play, [&](Play& p, DralcetTestPlayInfo&) { value = p.QueuedVideo(); })
                   : DRALCET_E_PARAM;
    if (count) *count = value;
    return Log("GetVideoFrameNum").H(play).I(value).Done(rc == DRALCET_OK ? 1 : 0);
}

DRALCET_API int DRALCET_PlayOneFrameData(DRALCET_HANDLE play, int a, int b) {
    int rc = Record(play, [&](Play&, DralcetTestPlayInfo&) {});
    return Log("PlayOneFrameData").H(play).I(a).I(b).Done(rc);
}

DRALCET_API int DRALCET_StartPlayRecord(DRALCET_HANDLE play, const char* path) {
    int rc = path && *path ? Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.recording = 1; })
                           : DRALCET_E_PARAM;
    return Log("StartPlayRecord").H(play).S(path).Done(rc);
}

DRALCET_API int DRALCET_StopPlayRecord(DRALCET_HANDLE play) {
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { p.recording = 0; });
    return Log("StopPlayRecord").H(play).Done(rc);
}

DRALCET_API int DRALCET_GetPlayRecordStatus(DRALCET_HANDLE play) {
    int recording = 0;
    int rc = Record(play, [&](Play& p, DralcetTestPlayInfo&) { recording = p.recording; });
    return Log("GetPlayRecordStatus").H(play).Done(rc == DRALCET_OK && recording ? 0 : 1);
}

// Test access.
DRALCET_API int DralcetTest_GetPlayInfo(DRALCET_HANDLE play, DralcetTestPlayInfo* info) {
    if (!info) return DRALCET_E_PARAM;
    return Record(play, [&](Play&, DralcetTestPlayInfo& state) { *info = state; });
}

DRALCET_API int DralcetTest_WaitIdle(DRALCET_HANDLE play, uint32_t timeoutMs) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    return p->WaitIdle(0, timeoutMs, true) ? DRALCET_OK : DRALCET_E_STATE;
}

DRALCET_API int DralcetTest_WaitQueued(DRALCET_HANDLE play, uint32_t maxBytes, uint32_t timeoutMs) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    return p->WaitIdle(maxBytes, timeoutMs, false) ? DRALCET_OK : DRALCET_E_STATE;
}

DRALCET_API int DralcetTest_GetLastPicture(DRALCET_HANDLE play, uint8_t* bgr, int size, int* width, int* height) {
    std::shared_ptr<Play> p = FindPlay(play);
    if (!p) return DRALCET_E_HANDLE;
    AVFrame* picture = p->LastPicture();
    if (!picture) return DRALCET_E_STATE;
    std::vector<uint8_t> pixels;
    bool ok = ConvertPicture(picture, true, pixels);
    if (width) *width = picture->width;
    if (height) *height = picture->height;
    av_frame_free(&picture);
    if (!ok) return DRALCET_E_STATE;
    if (!bgr || size < 0 || size_t(size) < pixels.size()) return DRALCET_E_PARAM;
    memcpy(bgr, pixels.data(), pixels.size());
    return DRALCET_OK;
}
