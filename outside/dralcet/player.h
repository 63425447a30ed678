// The player behind a play handle and behind each channel of the
// multi-channel player: a queue of frames, played on the player's own thread
// and decoded with libavcodec.
//
// In stream mode 1 a player plays its queue by a clock: a frame is due when
// the clock has reached its stamp. The clock runs in real time times the
// play rate and stands still while paused, or, for tests, moves only when
// stepped. Players of one multi-channel handle share one group: one clock and
// one state lock. In every other mode a frame is decoded as soon as it is
// queued (live view).
//
// Locks: the group lock guards the queue, the clock and the counters; the
// callback lock the host's callbacks; the picture lock the last picture; the
// record lock the local recording. No lock is held while the decoder runs or
// a callback is called, except the record lock around a file write.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/record_file.h"
#include "outside/dralcet/video_decoder.h"

namespace dralcet {

// Speed of a play rate: 2^(rate - 1), rate 1 normal, within 1/16 .. 16.
double RateFactor(int rate);

class Play;

// Stream time of a group. Under PlayGroup::m.
struct PlayClock {
    using Time = std::chrono::steady_clock::time_point;
    bool manual = false;
    bool paused = false;
    double factor = 1.0;
    // Stream microseconds that have run, up to anchor.
    double elapsed = 0;
    Time anchor = std::chrono::steady_clock::now();
    // Stamp played at elapsed value baseElapsed (unset after a reset).
    bool based = false;
    uint64_t baseStamp = 0;
    double baseElapsed = 0;
    // Manual clock: stamps up to target are due, or every stamp.
    bool targetSet = false;
    uint64_t target = 0;
    bool all = false;

    double Elapsed(Time now) const;
    void Reanchor(Time now);
};

struct PlayGroup {
    std::mutex m;
    PlayClock clock;
    std::vector<Play*> members;
    // Under m: every member looks at its queue again.
    void Changed();
};

class Play : public Object {
public:
    // group null: a group of its own. channel: what user-data callbacks name.
    explicit Play(std::shared_ptr<PlayGroup> group = nullptr, int channel = 0);
    ~Play() override;

    void Start(const std::shared_ptr<Play>& self);
    void Shutdown() override;

    int OpenStream(const void* head, int headLength, uint32_t bufferSize, int mode);
    int CloseStream();
    int Reset();
    int Input(const uint8_t* data, int length, int type, uint32_t stampLow, uint32_t stampHigh);
    // 0 when a queued key frame at or before stamp and frames up to it are
    // held: the frames before that key frame are dropped. Else 1, untouched.
    // resetClock: play restarts the clock at the key frame.
    int Seek(uint64_t stamp, bool resetClock);
    int StartRecord(const std::string& path);
    void StopRecord();
    bool Recording();

    // Callback pairs, under cbMutex.
    std::mutex cbMutex;
    DRALCET_FUNDisplayCB displayFn = nullptr;
    void* displayUser = nullptr;
    DRALCET_FUNDecCB decFn = nullptr;
    void* decUser = nullptr;
    DRALCET_FUNUsrDataCB usrFn = nullptr;
    void* usrUser = nullptr;
    DRALCET_FUNUsrDataExCB usrExFn = nullptr;
    void* usrExUser = nullptr;

    // The group lock, for the state below and the counters.
    std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(group_->m); }
    PlayGroup& group() { return *group_; }
    DralcetTestPlayInfo& info() { return info_; }
    int channel() const { return channel_; }
    // Under the group lock.
    int64_t QueuedVideo() const { return queuedVideo_; }
    // Span of the queued video in microseconds.
    uint64_t QueuedVideoSpan() const;
    uint64_t PlayStamp() const { return havePlayed_ ? playStamp_ : 0; }
    void SetIFrameOnly(bool on);
    void SetBackIFrame(bool on);
    void AddCredits(int64_t frames);
    int paused = 0;  // this player alone (a channel of the multi-channel player)
    int rate = 1;

    // A new reference to the last picture (null before the first).
    AVFrame* LastPicture();
    // fully: nothing queued is due any more; else at most maxBytes queued.
    bool WaitIdle(uint32_t maxBytes, uint32_t timeoutMs, bool fully);

private:
    struct Item {
        int type = DRALCET_DEC_UNKNOWN;
        uint64_t generation = 0;
        AVPacket* packet = nullptr;
        uint64_t stamp() const { return uint64_t(packet->pts); }
    };
    enum class Pending { None, Flush, Close };
    enum class Decision { Play, Drop, Wait };

    int InputLocked(const uint8_t* data, int length, int type, uint32_t stampLow, uint32_t stampHigh);
    void TakeHeadLocked(const uint8_t* head, size_t length);
    void DropQueueLocked();
    void PopFrontLocked(Item& item);
    Decision DecideLocked(const Item& item, PlayClock::Time now, double* waitUs);
    void NotePlayedLocked(const Item& item, PlayClock::Time now);
    void Loop();
    bool Stopping();
    void Process(const Item& item, VideoCodec hint);
    void Record(const Item& item);
    void OnPicture(const AVFrame* picture);
    bool FillFrameInfo(const AVFrame* picture, DRALCET_FRAME_INFO& frame);
    bool ConvertI420(const AVFrame* picture);
    void DecodeAudio(const uint8_t* data, size_t length, uint32_t codec, int rate, uint32_t stampLow,
                     uint32_t stampHigh);
    void CallUserData(const uint8_t* data, int length, uint32_t stampLow, uint32_t stampHigh);
    void NoteCallback(int64_t DralcetTestPlayInfo::*counter);

    std::shared_ptr<PlayGroup> group_;
    const int channel_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    size_t queuedBytes_ = 0;
    int64_t queuedVideo_ = 0;
    uint32_t bufferSize_;
    uint64_t generation_ = 0;
    Pending pending_ = Pending::None;
    bool stop_ = false;
    bool busy_ = false;
    bool waitingClock_ = false;
    bool streamOpen_ = false;
    bool needKey_ = true;
    bool errorPending_ = false;
    bool iframeOnly_ = false;
    bool backIFrame_ = false;
    bool skipToKey_ = false;  // other frames were skipped: decode again from a key frame
    int64_t credits_ = 0;     // video frames that may play before the clock allows
    bool havePlayed_ = false;
    uint64_t playStamp_ = 0;
    bool haveBack_ = false;   // backward play: last key frame played and when
    uint64_t backStamp_ = 0;
    double backElapsed_ = 0;
    VideoCodec hint_ = kCodecH264;
    uint32_t audioCodec_ = 0;
    int audioRate_ = 8000;
    std::vector<uint8_t> head_;
    DralcetTestPlayInfo info_{};
    std::thread thread_;

    // Decode thread only.
    VideoDecoder decoder_;
    AVFrame* i420_ = nullptr;
    std::vector<int16_t> pcm_;

    std::mutex picMutex_;
    AVFrame* last_ = nullptr;

    std::mutex recMutex_;
    RecordFile record_;
};

}  // namespace dralcet

namespace dralcet {
// The players behind a play handle (one) or a multi-channel player (one a
// channel); false for any other handle.
bool PlayersOf(DRALCET_HANDLE handle, std::vector<std::shared_ptr<Play>>* players);
bool MultiPlayers(DRALCET_HANDLE handle, std::vector<std::shared_ptr<Play>>* players);
}  // namespace dralcet
