/*
 * Serialises the device and stream fields at fixed little-endian offsets of a caller-supplied
 * buffer, narrowing some of them on the way.
 */
#include "StreamDescriptor.h"

#include <cstring>

#include "net/ByteOrder.h"

void WriteStreamDescriptor(uint8_t* out, const StreamDescriptorFields& f) {
    WriteLE32(out + kDescOffMediaType, f.mediaType);
    // 31 characters at most, zero-filled up to 31 bytes; byte 35 untouched.
    uint8_t* id = out + kDescOffIDNO;
    memset(id, 0, kDescIDNOSize - 1);
    if (f.devIDNO) {
        size_t n = strnlen(f.devIDNO, kDescIDNOSize - 1);
        memcpy(id, f.devIDNO, n);
    }
    WriteLE32(out + kDescOffChannel, static_cast<uint32_t>(f.channel));
    // Only the low byte counts, read as signed: 0x1FF is cut to 0xFF, becomes -1 and goes out as
    // FF FF FF FF.
    int32_t stream = static_cast<int8_t>(static_cast<uint8_t>(f.streamType & 0xFF));
    WriteLE32(out + kDescOffStreamType, static_cast<uint32_t>(stream));
    WriteLE16(out + kDescOffValue, static_cast<uint16_t>(f.value & 0xFFFF));
    uint16_t flags = static_cast<uint16_t>((f.requestFlag1 ? 1 : 0) | (f.requestFlag2 ? 2 : 0));
    WriteLE16(out + kDescOffFlags, flags);
}
