#include "tools/sim/SimDownload.h"

#include <cstring>

#include "tools/sim/SimZip.h"

namespace sim {

namespace {
Bytes Record(size_t size, uint8_t fill) { return Bytes(size, fill); }
// Writes text and a terminator at offset within a field of width bytes.
void PutText(Bytes& r, size_t offset, size_t width, const std::string& text) {
    std::memset(r.data() + offset, 0, width);
    std::memcpy(r.data() + offset, text.data(), text.size() < width ? text.size() : width);
}
void Append(Bytes& out, const std::vector<Bytes>& records) {
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
}
Bytes Counts(uint32_t a, uint32_t b, uint32_t c) {
    Bytes out;
    PutU32(out, a);
    PutU32(out, b);
    PutU32(out, c);
    return out;
}
}  // namespace

Bytes GroupRecord(const std::string& name, uint8_t fill) {
    Bytes r = Record(104, fill);
    PutText(r, 4, 32, name);
    return r;
}
Bytes VehicleRecord(const std::string& name, uint8_t fill) {
    Bytes r = Record(856, fill);
    PutText(r, 4, 32, name);
    return r;
}
Bytes RelationRecord(const std::string& vehicle, const std::string& device, uint8_t fill) {
    Bytes r = Record(960, fill);
    PutText(r, 4, 32, vehicle);
    PutText(r, 36, 32, device);
    return r;
}
Bytes AppInfoRecord(uint8_t fill) { return Record(324, fill); }
Bytes StateRecordLong(const std::string& idno, uint8_t fill) {
    Bytes r = Record(176, fill);
    PutText(r, 0, 32, idno);
    return r;
}
Bytes StateRecordShort(const std::string& idno, uint32_t timeWord, uint8_t fill) {
    Bytes r = Record(104, fill);
    PutText(r, 0, 32, idno);
    for (int i = 0; i < 4; ++i) r[32 + i] = static_cast<uint8_t>(timeWord >> (8 * i));
    return r;
}

Bytes DevListExBody(const std::vector<Bytes>& groups, const std::vector<Bytes>& vehicles) {
    Bytes out;
    PutU32(out, static_cast<uint32_t>(groups.size()));
    PutU32(out, static_cast<uint32_t>(vehicles.size()));
    Append(out, groups);
    Append(out, vehicles);
    return out;
}

Bytes DevListJT808Body(const std::vector<Bytes>& groups, const std::vector<Bytes>& vehicles,
                       const std::vector<Bytes>& relations, const Bytes& tail) {
    Bytes out = Counts(static_cast<uint32_t>(groups.size()), static_cast<uint32_t>(vehicles.size()),
                       static_cast<uint32_t>(relations.size()));
    Append(out, groups);
    Append(out, vehicles);
    Append(out, relations);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes DevListJT808Zipped(const std::vector<Bytes>& groups, const std::vector<Bytes>& vehicles,
                         const std::vector<Bytes>& relations, const ZippedListOptions& o) {
    Bytes records;
    Append(records, groups);
    Append(records, vehicles);
    Append(records, relations);
    const uint32_t real[3] = {static_cast<uint32_t>(groups.size()), static_cast<uint32_t>(vehicles.size()),
                              static_cast<uint32_t>(relations.size())};
    Bytes out = Counts(0, 0, 0);
    Bytes sub(o.subHeaderLength >= 16 ? o.subHeaderLength : 16, 0);
    sub[0] = static_cast<uint8_t>(o.subHeaderLength);
    sub[1] = static_cast<uint8_t>(o.subHeaderLength >> 8);
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = o.countOverride[k] != UINT32_MAX ? o.countOverride[k] : real[k];
        for (int i = 0; i < 4; ++i) sub[4 + 4 * k + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    out.insert(out.end(), sub.begin(), sub.end());
    ZipEntry entry;
    entry.name = o.entryName;
    entry.data = records;
    entry.truncateData = o.corruptZip;
    const Bytes zip = MakeZip({entry});
    out.insert(out.end(), zip.begin(), zip.end());
    return out;
}

Bytes StateLongBody(const std::vector<Bytes>& records, const std::vector<uint32_t>& values, bool withValues) {
    Bytes out;
    PutU32(out, static_cast<uint32_t>(records.size()));
    Append(out, records);
    out.insert(out.end(), records.size(), 0x7e);  // one byte per device
    if (withValues)
        for (uint32_t v : values) PutU32(out, v);
    return out;
}

StateRequest DecodeStateRequest(const Bytes& body) {
    StateRequest r;
    if (body.size() < 8) return r;
    r.count = GetU32(body.data());
    r.byte4 = body[4];
    r.wellFormed = body.size() == 8 + 32ull * r.count && body[5] == 0 && body[6] == 0 && body[7] == 0;
    if (!r.wellFormed) return r;
    for (uint32_t i = 0; i < r.count; ++i) {
        const char* p = reinterpret_cast<const char*>(body.data() + 8 + 32 * i);
        r.idnos.emplace_back(p, strnlen(p, 32));
    }
    return r;
}

}  // namespace sim
