/*
 * Queues the frames of a stream and decodes, records and delivers them on one thread per Play.
 * Input checks a frame and copies it into the queue; Loop takes it out when DecideLocked says it
 * is due, then writes it to a running recording and hands it to Process, which ends in the
 * callbacks. Players of a group share one mutex and one clock, and the mutex also guards their
 * queues and state. The last picture, the recording and the callback pointers have mutexes of
 * their own. The decoder is used from the thread alone, so other threads leave a close or flush in
 * pending_ for it. Start must come before frames can be decoded, and Shutdown ends the thread,
 * which holds a reference to its Play.
 */
#include "outside/dralcet/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "outside/dralcet/g711.h"

namespace dralcet {
namespace {

// Used when OpenStream is given 0: 2 MiB of queued packet data. Larger requests are cut to the 64
// MiB below.
const uint32_t kDefaultBuffer = 0x200000;
const uint32_t kMaxBuffer = 64u << 20;
// The one stream mode in which DecideLocked consults the clock; in other modes a frame is played
// as soon as the thread gets to it.
const int kPlayerMode = 1;
// A stamp this far from the clock is a jump in the stream, not a wait.
const double kJumpUs = 5e6;
// Longest single wait for the clock; a change of the clock wakes earlier.
const double kMaxWaitUs = 50000;

// Joins the halves of a stamp: low 5 and high 1 give 4294967301.
uint64_t Stamp(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }

uintptr_t ThreadToken() { return uintptr_t(pthread_self()); }

bool IsVideo(int type) { return type == DRALCET_DEC_VIDEO_I || type == DRALCET_DEC_VIDEO_P; }

bool IsKeyPicture(const AVFrame* picture) {
#ifdef AV_FRAME_FLAG_KEY
    // Newer FFmpeg versions mark key frames in flags and deprecate the key_frame field, so the
    // macro decides which one is read.
    return (picture->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return picture->key_frame != 0;
#endif
}

}  // namespace

double RateFactor(int rate) {
    // Rates outside -3 to 5 are clamped, and each step doubles the speed: 1 gives 1.0, 3 gives
    // 4.0, 5 gives 16.0 and -3 gives 0.0625. The factor is thus above zero, which the division in
    // DecideLocked relies on.
    rate = std::max(-3, std::min(5, rate));
    return std::ldexp(1.0, rate - 1);
}

// Stream time in microseconds: the stored sum plus the real time since the anchor, multiplied by
// the speed. With 1000000 stored, half a second at factor 2 gives 2000000. A manual or paused
// clock stands still at the stored sum.
double PlayClock::Elapsed(Time now) const {
    if (manual || paused) return elapsed;
    return elapsed + std::chrono::duration<double, std::micro>(now - anchor).count() * factor;
}

// Has to run before manual, paused or factor changes, since Elapsed applies the current settings
// to the whole span since the anchor.
void PlayClock::Reanchor(Time now) {
    elapsed = Elapsed(now);
    anchor = now;
}

void PlayGroup::Changed() {
    // Adding zero credits serves as a wake-up: it clears waitingClock_ and lets each member decide
    // again. The caller holds the group's mutex.
    for (Play* p : members) p->AddCredits(0);
}

// A Play without a given group gets one of its own, so the rest of the code can use group_ without
// a null check.
Play::Play(std::shared_ptr<PlayGroup> group, int channel)
    : Object(Kind::Play), group_(group ? std::move(group) : std::make_shared<PlayGroup>()), channel_(channel),
      bufferSize_(kDefaultBuffer) {
    std::lock_guard<std::mutex> lock(group_->m);
    // The group stores a plain pointer, which the destructor must take out again under the same
    // mutex, or Changed would call into a dead object.
    group_->members.push_back(this);
}

Play::~Play() {
    {
        std::lock_guard<std::mutex> lock(group_->m);
        auto& m = group_->members;
        m.erase(std::remove(m.begin(), m.end(), this), m.end());
    }
    // Item holds a plain packet pointer and does not free it, so packets still queued are released
    // here.
    for (Item& item : queue_) av_packet_free(&item.packet);
    av_frame_free(&last_);
    av_frame_free(&i420_);
}

void Play::Start(const std::shared_ptr<Play>& self) {
    // The thread's copy of self keeps the object alive while Loop runs, even after the last handle
    // is gone.
    thread_ = std::thread([self] { self->Loop(); });
}

void Play::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(group_->m);
        // Set under the mutex so that the thread cannot check stop_, miss the change and then
        // sleep through the notification.
        stop_ = true;
    }
    wake_.notify_all();
    idle_.notify_all();
    if (thread_.joinable()) {
        // Closed from one of its own callbacks: the thread ends when the
        // callback returns, and keeps the object alive until then.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // After a join the thread can write no more frames, so the file is closed behind the last one.
    StopRecord();
}

int Play::OpenStream(const void* head, int headLength, uint32_t bufferSize, int mode) {
    std::lock_guard<std::mutex> lock(group_->m);
    // Starts a new stream on the same handle, whether or not one was open. What was queued for the
    // old stream is dropped without being played.
    DropQueueLocked();
    pending_ = Pending::Close;
    // Marks frames taken in earlier as belonging to another stream. If one of them is still being
    // decoded and fails, Process sees the old number and does not make the new stream wait for a
    // key frame.
    ++generation_;
    streamOpen_ = true;
    needKey_ = true;
    errorPending_ = false;
    havePlayed_ = false;
    haveBack_ = false;
    head_.clear();
    info_.streamMode = mode;
    bufferSize_ = bufferSize == 0 ? kDefaultBuffer : std::min(bufferSize, kMaxBuffer);
    info_.bufferSize = bufferSize_;
    // Must follow the clearing of head_. A head that is too short or has the wrong magic is
    // ignored and the stream opens all the same.
    if (head && headLength > 0) TakeHeadLocked(static_cast<const uint8_t*>(head), size_t(headLength));
    wake_.notify_all();
    return DRALCET_OK;
}

int Play::CloseStream() {
    std::lock_guard<std::mutex> lock(group_->m);
    // Frames not yet played are discarded. Input returns DRALCET_E_STATE until the next
    // OpenStream.
    DropQueueLocked();
    pending_ = Pending::Close;
    ++generation_;
    streamOpen_ = false;
    needKey_ = true;
    errorPending_ = false;
    wake_.notify_all();
    return DRALCET_OK;
}

int Play::Reset() {
    std::lock_guard<std::mutex> lock(group_->m);
    DropQueueLocked();
    // A pending close is left as it is, since turning it into a flush would keep the old stream's
    // decoder open.
    if (pending_ == Pending::None) pending_ = Pending::Flush;
    ++generation_;
    needKey_ = true;
    errorPending_ = false;
    haveBack_ = false;
    ++info_.resetCount;
    wake_.notify_all();
    return DRALCET_OK;
}

int Play::Input(const uint8_t* data, int length, int type, uint32_t stampLow, uint32_t stampHigh) {
    std::lock_guard<std::mutex> lock(group_->m);
    int rc = InputLocked(data, length, type, stampLow, stampHigh);
    // Counts refusals of any kind, from bad arguments to a full buffer.
    if (rc != DRALCET_OK) ++info_.framesRefused;
    return rc;
}

// Jumps within the queue to the last key frame stamped at or before the target. With key frames at
// 1000, 3000 and 5000 and a newest stamp of 5400, a seek to 4200 starts at 3000. A seek to 6000
// returns 1 and leaves the queue as it was.
int Play::Seek(uint64_t stamp, bool resetClock) {
    std::lock_guard<std::mutex> lock(group_->m);
    size_t key = queue_.size();
    uint64_t newest = 0;
    for (size_t i = 0; i < queue_.size(); ++i) {
        const Item& item = queue_[i];
        if (item.type == DRALCET_DEC_HEAD) continue;
        newest = std::max(newest, item.stamp());
        if (item.type == DRALCET_DEC_VIDEO_I && item.stamp() <= stamp) key = i;
    }
    // Fails when no key frame is early enough, or when the target lies beyond the data received so
    // far.
    if (key == queue_.size() || newest < stamp) return 1;
    // Heads stay: they describe what follows.
    std::deque<Item> kept;
    for (size_t i = 0; i < queue_.size(); ++i) {
        Item& item = queue_[i];
        if (i >= key || item.type == DRALCET_DEC_HEAD) {
            // The packet pointer moves to the new queue along with the item. Those not kept are
            // freed below, and the counters are lowered to match.
            kept.push_back(item);
            continue;
        }
        queuedBytes_ -= size_t(item.packet->size);
        if (IsVideo(item.type)) --queuedVideo_;
        av_packet_free(&item.packet);
    }
    queue_.swap(kept);
    // The decoder still holds reference pictures from before the jump, so they are flushed before
    // the key frame goes in.
    if (pending_ == Pending::None) pending_ = Pending::Flush;
    skipToKey_ = false;
    haveBack_ = false;
    // With no base the next frame is due at once and NotePlayedLocked sets the clock by it.
    if (resetClock) group_->clock.based = false;
    waitingClock_ = false;
    wake_.notify_all();
    return 0;
}

int Play::StartRecord(const std::string& path) {
    std::vector<uint8_t> head;
    {
        std::lock_guard<std::mutex> lock(group_->m);
        // Copies the head under the group's mutex and lets go of it before the file is opened, so
        // slow file work does not hold up input or the other players.
        head = head_;
        if (head.empty()) {
            // No head came with the stream: one that names the codec.
            head.assign(DRALCET_HEAD_SIZE, 0);
            const uint32_t words[3] = {DRALCET_HEAD_MAGIC, hint_ == kCodecH265 ? DRALCET_VCODEC_H265_B : 0u,
                                       audioCodec_};
            // Writes the three words with the low byte first, whatever the machine's byte order:
            // 0x01020304 becomes 04 03 02 01. The remaining bytes stay zero.
            for (int w = 0; w < 3; ++w)
                for (int b = 0; b < 4; ++b) head[size_t(w * 4 + b)] = uint8_t(words[w] >> (8 * b));
        }
    }
    std::lock_guard<std::mutex> lock(recMutex_);
    if (!record_.Open(path)) return DRALCET_E_FILE;
    if (!record_.WriteHead(head.data(), head.size())) {
        // A file without its head is not left open, so Recording does not report it as running.
        record_.Close();
        return DRALCET_E_FILE;
    }
    return DRALCET_OK;
}

void Play::StopRecord() {
    std::lock_guard<std::mutex> lock(recMutex_);
    record_.Close();
}

bool Play::Recording() {
    std::lock_guard<std::mutex> lock(recMutex_);
    return record_.IsOpen();
}

// Distance between the lowest and highest queued video stamps. The whole queue is searched because
// stamps need not rise in arrival order: 900, 500 and 700 give 400. No video, or a single frame,
// gives 0. The caller must hold the group's mutex.
uint64_t Play::QueuedVideoSpan() const {
    bool any = false;
    uint64_t lo = 0, hi = 0;
    for (const Item& item : queue_) {
        if (!IsVideo(item.type)) continue;
        const uint64_t s = item.stamp();
        lo = any ? std::min(lo, s) : s;
        hi = any ? std::max(hi, s) : s;
        any = true;
    }
    return hi - lo;
}

void Play::SetIFrameOnly(bool on) {
    iframeOnly_ = on;
    // Withdraws the earlier verdict that the front frame has to wait, so WaitIdle does not report
    // idle before the thread has judged it under the new setting.
    waitingClock_ = false;
    wake_.notify_all();
}

void Play::SetBackIFrame(bool on) {
    backIFrame_ = on;
    // Forgets the last key frame played this way, so the first one after the switch plays without
    // a gap.
    haveBack_ = false;
    waitingClock_ = false;
    wake_.notify_all();
}

// Lets that many video frames play before they are due. Like the two setters above it does not
// lock, so the caller must hold the group's mutex.
void Play::AddCredits(int64_t frames) {
    credits_ += frames;
    waitingClock_ = false;
    wake_.notify_all();
}

AVFrame* Play::LastPicture() {
    std::lock_guard<std::mutex> lock(picMutex_);
    if (!last_) return nullptr;
    AVFrame* copy = av_frame_alloc();
    // The new frame shares the pixel buffers instead of copying them and must be freed by the
    // caller. On failure av_frame_free sets copy to null, so the result is the same as when there
    // is no picture.
    if (copy && av_frame_ref(copy, last_) < 0) av_frame_free(&copy);
    return copy;
}

bool Play::WaitIdle(uint32_t maxBytes, uint32_t timeoutMs, bool fully) {
    std::unique_lock<std::mutex> lock(group_->m);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // A stopped player counts as idle, so that a waiter is not held until its timeout.
        if (stop_) return true;
        // An empty queue is not enough, since the last frame may be out of the queue but still in
        // the decoder; busy_ covers that. Frames that wait for the clock count as idle, or a
        // paused player would never get there.
        if (fully) return (queue_.empty() || waitingClock_) && !busy_ && pending_ == Pending::None;
        return queuedBytes_ <= maxBytes;
    });
}

int Play::InputLocked(const uint8_t* data, int length, int type, uint32_t stampLow, uint32_t stampHigh) {
    if (!data || length <= 0) return DRALCET_E_PARAM;
    if (!streamOpen_) return DRALCET_E_STATE;
    const bool video = IsVideo(type);
    switch (type) {
        case DRALCET_DEC_HEAD:
            // Heads take effect at once and do not enter the queue, so they use none of the
            // buffer.
            TakeHeadLocked(data, size_t(length));
            return DRALCET_OK;
        case DRALCET_DEC_VIDEO_I:
            // A key frame needs no earlier picture, so it ends the refusal of video. If it does
            // not fit below, needKey_ is set again.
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
    // The sum is formed in 64 bits so it cannot wrap. With a buffer of 2097152 and 2090000 bytes
    // queued, a frame of 10000 is refused. Audio and user data have no frames depending on them,
    // so losing one does not force a key frame.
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
    // av_new_packet also allocates the zeroed padding that FFmpeg decoders may read past the end
    // of the data.
    if (!item.packet || av_new_packet(item.packet, length) < 0) {
        av_packet_free(&item.packet);
        if (video) needKey_ = true;
        return video ? DRALCET_E_RESET : DRALCET_E_NOMEM;
    }
    memcpy(item.packet->data, data, size_t(length));
    // The 64-bit stamp travels through the decoder as pts, and OnPicture turns it back into two
    // halves.
    item.packet->pts = int64_t(Stamp(stampLow, stampHigh));
    if (type == DRALCET_DEC_VIDEO_I) item.packet->flags |= AV_PKT_FLAG_KEY;
    queue_.push_back(item);
    queuedBytes_ += size_t(length);
    if (video) ++queuedVideo_;
    ++info_.framesQueued;
    wake_.notify_one();
    return DRALCET_OK;
}

void Play::TakeHeadLocked(const uint8_t* head, size_t length) {
    // The length is tested first, so that neither the magic nor the codec fields are read past the
    // end of a short head.
    if (length < DRALCET_HEAD_OFF_ACODEC + 4 || ReadU32(head) != DRALCET_HEAD_MAGIC) return;
    head_.assign(head, head + std::min<size_t>(length, DRALCET_HEAD_SIZE));
    uint32_t v = ReadU32(head + DRALCET_HEAD_OFF_VCODEC);
    // Values other than the two H.265 ones are taken as H.264. This is a hint that Process uses
    // when a key frame does not show its codec.
    hint_ = (v == DRALCET_VCODEC_H265_A || v == DRALCET_VCODEC_H265_B) ? kCodecH265 : kCodecH264;
    audioCodec_ = ReadU32(head + DRALCET_HEAD_OFF_ACODEC);
    audioRate_ = 8000;
    if (length >= DRALCET_HEAD_OFF_AUDIO_RATE + 4) {
        uint32_t r = ReadU32(head + DRALCET_HEAD_OFF_AUDIO_RATE);
        // A rate outside 8000 to 48000 is ignored: 44100 is used, while 96000 leaves the default
        // of 8000.
        if (r >= 8000 && r <= 48000) audioRate_ = int(r);
    }
}

void Play::DropQueueLocked() {
    for (Item& item : queue_) av_packet_free(&item.packet);
    queue_.clear();
    queuedBytes_ = 0;
    queuedVideo_ = 0;
    // Wakes threads in WaitIdle, whose condition may now hold without a frame having been played.
    idle_.notify_all();
}

// Passes the packet to the caller, who must free it, and takes back what InputLocked added to the
// counters.
void Play::PopFrontLocked(Item& item) {
    item = queue_.front();
    queue_.pop_front();
    queuedBytes_ -= size_t(item.packet->size);
    if (IsVideo(item.type)) --queuedVideo_;
}

// Judges the front item for player mode: play now, drop, or wait for up to waitUs. It may use up a
// credit, so it must be asked about an item that is really at the front, with the mutex held.
Play::Decision Play::DecideLocked(const Item& item, PlayClock::Time now, double* waitUs) {
    if (info_.streamMode != kPlayerMode || item.type == DRALCET_DEC_HEAD) return Decision::Play;
    const bool video = IsVideo(item.type);
    // Delta frames are of no use once one before them has been dropped. skipToKey_ therefore stays
    // set after key-frame mode is switched off, until a key frame plays.
    if (item.type == DRALCET_DEC_VIDEO_P && (iframeOnly_ || backIFrame_ || skipToKey_)) return Decision::Drop;
    const PlayClock& clock = group_->clock;
    const uint64_t stamp = item.stamp();
    const bool held = paused != 0 || clock.paused;
    bool due = false;
    double need = kMaxWaitUs;
    if (backIFrame_) {
        // Key frames in arrival order, spaced by how far their stamps lie apart.
        if (!video) return Decision::Play;
        if (held) {
            due = false;
        } else if (clock.manual) {
            due = clock.all;
        } else {
            const double gap = haveBack_ ? double(backStamp_) - double(stamp) : 0;
            // Going backwards, gap is how far this key frame lies before the last one, less the
            // time since that one played. A previous stamp of 3000000, a stamp of 2000000 and
            // 400000 us elapsed leave 600000 to wait.
            need = gap - (clock.Elapsed(now) - backElapsed_);
            due = !haveBack_ || gap <= 0 || gap > kJumpUs || need <= 0;
        }
    } else if (held) {
        due = false;
    } else if (clock.manual) {
        // A manual clock does not run; it lets frames through up to a set target, or all of them.
        due = clock.all || (clock.targetSet && stamp <= clock.target);
    } else if (!clock.based) {
        due = true;
    } else {
        // How far the frame is ahead of the clock, both measured from the base. A stamp 40000 past
        // the base with 10000 elapsed is 30000 us ahead. Late frames are due at once, and so is
        // one more than 5 seconds ahead.
        const double ahead = (double(stamp) - double(clock.baseStamp)) - (clock.Elapsed(now) - clock.baseElapsed);
        due = ahead <= 0 || ahead > kJumpUs;
        need = ahead;
    }
    if (!due && credits_ > 0) {
        // Just video uses up a credit. Audio and user data in front of the next picture pass while
        // a credit is left, so they cannot block it.
        if (video) --credits_;
        due = true;
    }
    // For a wait, stream time is divided by the speed to get real time and held between 1 and 50
    // ms: 30000 us at factor 2 means 15000.
    if (due) return Decision::Play;
    *waitUs = std::max(1000.0, std::min(kMaxWaitUs, need / clock.factor));
    return Decision::Wait;
}

void Play::NotePlayedLocked(const Item& item, PlayClock::Time now) {
    if (item.type == DRALCET_DEC_HEAD) return;
    if (item.type == DRALCET_DEC_VIDEO_I) skipToKey_ = false;
    // User data does not move the reported play stamp.
    if (IsVideo(item.type) || item.type == DRALCET_DEC_AUDIO) {
        havePlayed_ = true;
        playStamp_ = item.stamp();
    }
    if (info_.streamMode != kPlayerMode) return;
    PlayClock& clock = group_->clock;
    const double e = clock.Elapsed(now);
    if (backIFrame_) {
        // In backward play just the key frames set the pace, and the group's base is left alone.
        if (!IsVideo(item.type)) return;
        haveBack_ = true;
        backStamp_ = item.stamp();
        backElapsed_ = e;
        return;
    }
    if (clock.manual) return;
    // The clock follows a frame played early (a step, a jump, the first).
    const double lag = (e - clock.baseElapsed) - (double(item.stamp()) - double(clock.baseStamp));
    // A frame that is a little late keeps the base, so those after it can catch up. One played
    // early, or more than 5 seconds late, moves the base to itself: a jump of 8 seconds ahead
    // gives a lag of -8000000, and the stream goes on from there.
    if (!clock.based || lag < 0 || lag > kJumpUs) {
        clock.based = true;
        clock.baseStamp = item.stamp();
        clock.baseElapsed = e;
    }
}

// The decode thread. Each round picks one pending decoder action or one item under the mutex, then
// works on it with the mutex released, so input and controls go on during decoding and callbacks.
void Play::Loop() {
    {
        std::lock_guard<std::mutex> lock(group_->m);
        info_.decodeThread = ThreadToken();
    }
    for (;;) {
        Item item;
        Pending pending = Pending::None;
        VideoCodec hint = kCodecH264;
        bool drop = false;
        {
            std::unique_lock<std::mutex> lock(group_->m);
            for (;;) {
                if (stop_) break;
                // Comes before the queue, so the decoder is closed or flushed before it sees a
                // frame that was put in after the request.
                if (pending_ != Pending::None) {
                    pending = pending_;
                    pending_ = Pending::None;
                    break;
                }
                if (queue_.empty()) {
                    // This wait has no timeout, so whoever adds an item, sets pending_ or sets
                    // stop_ has to notify wake_.
                    wake_.wait(lock);
                    continue;
                }
                const auto now = std::chrono::steady_clock::now();
                double waitUs = 0;
                Decision d = DecideLocked(queue_.front(), now, &waitUs);
                if (d == Decision::Wait) {
                    waitingClock_ = true;
                    // Lets WaitIdle return while frames are held back by the clock.
                    idle_.notify_all();
                    // Whether time ran out or something changed, the loop starts over and looks at
                    // the front item anew, since the queue may be a different one by now.
                    wake_.wait_for(lock, std::chrono::microseconds(int64_t(waitUs)));
                    waitingClock_ = false;
                    continue;
                }
                PopFrontLocked(item);
                drop = d == Decision::Drop;
                if (drop) {
                    if (item.type == DRALCET_DEC_VIDEO_P) skipToKey_ = true;
                    ++info_.framesSkipped;
                } else {
                    NotePlayedLocked(item, now);
                }
                break;
            }
            if (stop_) {
                av_packet_free(&item.packet);
                break;
            }
            hint = hint_;
            // Set in the same locked section that took the item, so WaitIdle cannot see an empty
            // queue and an idle player in between.
            busy_ = true;
        }
        if (pending == Pending::Close) decoder_.Close();
        if (pending == Pending::Flush) decoder_.Flush();
        if (item.packet) {
            if (!drop) {
                // Recording comes before decoding, so the file gets the frame even if the decoder
                // rejects it. Dropped frames are not recorded.
                Record(item);
                Process(item, hint);
            }
            av_packet_free(&item.packet);
        }
        std::lock_guard<std::mutex> lock(group_->m);
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    std::lock_guard<std::mutex> lock(group_->m);
    busy_ = false;
    idle_.notify_all();
}

bool Play::Stopping() {
    std::lock_guard<std::mutex> lock(group_->m);
    return stop_;
}

void Play::Record(const Item& item) {
    const uint32_t type = MediaFrameType(item.type);
    // A zero type means the item has no counterpart in the recording and is skipped.
    if (!type) return;
    std::lock_guard<std::mutex> lock(recMutex_);
    if (!record_.IsOpen()) return;
    // A failed write ends the recording; the status then reports it.
    if (!record_.WriteFrame(type, item.packet->data, size_t(item.packet->size), item.stamp())) record_.Close();
}

void Play::Process(const Item& item, VideoCodec hint) {
    const uint32_t stampLow = uint32_t(item.stamp());
    const uint32_t stampHigh = uint32_t(item.stamp() >> 32);
    if (item.type == DRALCET_DEC_AUDIO) {
        uint32_t codec;
        int rate;
        {
            std::lock_guard<std::mutex> lock(group_->m);
            ++info_.audioFrames;
            // Copied out under the mutex because a new head may change both at any time.
            codec = audioCodec_;
            rate = audioRate_;
        }
        DecodeAudio(item.packet->data, size_t(item.packet->size), codec, rate, stampLow, stampHigh);
        return;
    }
    if (item.type == DRALCET_DEC_USERDATA) {
        {
            std::lock_guard<std::mutex> lock(group_->m);
            ++info_.userDataFrames;
        }
        CallUserData(item.packet->data, item.packet->size, stampLow, stampHigh);
        return;
    }
    bool ok = true;
    if (item.type == DRALCET_DEC_VIDEO_I) {
        VideoCodec codec = SniffVideoCodec(item.packet->data, size_t(item.packet->size));
        // The codec is looked for on key frames: first in the data, then in the decoder already
        // open, and last in the head's hint.
        if (codec == kCodecNone) codec = decoder_.codec() != kCodecNone ? decoder_.codec() : hint;
        // Reopens just for a different codec, so an ordinary key frame keeps the running decoder.
        if (codec != decoder_.codec()) ok = decoder_.Open(codec);
        if (ok) {
            std::lock_guard<std::mutex> lock(group_->m);
            info_.videoCodec = int32_t(codec);
        }
    }
    if (ok) ok = decoder_.Decode(item.packet, [&](const AVFrame* picture) { OnPicture(picture); });
    if (!ok) {
        std::lock_guard<std::mutex> lock(group_->m);
        ++info_.decodeErrors;
        // An error counts against the stream the frame came from. If a reset or reopen happened
        // during decoding, the number differs and the new stream is left alone. Otherwise
        // InputLocked refuses video from the next delta frame until a key frame.
        if (item.generation == generation_) errorPending_ = true;
    }
}

void Play::OnPicture(const AVFrame* picture) {
    if (picture->width <= 0 || picture->height <= 0) return;
    AVFrame* keep = av_frame_alloc();
    if (keep && av_frame_ref(keep, picture) == 0) {
        std::lock_guard<std::mutex> lock(picMutex_);
        // After the swap keep holds the previous picture, which is freed below, outside the mutex.
        // If no reference could be made, last_ keeps the older picture.
        std::swap(last_, keep);
    }
    av_frame_free(&keep);
    const uint64_t stamp = uint64_t(picture->pts);
    const uint32_t stampLow = uint32_t(stamp), stampHigh = uint32_t(stamp >> 32);
    HWND window;
    {
        std::lock_guard<std::mutex> lock(group_->m);
        ++info_.pictures;
        if (IsKeyPicture(picture)) ++info_.keyPictures;
        info_.width = picture->width;
        info_.height = picture->height;
        info_.lastStampLow = stampLow;
        info_.lastStampHigh = stampHigh;
        window = info_.window;
        // The picture is counted, but no callback begins once a shutdown has been asked for.
        if (stop_) return;
    }
    DRALCET_FUNDecCB dec;
    void* decUser;
    DRALCET_FUNDisplayCB display;
    void* displayUser;
    {
        // The pointers are copied and the mutex released before they are called, so a callback may
        // set callbacks or close the handle itself without a deadlock.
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
            // The planes point into the decoder's picture or into i420_, which the next conversion
            // may overwrite, so the receiver must copy what it wants to keep.
            dec(handle, &frame, decUser);
        }
    }
    // Asked again because the decode callback may have closed the handle.
    if (display && !Stopping()) {
        NoteCallback(&DralcetTestPlayInfo::displayCalls);
        display(handle, window, picture->width, picture->height, stampLow, stampHigh, displayUser);
    }
}

// I420 planes of the picture; other layouts are converted first.
bool Play::FillFrameInfo(const AVFrame* picture, DRALCET_FRAME_INFO& frame) {
    memset(&frame, 0, sizeof frame);
    frame.width = picture->width;
    frame.height = picture->height;
    const AVFrame* src = picture;
    // The two formats have the same plane layout and differ in value range, so both are passed on
    // without a copy.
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

bool Play::ConvertI420(const AVFrame* picture) {
    if (!i420_) i420_ = av_frame_alloc();
    if (!i420_) return false;
    if (i420_->width != picture->width || i420_->height != picture->height) {
        // Unreferencing also resets the frame's fields, so format and size must be set afterwards,
        // before the buffer is allocated.
        av_frame_unref(i420_);
        i420_->format = AV_PIX_FMT_YUV420P;
        i420_->width = picture->width;
        i420_->height = picture->height;
        if (av_frame_get_buffer(i420_, 0) < 0) return false;
    }
    SwsContext* sws = sws_getContext(picture->width, picture->height, AVPixelFormat(picture->format),
                                     picture->width, picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (!sws) return false;
    sws_scale(sws, picture->data, picture->linesize, 0, picture->height, i420_->data, i420_->linesize);
    sws_freeContext(sws);
    return true;
}

// G.711 frames (behind an optional 4-byte device audio header) become 16-bit
// PCM for the decode callback; other codecs are only counted.
void Play::DecodeAudio(const uint8_t* data, size_t length, uint32_t codec, int rate, uint32_t stampLow,
                       uint32_t stampHigh) {
    if (codec != DRALCET_ACODEC_G711A && codec != DRALCET_ACODEC_G711U) return;
    StripDeviceAudioHeader(data, length);
    // Nothing is delivered when the header was all there was.
    if (length == 0 || Stopping()) return;
    DRALCET_FUNDecCB dec;
    void* user;
    {
        std::lock_guard<std::mutex> lock(cbMutex);
        dec = decFn;
        user = decUser;
    }
    if (!dec) return;
    const G711 law = codec == DRALCET_ACODEC_G711A ? G711::ALaw : G711::MuLaw;
    // Each G.711 byte becomes one 16-bit sample, so 160 bytes give 160 samples and a frame length
    // of 320 bytes. The buffer is reused for the next audio frame, so the PCM is valid during the
    // callback alone.
    pcm_.resize(length);
    for (size_t i = 0; i < length; ++i) pcm_[i] = G711Decode(law, data[i]);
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

void Play::CallUserData(const uint8_t* data, int length, uint32_t stampLow, uint32_t stampHigh) {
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
    // The first callback may have closed the handle, so the stop flag is checked again before the
    // second.
    if (fnEx && !Stopping()) {
        NoteCallback(&DralcetTestPlayInfo::userDataCalls);
        fnEx(handle, channel_, data, length, stampLow, stampHigh, userEx);
    }
}

// Takes the counter as a member pointer so one function serves the various callbacks. It locks and
// unlocks before the callback runs, and notes the thread the callback runs on.
void Play::NoteCallback(int64_t DralcetTestPlayInfo::*counter) {
    std::lock_guard<std::mutex> lock(group_->m);
    ++(info_.*counter);
    info_.callbackThread = ThreadToken();
}

}  // namespace dralcet
