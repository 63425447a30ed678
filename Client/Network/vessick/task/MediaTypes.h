// Callback types, message codes and frame helpers shared by every media task
// and its sessions.
#pragma once
#include <cstddef>
#include <cstdint>

// Message callback of the media tasks (code, user).
typedef void (*FUNMsgCB)(int nMsg, void* pUsr);
// Frames handed to the host (data valid during the call only).
typedef void (*FUNFrameCB)(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                           void* user);

// Codes of FUNMsgCB raised by the task base, the address request and the
// sessions. Subclasses add their own.
enum MediaMsgCode : int {
    kMsgStatusOk = 0,        // status frame 0; live view: stream accepted
    kMsgNoAddr = -1,         // no address answer in time, or an unknown result
    kMsgAddrRefused = -2,    // address answer result 2
    kMsgLinkFailed = -4,     // no candidate connected, no reply in time, link broke
    kMsgStreamAccepted = -5, // stream reply result 0 or 2
    kMsgStatusStop = -6,     // status frame 5 or unknown
    kMsgReply3 = -9,         // stream reply result 3
    kMsgReplyOther = -11,    // stream reply result not 0, 2, 3, 5
    kMsgStatus6 = -13,       // status frame 6
    kMsgReply5 = -14,        // stream reply result 5
    kMsgStatus7 = -15,       // status frame 7
    kMsgAddr45 = -17,        // address answer result 45
};

// "@@@" frame types of an open media session.
enum MediaFrameType : uint8_t {
    kFrameKeyVideo = 1,
    kFrameVideo = 2,
    kFrameAudio = 4,
    kFrameStatus = 5,
    kFrameKeepAlive = 6,
    kFrameStop = 8,
    kFrameOpenAudio = 13,
    kFrameUserData = 25,
    kFramePtz = 26,
    kFrameChannelMask = 28,
    kFrameSwitchStream = 31,
};

// The 16-byte sub-header in front of the payload of a media frame body:
// channel in the low 4 bits of the first word, a word not used, stamp low,
// stamp high (32-bit little-endian each).
constexpr int kMediaSubHeaderSize = 16;
struct MediaSubHeader {
    uint32_t channel;   // low 4 bits of the first word
    uint32_t first;     // the first word as it stands
    uint32_t stampLow;
    uint32_t stampHigh;
    const char* payload;
    int payloadLength;  // never negative
};
// False (and a log line) when the body is shorter than the sub-header; the
// frame is then dropped by the caller.
bool ReadMediaSubHeader(const char* body, int bodyLength, MediaSubHeader* out);

// The low 32 bits of an object's address, as its log lines name it.
inline unsigned LogId(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
