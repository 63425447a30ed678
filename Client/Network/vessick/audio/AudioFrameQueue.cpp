/*
 * Holds encoded frames first in, first out, in memory that Init takes once. Push writes a frame's
 * bytes at the write position and notes their offset in the tail slot; Pop copies them out from
 * the offset in the head slot. The running count and the used bytes tell full from empty, as the
 * byte positions can be equal in both cases. Until Init has succeeded, Push takes nothing.
 */
#include "audio/AudioFrameQueue.h"

#include <algorithm>
#include <cstring>
#include <new>

bool AudioFrameQueue::Init(int frames, int bytes) {
    // Free takes the lock itself, so it runs before the lock below. It also runs before the size
    // check, so a bad size leaves an empty queue, not the old one.
    Free();
    if (frames <= 0 || bytes <= 0) return false;
    CAutoLock g(&m_lock);
    try {
        m_bytes.resize(static_cast<size_t>(bytes));
        m_slots.resize(static_cast<size_t>(frames) + 1);
    } catch (const std::bad_alloc&) {
        m_bytes.clear();
        m_slots.clear();
        return false;
    }
    return true;
}

int AudioFrameQueue::Push(const AudioFrameDesc& desc, const void* data) {
    CAutoLock g(&m_lock);
    if (m_slots.empty()) return 0;
    if (m_nCount >= static_cast<int>(m_slots.size()) - 1) return 0;
    const size_t size = m_bytes.size();
    // Compared by subtraction because m_nUsed never exceeds size, while a 32-bit sum with a huge
    // length could wrap.
    if (desc.length > size - m_nUsed) return 0;
    if (desc.length > 0 && !data) return 0;
    Slot& s = m_slots[m_nTail];
    s.desc = desc;
    s.offset = m_nWrite;
    // The part that fits before the ring's end; the rest goes to its start. With size 24000,
    // m_nWrite 23900 and length 160, 100 bytes go to the end, 60 to the start, and m_nWrite
    // becomes 60.
    const size_t first = std::min<size_t>(desc.length, size - m_nWrite);
    const auto* p = static_cast<const uint8_t*>(data);
    if (first) memcpy(&m_bytes[m_nWrite], p, first);
    if (desc.length > first) memcpy(&m_bytes[0], p + first, desc.length - first);
    m_nWrite = static_cast<uint32_t>((m_nWrite + desc.length) % size);
    m_nUsed += desc.length;
    m_nTail = static_cast<uint32_t>((m_nTail + 1) % m_slots.size());
    ++m_nCount;
    m_nLastStamp = desc.stamp;
    return 1;
}

int AudioFrameQueue::Pop(AudioFrameDesc* desc, void* data, int capacity) {
    CAutoLock g(&m_lock);
    if (m_nCount == 0) return 0;
    const Slot& s = m_slots[m_nHead];
    // Tested before anything is copied or moved on, so a caller can ask FrontLength and try again
    // with a larger buffer.
    if (capacity < 0 || s.desc.length > static_cast<uint32_t>(capacity)) return 0;
    const size_t size = m_bytes.size();
    const size_t first = std::min<size_t>(s.desc.length, size - s.offset);
    auto* p = static_cast<uint8_t*>(data);
    if (first) memcpy(p, &m_bytes[s.offset], first);
    if (s.desc.length > first) memcpy(p + first, &m_bytes[0], s.desc.length - first);
    if (desc) *desc = s.desc;
    m_nRead = static_cast<uint32_t>((s.offset + s.desc.length) % size);
    m_nUsed -= s.desc.length;
    m_nHead = static_cast<uint32_t>((m_nHead + 1) % m_slots.size());
    --m_nCount;
    return 1;
}

int AudioFrameQueue::FrontLength() {
    CAutoLock g(&m_lock);
    return m_nCount ? static_cast<int>(m_slots[m_nHead].desc.length) : -1;
}

int AudioFrameQueue::Count() {
    CAutoLock g(&m_lock);
    return m_nCount;
}

void AudioFrameQueue::Clear() {
    CAutoLock g(&m_lock);
    // m_nLastStamp is left alone, here and in Free, so LastStamp still gives the stamp of the last
    // frame taken.
    m_nHead = m_nTail = 0;
    m_nRead = m_nWrite = m_nUsed = 0;
    m_nCount = 0;
}

void AudioFrameQueue::Free() {
    CAutoLock g(&m_lock);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_bytes);
    std::vector<Slot>().swap(m_slots);
    m_nHead = m_nTail = 0;
    m_nRead = m_nWrite = m_nUsed = 0;
    m_nCount = 0;
}

uint64_t AudioFrameQueue::LastStamp() {
    CAutoLock g(&m_lock);
    return m_nLastStamp;
}
