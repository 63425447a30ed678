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

}  // namespace sim
