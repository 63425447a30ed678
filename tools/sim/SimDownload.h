// Reply bodies of the directory server's data downloads and readers of
// their requests, written from the wire tables on their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/SimCodec.h"

namespace sim {

// Records as the server lays them out; only the fields the client reads
// or traces are filled, the rest carries a fill byte so copies show.
Bytes GroupRecord(const std::string& name, uint8_t fill = 0x11);     // 104 bytes, name at 4
Bytes VehicleRecord(const std::string& name, uint8_t fill = 0x22);   // 856 bytes, name at 4
Bytes RelationRecord(const std::string& vehicle, const std::string& device, uint8_t fill = 0x33);  // 960
Bytes AppInfoRecord(uint8_t fill = 0x44);                            // 324
// Device states: IDNO at 0, the packed time word at 32.
Bytes StateRecordLong(const std::string& idno, uint8_t fill = 0x55);   // 176
Bytes StateRecordShort(const std::string& idno, uint32_t timeWord = 0, uint8_t fill = 0x66);  // 104

// Older device list: G at 0, V at 4, groups and vehicles from 8.
Bytes DevListExBody(const std::vector<Bytes>& groups, const std::vector<Bytes>& vehicles);
// JT/T 808 device list: G, V, R at 0, 4, 8, records from 12, then tail.
Bytes DevListJT808Body(const std::vector<Bytes>& groups, const std::vector<Bytes>& vehicles,
                       const std::vector<Bytes>& relations, const Bytes& tail = Bytes());
// Its zipped form: 12 zero bytes, the sub-header (length L at 0, the real
// counts at 4, 8, 12; L >= 16), then a zip image whose entry (named
// entryName) holds the records.
struct ZippedListOptions {
    uint16_t subHeaderLength = 16;
    std::string entryName = "Device";
    uint32_t countOverride[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};  // counts written, when set
    bool corruptZip = false;
};
Bytes DevListJT808Zipped(const std::vector<Bytes>& groups, const std::vector<Bytes>& vehicles,
                         const std::vector<Bytes>& relations, const ZippedListOptions& o = ZippedListOptions());
// Long-form device states: n at 0, n long records, n bytes, then n values
// (values may be fewer or absent to cut the reply short).
Bytes StateLongBody(const std::vector<Bytes>& records, const std::vector<uint32_t>& values, bool withValues);

// The state request: count at 0, the byte at 4, IDNOs at 8.
struct StateRequest {
    bool wellFormed = false;  // 8 + 32 * count bytes
    uint32_t count = 0;
    uint8_t byte4 = 0;
    std::vector<std::string> idnos;
};
StateRequest DecodeStateRequest(const Bytes& body);

// Status poll (main 2, sub 13): the request as DecodeStateRequest reads it
// (byte 4 is 0 there); the answer body is a 104-byte state record for each
// IDNO asked, then tail.
Bytes StatusPollAnswer(const std::vector<std::string>& idnos, const Bytes& tail = Bytes());

// Server tables and command answers.
// A record of size bytes: a 32-bit tag at 0, the fill byte after it.
Bytes TaggedRecord(size_t size, uint32_t tag, uint8_t fill);
// A count at 0, then the records from offset first (zero bytes between).
Bytes CountedBody(const std::vector<Bytes>& records, size_t first = 4);
// Arm shield: each list a count and its 32-bit values (lists 2 to 4 only
// when given).
Bytes ArmShieldBody(const std::vector<std::vector<uint32_t>>& lists);
// Map tables: M at 0, L at 4, the zip byte at 8, records from 12.
Bytes MapTabBody(const std::vector<Bytes>& markers, const std::vector<Bytes>& lines);
// Zipped: the 12-byte header with zip byte 1, then a zip image holding
// entryName (the records).
Bytes MapTabZipped(const std::vector<Bytes>& markers, const std::vector<Bytes>& lines,
                   const std::string& entryName = "Marker", bool corruptZip = false);
// A map-format item: three parts, each a 32-bit length and its bytes.
Bytes MapFormatItem(const std::string& a, const std::string& b, const std::string& c);
// User configuration: the mask, then the sections as given.
Bytes UserConfigBody(uint32_t mask, const std::vector<Bytes>& sections);
// A length-prefixed text section (bits 7 and 8).
Bytes TextSection(const std::string& text);
// Reminders: n, the records, the 16-byte block, items (lengths in their
// first two 16-bit words).
Bytes RemindBody(const std::vector<Bytes>& records, const Bytes& block, const std::vector<Bytes>& items);
// A reminder item of len bytes (len >= 4), split over its two words.
Bytes RemindItem(uint16_t first, uint16_t second, uint8_t fill);
// User online: n records of 160, then m items of s bytes.
Bytes OnlineBody(const std::vector<Bytes>& records, const std::vector<Bytes>& items, uint32_t itemSize);
// Batch data: the 132-byte header (flags, sizes at 4, 6, 8, counts at 68,
// 70, 72), the records of the three lists, then the items.
Bytes BatchBody(uint32_t flags, const uint16_t sizes[3], const std::vector<Bytes> lists[3],
                const std::vector<Bytes>& items);
// A batch item of a + b bytes: a at 0, b at 12.
Bytes BatchItem(uint32_t a, uint32_t b, uint8_t fill);

// The IDNOs of count 32-byte fields from offset in a request body (empty
// when they do not fit).
std::vector<std::string> IdnoFields(const Bytes& body, size_t offset, uint32_t count);

}  // namespace sim
