// Stream packets of the JT/T 1078 video standard: the magic "01cd", then a
// big-endian header whose length depends on the data type (30 bytes for
// video, 26 for audio, 18 for transparent data), then the body its 16-bit
// length field gives (gateways send up to 950 bytes, some more).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint8_t kJttMagic0 = 0x30, kJttMagic1 = 0x31, kJttMagic2 = 0x63, kJttMagic3 = 0x64;
constexpr int kJttMaxBody = 0xFFFF;
constexpr int kJttVideoHeaderLength = 30;
constexpr int kJttAudioHeaderLength = 26;
constexpr int kJttDataHeaderLength = 18;
// Magic up to and with the data-type byte: enough to know the header length.
constexpr int kJttFixedLength = 16;
constexpr int kJttMaxPacket = kJttVideoHeaderLength + kJttMaxBody;

enum JttDataType { kJttVideoI = 0, kJttVideoP = 1, kJttVideoB = 2, kJttAudio = 3, kJttTransparent = 4 };
enum JttSubPackage { kJttAtomic = 0, kJttFirst = 1, kJttLast = 2, kJttMiddle = 3 };
// Payload types of the video codecs.
constexpr int kJttPtH264 = 98;
constexpr int kJttPtH265 = 99;

struct JttHeader {
    int version = 0, padding = 0, extension = 0, csrcCount = 0;
    int marker = 0, payloadType = 0;
    uint16_t sequence = 0;
    uint8_t sim[6] = {};
    int channel = 0;
    int dataType = 0, subPackage = 0;
    uint64_t timestamp = 0;  // milliseconds; 0 for transparent data
    uint16_t lastIFrameInterval = 0, lastFrameInterval = 0;  // video only
    int bodyLength = 0;
    int headerLength = 0;
};

enum class JttHeaderResult { kNeedMore, kOk, kInvalid };

inline bool IsJttVideo(int dataType) { return dataType >= kJttVideoI && dataType <= kJttVideoB; }

// Offset of the first magic at or after `from`, or -1.
int FindJttMagic(const uint8_t* data, int length, int from);
// Header length of a data type; 0 for a type the standard does not define.
int JttHeaderLength(int dataType);
// Reads the header of the packet at `data` (which begins with the magic),
// only once all of its bytes are held. kInvalid (fields as far as read are
// filled in) for a version other than 2, an unknown data type or sub-package
// flag.
JttHeaderResult ReadJttHeader(const uint8_t* data, int length, JttHeader* out);
