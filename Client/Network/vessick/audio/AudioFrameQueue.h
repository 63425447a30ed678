// A bounded queue of encoded audio frames: the frames' bytes in one ring
// that wraps around its end, their descriptors in a ring of one more slot
// than the frame limit. Its own lock; any thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/MutexLock.h"

// The 16 bytes in front of each frame, as the uplink sub-header carries them.
struct AudioFrameDesc {
    uint32_t word = 0;
    uint32_t length = 0;
    uint64_t stamp = 0;
};

class AudioFrameQueue {
public:
    // The talkback uplink.
    static constexpr int kUplinkFrames = 150;
    static constexpr int kUplinkBytes = 24000;

    AudioFrameQueue() = default;
    ~AudioFrameQueue() { Free(); }
    AudioFrameQueue(const AudioFrameQueue&) = delete;
    AudioFrameQueue& operator=(const AudioFrameQueue&) = delete;

    // Frees and allocates; false (the queue empty, taking nothing) on failure.
    bool Init(int frames, int bytes);
    // 1 when taken; 0 when the frame limit is reached, the data do not fit
    // the free bytes, or the queue has no storage.
    int Push(const AudioFrameDesc& desc, const void* data);
    // 1 with the oldest frame copied to data (capacity bytes); 0 when empty
    // or when it does not fit (then it stays).
    int Pop(AudioFrameDesc* desc, void* data, int capacity);
    // Length of the oldest frame, -1 when empty.
    int FrontLength();
    int Count();
    // Empties, keeping the storage.
    void Clear();
    void Free();
    uint64_t LastStamp();

private:
    struct Slot {
        AudioFrameDesc desc;
        uint32_t offset = 0;  // into the byte ring
    };
    CMutexLock m_lock;
    std::vector<uint8_t> m_bytes;
    std::vector<Slot> m_slots;  // frame limit + 1
    uint32_t m_nHead = 0, m_nTail = 0;  // slot indexes
    uint32_t m_nRead = 0, m_nWrite = 0, m_nUsed = 0;  // byte ring
    int m_nCount = 0;
    uint64_t m_nLastStamp = 0;
};
