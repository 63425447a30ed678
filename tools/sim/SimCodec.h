// Wire codecs of the simulated servers, written from the wire tables on
// their own (no code shared with the client libraries), so that a misreading
// on one side shows as a test failure.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);

// The 48-byte "#" command header.
struct Cmd {
    uint8_t magic = '#';
    uint8_t mark = 8;
    uint16_t seq = 0;
    uint8_t status = 0;
    uint8_t main = 0;
    uint16_t sub = 0;
    uint32_t total = 48;   // header + body
    std::string session;   // at most 32 characters on the wire
    uint8_t byte44 = 0;
    uint8_t byte45 = 0;
    uint8_t flags = 0;
    uint8_t byte47 = 0;
};
constexpr size_t kCmdBytes = 48;

// Encodes the header alone (total as given).
Bytes EncodeCmd(const Cmd& c);
// Header + body with total = 48 + body size.
Bytes EncodeCmdPacket(Cmd c, const Bytes& body);
// False when fewer than 48 bytes are given.
bool DecodeCmd(const uint8_t* p, size_t n, Cmd* out);

// The "@@@" frame header: short form below 0x10000 bytes, long form above.
Bytes EncodeFrame(uint8_t type, const Bytes& body);
// Header only, for a frame of totalLength bytes (header included).
Bytes EncodeFrameHeader(uint8_t type, uint32_t totalLength);
struct FrameHead {
    uint32_t length = 0;  // header included
    uint8_t type = 0;     // 0-63
    bool shortForm = false;
};
bool DecodeFrameHeader(const uint8_t* p, size_t n, FrameHead* out);

// A "@@@" frame a client sent, with the server's clock when it was whole.
struct ClientFrame {
    uint8_t type = 0;
    Bytes body;
    int connection = 0;  // 1-based, in the order accepted
    uint32_t tick = 0;
};
// The clock the servers stamp client frames with (tests give the library's
// millisecond tick, so jumps of its test offset show).
using SimClock = std::function<uint32_t()>;
uint32_t SteadyMs();
// Cuts the whole frames at the front of in (at most maxFrame bytes each) into
// out; a byte that starts no valid header counts in *stray and is skipped.
void CutClientFrames(Bytes& in, int connection, uint32_t tick, size_t maxFrame, std::vector<ClientFrame>* out,
                     size_t* stray);

// The 8-byte header of one chunk of a chunked reply.
Bytes EncodeChunkHead(uint16_t count, uint16_t length);

// Reply bodies of a TCP request.
Bytes BlockReply(uint8_t main, uint16_t sub, uint8_t status, uint8_t flags, const Bytes& body);
// Each chunk is announced with count (all chunks' count unless given).
Bytes ChunkedReply(uint8_t main, uint16_t sub, uint8_t status, uint8_t flags, const std::vector<Bytes>& chunks,
                   int countOverride = -1);

// The 204-byte server address record.
struct AddrRecord {
    std::string lan;        // at offset 4
    std::string further;    // behind the LAN address's terminator
    std::string client1;    // 132
    std::string client2;    // 164
    uint16_t secondPort = 0;
    uint16_t port = 0;
    uint16_t version = 0;
    bool lanUnterminated = false;  // fill the whole 128-byte area with the LAN text
};
Bytes EncodeAddrRecord(const AddrRecord& r);

}  // namespace sim
