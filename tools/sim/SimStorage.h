// The storage side of the simulated platform: what a data (storage) server
// and a query server send to the receive links, and the check of the data
// link's connect request, written from the wire tables.
#pragma once
#include <cstdint>
#include <string>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirServer.h"

namespace sim {

constexpr size_t kRequestBlockBytes = 624;
constexpr uint16_t kStorageLookupSub = 1;   // answered by 2
constexpr uint16_t kQueryLookupSub = 18;    // answered by 19
constexpr uint16_t kDataConnectSub = 5;     // answered by 6

// Type-16 data frame: the 8-byte sub-header (two 32-bit words) and the payload.
Bytes DataFrame(uint32_t first, uint32_t second, const Bytes& payload);
// Type-15 error frame with its 32-bit code.
Bytes ErrorFrame(uint32_t code);
// Type-14 end frame (empty body).
Bytes EndFrame();

// The request block of a link: 32-bit kind, the IDNO in 32 bytes, the rest
// as given (zero-padded to 624 bytes).
Bytes RequestBlock(uint32_t kind, const std::string& idno, const Bytes& rest = {});

// "" when got equals want; else the first difference (size or byte).
std::string DiffBytes(const Bytes& want, const Bytes& got);

// "" when req is, byte for byte, the data link's 672-byte connect request
// ("#" 3/5, sequence 0, status 0, the session, zero bytes 44-47, the block);
// otherwise what differs.
std::string CheckDataConnectRequest(const Request& req, const std::string& session, const Bytes& block);
// The same for an address lookup datagram: main 3, sub, the 628-byte body
// {server kind, block}.
std::string CheckLookupRequest(const Request& req, uint16_t sub, const std::string& session, uint32_t serverKind,
                               const Bytes& block);

// Answer to a lookup: result 0 and the server's address answer body.
UdpAction LookupAnswer(const AddrRecord& rec);
// Answer to a lookup with a non-zero result and no body.
UdpAction LookupFailure(uint8_t status);

// The query server's TCP answer: the "#" reply header to the request (status
// given) followed by frames.
Bytes QueryReply(const Request& req, uint8_t status, const std::vector<Bytes>& frames);

}  // namespace sim
