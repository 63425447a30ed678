// The 48-byte device and stream descriptor (body of a stream request, and
// part of the address request) and the sizes of the address exchange.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kStreamDescriptorSize = 48;
constexpr size_t kDescIDNOSize = 32;  // 31 characters written, byte 35 left alone

struct StreamDescriptorFields {
    uint32_t mediaType = 0;
    const char* devIDNO = nullptr;
    int32_t channel = 0;
    int32_t streamType = 0;   // the low byte goes out, sign-extended
    uint32_t value = 0;       // the low 16 bits go out
    int requestFlag1 = 0;     // flags bit 0
    int requestFlag2 = 0;     // flags bit 1
};

// Offsets of the descriptor.
constexpr size_t kDescOffMediaType = 0;
constexpr size_t kDescOffIDNO = 4;
constexpr size_t kDescOffChannel = 36;
constexpr size_t kDescOffStreamType = 40;
constexpr size_t kDescOffValue = 44;
constexpr size_t kDescOffFlags = 46;

// Writes the 48 bytes at out; out[35] is not written (callers zero the area).
void WriteStreamDescriptor(uint8_t* out, const StreamDescriptorFields& f);

// Address request: "#" main 3 sub 1, 628-byte body (server kind, the task's
// 48-byte block, 576 reserved bytes), total 676. Answer: main 3 sub 2.
constexpr uint8_t kAddrReqMain = 3;
constexpr uint16_t kAddrReqSub = 1;
constexpr uint16_t kAddrAnsSub = 2;
constexpr size_t kAddrReqBodySize = 628;
constexpr size_t kAddrReqTotal = 676;
constexpr size_t kAddrReqBlockOffset = 4;

// Answer body: the 204-byte record, the audio codec at 204; the 432-byte
// form (total length 480) adds the HTTP-stream fields.
constexpr size_t kAddrAnsCodecOffset = 204;
constexpr size_t kAddrAnsShortBody = 208;
constexpr size_t kAddrAnsLongBody = 432;
constexpr size_t kAddrAnsLastPathOffset = 240;   // 128 bytes
constexpr size_t kAddrAnsLastPathSize = 128;
constexpr size_t kAddrAnsFirstPathOffset = 368;  // up to the path number
constexpr size_t kAddrAnsFirstPathSize = 32;
constexpr size_t kAddrAnsPathNumberOffset = 400;
constexpr size_t kAddrAnsFlagOffset = 401;
static_assert(kAddrAnsFirstPathOffset + kAddrAnsFirstPathSize == kAddrAnsPathNumberOffset,
              "the first path text ends where the path number starts");
static_assert(kAddrAnsLastPathOffset + kAddrAnsLastPathSize == kAddrAnsFirstPathOffset, "path fields");
