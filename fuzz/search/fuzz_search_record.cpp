// Both searches' result mapping over arbitrary records: the record handed
// to the host always has its texts terminated within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "search/SearchRecord.h"

namespace {
// Runs every input through the by-date and the directory mapper in turn, filling one shared output
// record, and aborts as soon as a field breaks its rule. The fields are checked only when a mapper
// reports success.
void CheckTerminated(const char* field, size_t size) {
    if (!std::memchr(field, 0, size)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rec(data, data + size);
    const SearchDay day{2024, 2, 29};
    _tagGPSFile f;
    if (MapDateSearchRecord(rec.data(), rec.size(), "FUZZ-IDNO", day, size & 1, &f)) {
        CheckTerminated(f.szFile, 216);
        CheckTerminated(f.szDevIDNO, 32);
        if (f.nLocation != 1 || f.bHasExtra || f.szExtra[0]) std::abort();
        (void)DateSearchKey(rec.data());
    } else if (size >= kSearchRecordSize) {
        // A refusal is accepted only for input shorter than kSearchRecordSize; a record of full
        // length has to map whatever its bytes hold.
        std::abort();
    }
    if (MapDirSearchRecord(rec.data(), rec.size(), "FUZZ-IDNO", &f)) {
        CheckTerminated(f.szFile, 216);
        CheckTerminated(f.szDevIDNO, 32);
        CheckTerminated(f.szExtra, 160);
        if (f.bHasExtra != (size >= kSearchRecordExtraSize ? 1 : 0)) std::abort();
        if (f.nYear < 2000 || f.nYear > 2255) std::abort();
    }
    return 0;
}
