/*
 * Writes and reads 8-byte frame headers and cuts a received byte stream into frames. AppendData
 * adds bytes at m_fill, GetPacket looks for the next whole frame from m_readPos, and ReleasePacket
 * moves m_readPos past it. Throughout, m_readPos stays at or below m_fill, and m_fill at or below
 * m_capacity.
 */
#include "AVParse.h"

#include <cstdlib>
#include <cstring>

#include "ByteOrder.h"
#include "NetLog.h"

uint32_t WriteAVHeader(uint8_t* h, uint32_t type, uint32_t totalLength) {
    h[0] = h[1] = h[2] = '@';
    h[3] = 'd';
    h[4] = 'c';
    h[5] = static_cast<uint8_t>((type & 0x3F) | 0x40);
    WriteLE16(h + 6, static_cast<uint16_t>(totalLength));
    // Lengths above 65535 need bytes 3 and 4 for the upper half, and clearing bit 0x40 marks this
    // form for GetAVPacketLength. A length of 70000 gives 4464 in bytes 6 and 7, 1 in byte 3 and 0
    // in byte 4.
    if (totalLength >> 16) {
        h[3] = static_cast<uint8_t>(totalLength >> 16);
        h[4] = static_cast<uint8_t>(totalLength >> 24);
        h[5] = static_cast<uint8_t>(type & 0x3F);
    }
    return totalLength;
}

uint32_t GetAVPacketLength(const uint8_t* h) {
    uint32_t low = ReadLE16(h + 6);
    if (h[5] & 0xC0) return low;
    return low | (static_cast<uint32_t>(h[3]) << 16) | (static_cast<uint32_t>(h[4]) << 24);
}

int GetAVPacketType(const uint8_t* h) {
    // The type is a signed 6-bit number: 31 stays 31, 32 becomes -32 and 63 becomes -1.
    int t = h[5] & 0x3F;
    return t >= 32 ? t - 64 : t;
}

uint32_t WriteAVDataHeader(uint8_t* h, uint32_t payloadLength, uint32_t first, uint32_t second) {
    // The 16 bytes are the header and two 32-bit words, so a payload of 100 is announced as 116.
    // Note that second is stored ahead of first.
    WriteAVHeader(h, kAVDataFrameType, payloadLength + 16);
    WriteLE32(h + 8, second);
    WriteLE32(h + 12, first);
    return payloadLength + 16;
}

int AppendToBuffer(const void* source, size_t length, uint8_t** buffer, size_t* capacity, size_t* fill,
                   size_t growStep) {
    if (!buffer || !capacity || !fill || *fill > *capacity) return 0;
    if (length == 0) return 1;
    if (!source || length > SIZE_MAX - *fill) return 0;
    if (*fill + length > *capacity) {
        size_t cap = *capacity;
        if (length > SIZE_MAX - cap || growStep > SIZE_MAX - cap - length) return 0;
        // Rounds down to a multiple of 4, which can undercut the need: 0 + 5 + 1 gives 4, and the
        // next line raises it to 5.
        size_t newCap = (cap + length + growStep) & ~static_cast<size_t>(3);
        if (newCap < *fill + length) newCap = *fill + length;  // a step below 4 must still fit
        auto* p = static_cast<uint8_t*>(std::malloc(newCap));
        if (p) {
            // The old block is freed only after its bytes are copied; if malloc fails, buffer,
            // capacity and fill stay as they were and the check below returns 0.
            if (*fill) std::memcpy(p, *buffer, *fill);
            std::free(*buffer);
            *buffer = p;
            *capacity = newCap;
        }
    }
    if (*fill + length > *capacity) return 0;
    std::memcpy(*buffer + *fill, source, length);
    *fill += length;
    return 1;
}

CAVParse::CAVParse()
    : m_buffer(nullptr), m_capacity(0), m_fill(0), m_readPos(0), m_packet{}, m_maxFrame(kAVMaxFrameLength),
      m_badHeaders(0) {}

CAVParse::~CAVParse() { std::free(m_buffer); }

void CAVParse::SetBufferSize(size_t size) {
    std::free(m_buffer);
    m_buffer = size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
    m_capacity = m_buffer ? size : 0;
    // Keep the invariant even when a caller resizes a filled parser.
    if (m_fill > m_capacity) m_fill = m_capacity;
    if (m_readPos > m_fill) m_readPos = m_fill;
}

void CAVParse::Clear() {
    m_fill = 0;
    m_readPos = 0;
    m_packet = AVPacket{};
}

int CAVParse::AppendData(const void* data, size_t length) {
    CAutoLock lock(&m_lock);
    // A block is taken whole or dropped whole, and the return value is 0 either way.
    if (!AppendToBuffer(data, length, &m_buffer, &m_capacity, &m_fill, kAVParseGrowStep))
        NetLog(NET_LOG_ERROR, "CAVParse: %zu bytes dropped, buffer cannot grow", length);
    return 0;
}

long CAVParse::FindMagic(size_t from) const {
    if (m_fill < kAVHeaderSize) return -1;
    // Limiting the search to this position also keeps the reads at p + 1 and p + 2 inside the
    // filled part.
    const size_t last = m_fill - kAVHeaderSize;  // a whole header must fit
    size_t p = from;
    while (p <= last) {
        const void* at = std::memchr(m_buffer + p, '@', last - p + 1);
        if (!at) return -1;
        p = static_cast<size_t>(static_cast<const uint8_t*>(at) - m_buffer);
        if (m_buffer[p + 1] == '@' && m_buffer[p + 2] == '@') return static_cast<long>(p);
        ++p;
    }
    return -1;
}

// Null means that more data is needed. A frame that is not released is found again by the next
// call, because m_readPos does not move here.
AVPacket* CAVParse::GetPacket() {
    for (;;) {
        if (m_fill - m_readPos < kAVHeaderSize) return nullptr;
        long found = FindMagic(m_readPos);
        if (found < 0) {
            // A magic may begin in the last 7 bytes.
            const size_t keep = kAVHeaderSize - 1;
            if (m_fill >= keep) {
                std::memmove(m_buffer, m_buffer + m_fill - keep, keep);
                m_fill = keep;
            }
            m_readPos = 0;
            return nullptr;
        }
        const size_t p = static_cast<size_t>(found);
        const uint32_t n = GetAVPacketLength(m_buffer + p);
        if (n < kAVHeaderSize || n > m_maxFrame) {
            ++m_badHeaders;
            NetLog(NET_LOG_WARN, "CAVParse: frame header with length %u skipped", n);
            // Advances by one byte only, so a real header that begins inside the rejected one is
            // still found.
            m_readPos = p + 1;
            continue;
        }
        if (n <= m_fill - p) {
            // Points into m_buffer without a copy, so it holds only until the buffer is next
            // moved, refilled or reallocated.
            m_packet.pData = m_buffer + p;
            m_packet.nLength = n;
            m_packet.nType = GetAVPacketType(m_buffer + p);
            m_packet.nOffset = p;
            return &m_packet;
        }
        if (p > 0) {
            // Moves the unfinished frame to the front, so the next call finds its header at once
            // and the space before it is free for new data.
            std::memmove(m_buffer, m_buffer + p, m_fill - p);
            m_fill -= p;
            m_readPos = 0;
        }
        return nullptr;
    }
}

void CAVParse::ReleasePacket(AVPacket* packet) {
    if (!packet) return;
    // Relies on the offset from GetPacket, so the buffer must not have been shifted in between.
    size_t end = packet->nOffset + packet->nLength;
    m_readPos = end > m_fill ? m_fill : end;
    packet->pData = nullptr;
    packet->nLength = 0;
    packet->nType = 0;
}

void CAVParse::Compact() {
    // Drops the bytes already read; a packet still in use would lose its place, so release it
    // first.
    if (m_readPos > 0 && m_fill > 0) {
        std::memmove(m_buffer, m_buffer + m_readPos, m_fill - m_readPos);
        m_fill -= m_readPos;
        m_readPos = 0;
    }
}
