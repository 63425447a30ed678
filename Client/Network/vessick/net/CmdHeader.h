// The 48-byte "#" command header of every directory-server request and reply
// and of the first exchange of a media or data session. Little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ByteOrder.h"

// Layout of the header; bytes are read and written through the functions
// below, never by casting received data to this type.
struct CmdHeader {
    uint8_t magic;          // '#'
    uint8_t mark;           // 8
    uint8_t sequence[2];    // chosen by the sender, echoed in the reply
    uint8_t status;         // 0 in requests, result code in replies
    uint8_t mainCmd;
    uint8_t subCmd[2];      // a reply carries the request's + 1
    uint8_t totalLength[4]; // header plus body
    char session[32];       // may fill the field without a terminator
    uint8_t terminator;     // 0
    uint8_t reserved1;
    uint8_t flags;          // TCP channel only
    uint8_t reserved2;
};
static_assert(sizeof(CmdHeader) == 48, "CmdHeader is 48 bytes");
static_assert(offsetof(CmdHeader, sequence) == 2 && offsetof(CmdHeader, status) == 4, "CmdHeader offsets");
static_assert(offsetof(CmdHeader, mainCmd) == 5 && offsetof(CmdHeader, subCmd) == 6, "CmdHeader offsets");
static_assert(offsetof(CmdHeader, totalLength) == 8 && offsetof(CmdHeader, session) == 12, "CmdHeader offsets");
static_assert(offsetof(CmdHeader, terminator) == 44 && offsetof(CmdHeader, flags) == 46, "CmdHeader offsets");

constexpr size_t kCmdHeaderSize = 48;
constexpr uint8_t kCmdMagic = 0x23;
constexpr uint8_t kCmdMark = 8;
constexpr size_t kCmdSessionSize = 32;

// Flags of a TCP request and of its reply.
constexpr uint8_t kCmdFlagTcpRequest = 0x08;
constexpr uint8_t kCmdFlagTcpClear = 0x30;    // cleared in a TCP request
constexpr uint8_t kCmdFlagZipMask = 0x07;     // == 1: zipped chunks
constexpr uint8_t kCmdFlagChunkedMask = 0xC0; // any set: chunked body

// Fills bytes 0-44; bytes 45-47 are left as they are. A null session writes
// 0 at byte 12 only.
void WriteCmdHeader(uint8_t* header, uint8_t mainCmd, uint16_t subCmd, uint32_t totalLength, const char* session,
                    uint16_t sequence);
// WriteCmdHeader, then byte 46 with bits 4-5 cleared and bit 3 set.
void WriteCmdHeaderTcp(uint8_t* header, uint8_t mainCmd, uint16_t subCmd, uint32_t totalLength, const char* session,
                       uint16_t sequence);

// The checks read only the first 48 bytes; callers make sure they hold them.
bool IsCmdHeader(const uint8_t* data);
bool CheckCmdHeader(const uint8_t* data, uint8_t mainCmd, uint16_t subCmd);
bool CheckCmdHeaderLength(const uint8_t* data, uint32_t length);

inline uint16_t GetCmdSequence(const uint8_t* h) { return ReadLE16(h + 2); }
inline uint8_t GetCmdStatus(const uint8_t* h) { return h[4]; }
inline uint8_t GetCmdMain(const uint8_t* h) { return h[5]; }
inline uint16_t GetCmdSub(const uint8_t* h) { return ReadLE16(h + 6); }
inline uint32_t GetCmdTotalLength(const uint8_t* h) { return ReadLE32(h + 8); }
inline uint8_t GetCmdFlags(const uint8_t* h) { return h[46]; }
inline bool IsCmdFlagZipped(uint8_t flags) { return (flags & kCmdFlagZipMask) == 1; }
inline bool IsCmdFlagChunked(uint8_t flags) { return (flags & kCmdFlagChunkedMask) != 0; }
