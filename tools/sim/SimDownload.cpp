/*
 * Builds the byte bodies of simulated download answers and picks apart the requests that carry
 * device ids. Record makers produce fixed-size blocks prefilled with a fill byte, with only a few
 * fields set; body makers put counts or sizes in front and join the blocks. The zipped variants
 * pack the same joined records into one zip entry. Nothing checks record sizes or makes announced
 * values agree with the content, so a caller can compose inconsistent bodies as well. No state is
 * kept between calls.
 */
#include "tools/sim/SimDownload.h"

#include <cstring>

#include "tools/sim/SimZip.h"

namespace sim {

namespace {
Bytes Record(size_t size, uint8_t fill) { return Bytes(size, fill); }
// Writes text and a terminator at offset within a field of width bytes.
void PutText(Bytes& r, size_t offset, size_t width, const std::string& text) {
    // Clears the whole field first, so no fill byte follows a short text. A text of width bytes or
    // more is cut at width and leaves no zero in the field. The field must lie inside the record,
    // as nothing checks it.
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

// The name takes bytes 4 to 35; every other byte, the first four included, keeps the fill value.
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
// The two 32-byte fields touch: vehicle at 4 to 35, device at 36 to 67.
Bytes RelationRecord(const std::string& vehicle, const std::string& device, uint8_t fill) {
    Bytes r = Record(960, fill);
    PutText(r, 4, 32, vehicle);
    PutText(r, 36, 32, device);
    return r;
}
Bytes AppInfoRecord(uint8_t fill) { return Record(324, fill); }
// Unlike the group and vehicle records, the id field starts at byte 0.
Bytes StateRecordLong(const std::string& idno, uint8_t fill) {
    Bytes r = Record(176, fill);
    PutText(r, 0, 32, idno);
    return r;
}
Bytes StateRecordShort(const std::string& idno, uint32_t timeWord, uint8_t fill) {
    Bytes r = Record(104, fill);
    PutText(r, 0, 32, idno);
    // The word follows the id field, low byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) r[32 + i] = static_cast<uint8_t>(timeWord >> (8 * i));
    return r;
}

// Both counts come before any record. With 2 group records of 104 bytes and 3 vehicle records of
// 856, the body is 8 + 208 + 2568 = 2784 bytes.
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
    // The tail is not covered by the three counts.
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
    // The leading counts are all zero here; the real ones go into the sub-header that follows.
    Bytes out = Counts(0, 0, 0);
    // At least 16 bytes are laid out so the counts at 4 to 15 fit, while the length field gets the
    // option's low 16 bits as given. A length of 20 adds four zero bytes; a length of 8 is written
    // as 8 with 16 bytes present.
    Bytes sub(o.subHeaderLength >= 16 ? o.subHeaderLength : 16, 0);
    sub[0] = static_cast<uint8_t>(o.subHeaderLength);
    sub[1] = static_cast<uint8_t>(o.subHeaderLength >> 8);
    for (int k = 0; k < 3; ++k) {
        // UINT32_MAX means no override, so the real count is used. The three counts land at
        // offsets 4, 8 and 12.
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

// The values follow the per-device bytes and are not matched against the records. Two 176-byte
// records with two values give 4 + 352 + 2 + 8 = 366 bytes.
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
    // The size must match exactly: 3 ids need 104 bytes. The 64-bit product matters, since a count
    // of 0x08000000 times 32 would wrap to 0 in 32 bits and let an 8-byte body pass.
    r.wellFormed = body.size() == 8 + 32ull * r.count && body[5] == 0 && body[6] == 0 && body[7] == 0;
    // A malformed body of 8 bytes or more still reports count and byte4, but no ids.
    if (!r.wellFormed) return r;
    for (uint32_t i = 0; i < r.count; ++i) {
        const char* p = reinterpret_cast<const char*>(body.data() + 8 + 32 * i);
        // strnlen stops at 32, so an id that fills its field without a zero is read whole and
        // never runs into the next one.
        r.idnos.emplace_back(p, strnlen(p, 32));
    }
    return r;
}

// There is no count in front. Time words run 1, 2, 3 in list order, which tells the records apart
// even when an id repeats.
Bytes StatusPollAnswer(const std::vector<std::string>& idnos, const Bytes& tail) {
    Bytes out;
    uint32_t word = 1;
    for (const std::string& idno : idnos) {
        const Bytes r = StateRecordShort(idno, word++);
        out.insert(out.end(), r.begin(), r.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes TaggedRecord(size_t size, uint32_t tag, uint8_t fill) {
    Bytes r = Record(size, fill);
    // A record shorter than four bytes takes only the low bytes of the tag that fit.
    for (int i = 0; i < 4 && i < static_cast<int>(size); ++i) r[i] = static_cast<uint8_t>(tag >> (8 * i));
    return r;
}

Bytes CountedBody(const std::vector<Bytes>& records, size_t first) {
    Bytes out;
    PutU32(out, static_cast<uint32_t>(records.size()));
    // The argument first is the offset of the first record: 8 puts four zero bytes after the
    // count. It must be at least 4, or the resize cuts into the count.
    out.resize(first, 0);
    Append(out, records);
    return out;
}

// Each list carries its own count, and the number of lists is not written. {7, 8} and an empty
// list give the words 2, 7, 8, 0.
Bytes ArmShieldBody(const std::vector<std::vector<uint32_t>>& lists) {
    Bytes out;
    for (const auto& list : lists) {
        PutU32(out, static_cast<uint32_t>(list.size()));
        for (uint32_t v : list) PutU32(out, v);
    }
    return out;
}

Bytes MapTabBody(const std::vector<Bytes>& markers, const std::vector<Bytes>& lines) {
    // The third word is 0 for plain records and 1 in MapTabZipped.
    Bytes out = Counts(static_cast<uint32_t>(markers.size()), static_cast<uint32_t>(lines.size()), 0);
    Append(out, markers);
    Append(out, lines);
    return out;
}

Bytes MapTabZipped(const std::vector<Bytes>& markers, const std::vector<Bytes>& lines, const std::string& entryName,
                   bool corruptZip) {
    // The counts stay outside the zip and describe the records inside it, even when the entry is
    // truncated.
    Bytes out = Counts(static_cast<uint32_t>(markers.size()), static_cast<uint32_t>(lines.size()), 1);
    ZipEntry entry;
    entry.name = entryName;
    Append(entry.data, markers);
    Append(entry.data, lines);
    entry.truncateData = corruptZip;
    const Bytes zip = MakeZip({entry});
    out.insert(out.end(), zip.begin(), zip.end());
    return out;
}

// Lengths count bytes and no terminator follows. The texts "ab", "" and "c" give 6 + 4 + 5 = 15
// bytes.
Bytes MapFormatItem(const std::string& a, const std::string& b, const std::string& c) {
    Bytes out;
    for (const std::string* t : {&a, &b, &c}) {
        PutU32(out, static_cast<uint32_t>(t->size()));
        out.insert(out.end(), t->begin(), t->end());
    }
    return out;
}

// The mask is written as given and not derived from the sections, so the caller keeps the two in
// step.
Bytes UserConfigBody(uint32_t mask, const std::vector<Bytes>& sections) {
    Bytes out;
    PutU32(out, mask);
    Append(out, sections);
    return out;
}

Bytes TextSection(const std::string& text) {
    Bytes out;
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Only the records are counted; the block and the items follow with no count or length of their
// own.
Bytes RemindBody(const std::vector<Bytes>& records, const Bytes& block, const std::vector<Bytes>& items) {
    Bytes out = CountedBody(records);
    out.insert(out.end(), block.begin(), block.end());
    Append(out, items);
    return out;
}

// The two sizes add up to the item's length and overwrite its first four bytes. For 10 and 6 the
// item has 16 bytes and starts 0A 00 06 00. A sum below 4 leaves nothing but fill.
Bytes RemindItem(uint16_t first, uint16_t second, uint8_t fill) {
    Bytes r = Record(size_t{first} + second, fill);
    if (r.size() >= 4) {
        r[0] = static_cast<uint8_t>(first);
        r[1] = static_cast<uint8_t>(first >> 8);
        r[2] = static_cast<uint8_t>(second);
        r[3] = static_cast<uint8_t>(second >> 8);
    }
    return r;
}

// The item size is written once for all items and is not compared with their real lengths.
Bytes OnlineBody(const std::vector<Bytes>& records, const std::vector<Bytes>& items, uint32_t itemSize) {
    Bytes out = CountedBody(records);
    PutU32(out, static_cast<uint32_t>(items.size()));
    PutU32(out, itemSize);
    Append(out, items);
    return out;
}

Bytes BatchBody(uint32_t flags, const uint16_t sizes[3], const std::vector<Bytes> lists[3],
                const std::vector<Bytes>& items) {
    // The head is fixed at 132 bytes: flags at 0, three 16-bit sizes from 4 and three 16-bit
    // counts from 68, with the rest zero. For k = 1 the size is at 6 and the count at 70.
    Bytes out(132, 0);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(flags >> (8 * i));
    for (int k = 0; k < 3; ++k) {
        out[4 + 2 * k] = static_cast<uint8_t>(sizes[k]);
        out[5 + 2 * k] = static_cast<uint8_t>(sizes[k] >> 8);
        const size_t n = lists[k].size();
        // Only the low 16 bits of the count are kept, so a list of 65536 records would announce 0.
        out[68 + 2 * k] = static_cast<uint8_t>(n);
        out[69 + 2 * k] = static_cast<uint8_t>(n >> 8);
    }
    for (int k = 0; k < 3; ++k) Append(out, lists[k]);
    Append(out, items);
    return out;
}

Bytes BatchItem(uint32_t a, uint32_t b, uint8_t fill) {
    // Widening to size_t before adding keeps two large 32-bit sizes from wrapping where size_t is
    // 64 bits.
    Bytes r = Record(size_t{a} + b, fill);
    if (r.size() >= 16) {
        for (int i = 0; i < 4; ++i) {
            r[i] = static_cast<uint8_t>(a >> (8 * i));
            // The second size sits at byte 12, so bytes 4 to 11 keep the fill value. Items under
            // 16 bytes carry neither size.
            r[12 + i] = static_cast<uint8_t>(b >> (8 * i));
        }
    }
    return r;
}

std::vector<std::string> IdnoFields(const Bytes& body, size_t offset, uint32_t count) {
    std::vector<std::string> out;
    // All or nothing: if the last field would pass the end, the result is empty. Offset 8 with
    // count 3 needs 104 bytes.
    if (offset + 32ull * count > body.size()) return out;
    for (uint32_t i = 0; i < count; ++i) {
        const char* p = reinterpret_cast<const char*>(body.data() + offset + 32 * i);
        out.emplace_back(p, strnlen(p, 32));
    }
    return out;
}

}  // namespace sim
