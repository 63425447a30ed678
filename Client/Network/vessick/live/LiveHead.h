// The stream head a live task received last, kept for channels that join
// later; each channel gets a copy patched with its own codecs.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/MutexLock.h"

// Per-channel codec entries of the head: 8 bytes each from offset 104.
constexpr int kHeadChannelTable = 104;
constexpr int kHeadChannelEntry = 8;
constexpr int kHeadVideoCodec = 4;
constexpr int kHeadAudioCodec = 8;
// Spare room a grown head buffer gets.
constexpr int kHeadGrowRoom = 1024;

// Writes the channel's codec bytes (when non-zero) over the head's codec
// words. A head too short to hold the channel's entry stays as it is.
void PatchHeadForChannel(uint8_t* head, int length, int channel);

class CLiveHeadStore {
public:
    CLiveHeadStore();
    CLiveHeadStore(const CLiveHeadStore&) = delete;
    CLiveHeadStore& operator=(const CLiveHeadStore&) = delete;

    // Keeps a copy of the head; the buffer grows to length + 1024 when small
    // and is reused otherwise.
    void Store(const char* data, int length);
    // Copy of the stored head patched for the channel; false without a head.
    // The stored head itself is never changed.
    bool CopyForChannel(int channel, std::vector<uint8_t>* out);
    void Clear();
    int Length();
    int Capacity();

private:
    CMutexLock m_lockHead;
    std::unique_ptr<uint8_t[]> m_pHead;
    int m_nCapacity;
    int m_nLength;
};
