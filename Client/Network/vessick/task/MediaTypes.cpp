/*
 * Splits a media frame body into its little-endian sub-header fields and a payload pointer that
 * refers into the caller's body, so the result lasts only as long as that buffer.
 */
#include "MediaTypes.h"

#include "core/VessickLog.h"
#include "net/ByteOrder.h"

bool ReadMediaSubHeader(const char* body, int bodyLength, MediaSubHeader* out) {
    if (!body || !out || bodyLength < kMediaSubHeaderSize) {
        VessickLog(1, "ReadMediaSubHeader body of %d bytes is shorter than its sub-header, dropped", bodyLength);
        return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(body);
    out->first = ReadLE32(p);
    // A first word of 0x13 gives channel 3.
    out->channel = out->first & 0x0F;
    out->stampLow = ReadLE32(p + 8);
    out->stampHigh = ReadLE32(p + 12);
    out->payload = body + kMediaSubHeaderSize;
    out->payloadLength = bodyLength - kMediaSubHeaderSize;
    return true;
}
