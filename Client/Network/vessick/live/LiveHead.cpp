/*
 * Keeps the last stream head under m_lockHead and hands out copies in which the channel's own
 * codecs replace the general ones.
 */
#include "LiveHead.h"

#include <cstring>
#include <new>

#include "net/ByteOrder.h"

// For channel 2 the entry starts at 104 + 8 * 2 = 120, so the head needs 128 bytes; byte 120 goes
// to the word at 4 and byte 121 to the word at 8.
void PatchHeadForChannel(uint8_t* head, int length, int channel) {
    if (!head || channel < 0 || channel >= 16) return;
    const int entry = kHeadChannelTable + kHeadChannelEntry * channel;
    if (length < entry + kHeadChannelEntry) return;
    if (head[entry] != 0) WriteLE32(head + kHeadVideoCodec, head[entry]);
    if (head[entry + 1] != 0) WriteLE32(head + kHeadAudioCodec, head[entry + 1]);
}

CLiveHeadStore::CLiveHeadStore() : m_nCapacity(0), m_nLength(0) {}

void CLiveHeadStore::Store(const char* data, int length) {
    if (!data || length <= 0) return;
    CAutoLock lock(&m_lockHead);
    // A first head of 200 bytes allocates 1224, which then serves every head up to that size.
    if (m_nCapacity < length) {
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(length) + kHeadGrowRoom]);
        if (!grown) {
            // Forgets the older head, so a joining channel gets none rather than an outdated one.
            m_nLength = 0;
            return;
        }
        m_pHead = std::move(grown);
        m_nCapacity = length + kHeadGrowRoom;
    }
    memcpy(m_pHead.get(), data, static_cast<size_t>(length));
    m_nLength = length;
}

bool CLiveHeadStore::CopyForChannel(int channel, std::vector<uint8_t>* out) {
    {
        CAutoLock lock(&m_lockHead);
        if (m_nLength <= 0 || !m_pHead) return false;
        out->assign(m_pHead.get(), m_pHead.get() + m_nLength);
    }
    // Needs no lock, as it changes only the caller's copy.
    PatchHeadForChannel(out->data(), static_cast<int>(out->size()), channel);
    return true;
}

void CLiveHeadStore::Clear() {
    CAutoLock lock(&m_lockHead);
    m_nLength = 0;
}

int CLiveHeadStore::Length() {
    CAutoLock lock(&m_lockHead);
    return m_nLength;
}

int CLiveHeadStore::Capacity() {
    CAutoLock lock(&m_lockHead);
    return m_nCapacity;
}
