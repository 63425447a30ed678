// The record-file search side of the simulated platform: result records as
// the storage and query servers send them, the storage server's answer to a
// date search and the directory server's TCP answer to a main-4 search,
// which checks the sub command against its own copy of the sub table.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sim/SimCodec.h"
#include "tools/sim/SimDirServer.h"
#include "tools/sim/SimMediaServer.h"

namespace sim {

// One result record; fields by their offset in the 316-byte record.
struct FoundFile {
    std::string name;      // 0, 216 bytes
    uint32_t w216 = 0;
    uint8_t b223 = 0, b225 = 0;
    uint16_t w226 = 0;
    uint32_t w228 = 0, w232 = 0;
    uint8_t b236 = 0, b237 = 0, b238 = 0, b239 = 0;
    uint32_t w240 = 0;
    uint8_t year = 0, month = 0, day = 0;  // 244-246, year minus 2000
    uint8_t b247 = 0;
    uint32_t w248 = 0, alarm = 0;
    uint32_t begSecond = 0, endSecond = 0;  // 256, 260
    std::string idno;      // 264, 32 bytes
    uint32_t channel = 0, size = 0, type = 0, location = 0, w312 = 0;  // 296-312
    bool withExtra = false;  // 476 bytes with the extra text at 316
    std::string extra;     // 160 bytes
};
Bytes EncodeFoundFile(const FoundFile& f);
// A type-16 result frame: sub-header {0, kind}, then the record bytes.
Bytes ResultFrame(uint32_t kind, const Bytes& record);

// The storage server's answer to the data link's search request: status 0,
// a kind-1 result frame per record (in order, duplicates as given), the end.
MediaScript DateSearchScript(std::vector<FoundFile> files);

// The directory server's copy of the sub-command table: the request sub
// for search type, location code and kind (0 plain and Ex, 1 MoreEx,
// 2 alarm); 0xFFFF for any other.
uint16_t SearchSubOf(int searchType, int locationCode, int kind);

// A query server answering main-4 searches of one search type.
class DirSearchAnswer {
public:
    explicit DirSearchAnswer(int searchType) : m_type(searchType) {}
    // Records to send and the result kind of each frame.
    void SetResults(std::vector<FoundFile> files, uint32_t kind);
    // The TCP script: a sub that is not the table's for the body's
    // location code (byte 84) and kind (from the body's length) gets status
    // 1 and is counted; 0xFFFF is answered with sub 0; else status 0, the
    // result frames and the end frame.
    TcpScript Script();
    int Mismatches() const { return m_mismatch; }

private:
    int m_type;
    std::mutex m_lock;
    std::vector<FoundFile> m_files;
    uint32_t m_kind = 8;
    std::atomic<int> m_mismatch{0};
};

}  // namespace sim
