/*
 * Builds a zip image in memory in one pass over the entries. Each entry appends its local header
 * and data to the output and its directory record to a second buffer, which is joined on after the
 * last entry and followed by the end record. The options that spoil an entry act on the values
 * before either header is written, so both headers carry the same figures.
 */
#include "tools/sim/SimZip.h"

#include <zlib.h>

#include <stdexcept>

#include "tools/sim/SimCodec.h"

namespace sim {

// Negative window bits make zlib leave out its own header and checksum, as zip data needs. The
// buffer is sized by deflateBound so that one Z_FINISH call can complete; any other result throws,
// after the stream is freed.
static std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& in) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    std::vector<uint8_t> out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

std::vector<uint8_t> MakeZip(const std::vector<ZipEntry>& entries) {
    Bytes out, central;
    const uint16_t dosTime = 0x6000, dosDate = 0x5A21;
    for (const ZipEntry& e : entries) {
        Bytes comp = e.deflate ? RawDeflate(e.data) : e.data;
        // The checksum covers the uncompressed data, so neither the method nor a later cut changes
        // it.
        uint32_t crc = static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
        if (e.badCrc) crc ^= 0x5A5A5A5A;
        // Zero is a declared size too; only a negative value selects the true one.
        const uint32_t usize = static_cast<uint32_t>(e.declaredSize >= 0 ? e.declaredSize : static_cast<int64_t>(e.data.size()));
        // The cut comes before csize is taken, so 100 compressed bytes become 50 and the headers
        // say 50. Offsets of later entries stay right.
        if (e.truncateData) comp.resize(comp.size() / 2);
        const uint32_t csize = static_cast<uint32_t>(comp.size());
        const uint16_t method = e.deflate ? 8 : 0;
        // Taken before the local header is appended, so it points at that header; the first
        // entry's is 0.
        const uint32_t offset = static_cast<uint32_t>(out.size());

        PutU32(out, 0x04034b50);
        PutU16(out, 20);
        PutU16(out, 0);
        PutU16(out, method);
        PutU16(out, dosTime);
        PutU16(out, dosDate);
        PutU32(out, crc);
        PutU32(out, csize);
        PutU32(out, usize);
        PutU16(out, static_cast<uint16_t>(e.name.size()));
        PutU16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), comp.begin(), comp.end());

        PutU32(central, 0x02014b50);
        PutU16(central, 20);
        PutU16(central, 20);
        PutU16(central, 0);
        PutU16(central, method);
        PutU16(central, dosTime);
        PutU16(central, dosDate);
        PutU32(central, crc);
        PutU32(central, csize);
        PutU32(central, usize);
        PutU16(central, static_cast<uint16_t>(e.name.size()));
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU32(central, 0);
        PutU32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    const uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    PutU32(out, 0x06054b50);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, static_cast<uint16_t>(entries.size()));
    PutU16(out, static_cast<uint16_t>(entries.size()));
    PutU32(out, static_cast<uint32_t>(central.size()));
    PutU32(out, cdOffset);
    PutU16(out, 0);
    return out;
}

std::vector<uint8_t> MakeZip1(const std::string& name, const std::vector<uint8_t>& data) {
    ZipEntry e;
    e.name = name;
    e.data = data;
    return MakeZip({e});
}

}  // namespace sim
