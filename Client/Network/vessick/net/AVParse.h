// The 8-byte "@@@" stream frame header and the parser that cuts a received
// byte stream into frames.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/MutexLock.h"

// Short form (length below 0x10000): "@@@" 'd' 'c', type | 0x40, length.
// Long form: "@@@", length bits 16-31, type (bits 6-7 clear), length bits 0-15.
struct StreamFrameHeader {
    uint8_t magic[3];
    uint8_t lenHigh[2];  // "dc" in the short form
    uint8_t type;
    uint8_t lenLow[2];
};
static_assert(sizeof(StreamFrameHeader) == 8, "StreamFrameHeader is 8 bytes");
static_assert(offsetof(StreamFrameHeader, type) == 5 && offsetof(StreamFrameHeader, lenLow) == 6,
              "StreamFrameHeader offsets");

constexpr size_t kAVHeaderSize = 8;
constexpr uint32_t kAVDataFrameType = 16;
constexpr size_t kAVParseGrowStep = 51200;
// Frames announcing more than this are taken as garbage: no protocol on the
// framing sends a frame this large, and a bad length must not make the
// parser wait for (or allocate) gigabytes.
constexpr uint32_t kAVMaxFrameLength = 8u * 1024 * 1024;

// Returns totalLength.
uint32_t WriteAVHeader(uint8_t* header, uint32_t type, uint32_t totalLength);
uint32_t GetAVPacketLength(const uint8_t* header);
// Signed 6-bit frame type of byte 5: 0-31 as they are, 32-63 as -32 to -1.
int GetAVPacketType(const uint8_t* header);
// Type 16 frame: header, second at offset 8, first at 12; returns payloadLength + 16.
uint32_t WriteAVDataHeader(uint8_t* header, uint32_t payloadLength, uint32_t first, uint32_t second);

// Appends length bytes behind the fill count, growing the buffer (malloc'd)
// to (capacity + length + growStep) rounded down to a multiple of 4 when it
// is too small. Returns 1 when stored, 0 when the bytes could not be stored
// (allocation failure or size overflow); nothing changes then.
int AppendToBuffer(const void* source, size_t length, uint8_t** buffer, size_t* capacity, size_t* fill,
                   size_t growStep);

struct AVPacket {
    const uint8_t* pData;  // first header byte
    uint32_t nLength;      // header included
    int nType;
    size_t nOffset;        // of the frame in the parser's buffer
};

class CAVParse {
public:
    CAVParse();
    virtual ~CAVParse();
    CAVParse(const CAVParse&) = delete;
    CAVParse& operator=(const CAVParse&) = delete;

    void SetBufferSize(size_t size);
    void Clear();
    int AppendData(const void* data, size_t length);
    // The next complete frame, or null. Frames announcing fewer than 8 bytes
    // or more than the maximum frame length are skipped (logged) and the
    // parser resynchronises on the next magic.
    AVPacket* GetPacket();
    void ReleasePacket(AVPacket* packet);
    void Compact();

    void SetMaxFrameLength(uint32_t n) { m_maxFrame = n < kAVHeaderSize ? kAVHeaderSize : n; }
    size_t GetCapacity() const { return m_capacity; }
    size_t GetFill() const { return m_fill; }
    size_t GetReadPos() const { return m_readPos; }
    // Bad frame headers skipped so far.
    uint64_t GetBadHeaderCount() const { return m_badHeaders; }

private:
    long FindMagic(size_t from) const;

    CMutexLock m_lock;
    uint8_t* m_buffer;
    size_t m_capacity;
    size_t m_fill;
    size_t m_readPos;
    AVPacket m_packet;
    uint32_t m_maxFrame;
    uint64_t m_badHeaders;
};
