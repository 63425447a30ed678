/*
 * Cuts downloaded replies into typed reports: each analysis reads the counts at the front, checks
 * that the records they announce fit the reply, and only then adds reports to the CDownReports.
 * The checks come first because AddRecords does none of its own. JT/T 808 lists may arrive zipped;
 * such a list is rebuilt in its plain layout and goes through the same code as an unzipped one.
 * Sizes are computed in 64 bits, so large counts from the wire cannot wrap into a length that
 * seems to fit.
 */
#include "down/DownAnalysis.h"

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "dirsvr/ZipEntry.h"

namespace {
constexpr size_t kListHeader = 12;
constexpr size_t kZipSubHeaderMin = 16;

bool Within(size_t length, uint64_t need) { return need <= static_cast<uint64_t>(length); }

// count records of size from offset, each one report; the caller has
// checked that they lie in the reply.
void AddRecords(CDownReports* out, const uint8_t* base, size_t* offset, uint32_t count, size_t size, int kind,
                size_t reportedLength, DownTrace trace) {
    for (uint32_t i = 0; i < count; ++i) {
        // The offset belongs to the caller and moves past each record, so successive calls walk
        // through adjoining sections.
        out->AddSized(kind, base + *offset, size, reportedLength, -1, trace);
        *offset += size;
    }
}

// The three counts of a JT/T 808 list header.
struct ListCounts {
    uint32_t groups, vehicles, relations;
    uint64_t Total() const { return DownListTotal(groups, vehicles, relations); }
};
ListCounts ReadCounts(const uint8_t* p) { return ListCounts{ReadLE32(p), ReadLE32(p + 4), ReadLE32(p + 8)}; }

// Steps 2 and 3 of the JT/T 808 list over a buffer that needs no unpacking.
bool AnalyPlainJT808List(const DownInput& in, const uint8_t* buf, size_t len, CDownReports* out) {
    // The buffer must hold at least the 12 count bytes; both callers see to that.
    const ListCounts c = ReadCounts(buf);
    const uint64_t total = c.Total();
    if (!Within(len, total)) return out->Refuse("device list counts run past the reply");
    if (in.lengthCB) {
        out->Add(5, buf, len);
        // Kind 6 is sent only when bytes follow the counted part. With 2 groups and 1 vehicle the
        // total is 12 + 208 + 856 = 1076, so a reply of 1100 bytes gives a kind 6 report of 24.
        if (total != 0 && total < len) out->Add(6, buf + total, len - static_cast<size_t>(total));
        return true;
    }
    size_t at = kListHeader;
    AddRecords(out, buf, &at, c.groups, kDownGroupSize, 1, 0, kTraceCompany);
    AddRecords(out, buf, &at, c.vehicles, kDownVehicleSize, 0, 0, kTraceVehicle);
    AddRecords(out, buf, &at, c.relations, kDownRelationSize, 4, 0, kTraceRelation);
    return true;
}
}  // namespace

uint64_t DownListTotal(uint32_t groups, uint32_t vehicles, uint32_t relations) {
    // The sizes are widened before the multiplication; even three counts of 2^32 - 1 stay far
    // below the 64-bit limit.
    return kListHeader + uint64_t{kDownGroupSize} * groups + uint64_t{kDownVehicleSize} * vehicles +
           uint64_t{kDownRelationSize} * relations;
}

bool AnalyAppInfo(const DownInput& in, CDownReports* out) {
    if (in.length < kDownAppInfoSize) return out->Refuse("application information shorter than its record");
    out->Add(1, in.reply, kDownAppInfoSize);
    return true;
}

bool AnalyDevListEx(const DownInput& in, CDownReports* out) {
    if (in.length < 8) return out->Refuse("device list without its counts");
    const uint32_t groups = ReadLE32(in.reply), vehicles = ReadLE32(in.reply + 4);
    if (!Within(in.length, 8 + uint64_t{kDownGroupSize} * groups + uint64_t{kDownVehicleSize} * vehicles))
        return out->Refuse("device list counts run past the reply");
    size_t at = 8;
    AddRecords(out, in.reply, &at, groups, kDownGroupSize, 1, 0, kTraceNone);
    AddRecords(out, in.reply, &at, vehicles, kDownVehicleSize, 0, 0, kTraceNone);
    return true;
}

bool AnalyDevListJT808(const DownInput& in, CDownReports* out) {
    if (in.mode != 0) {
        out->Add(7, in.reply, in.length);
        return true;
    }
    if (in.length < kListHeader) return out->Refuse("device list without its counts");
    // All counts zero with more bytes behind them marks a zipped list. Exactly 12 bytes is a true
    // empty list and takes the plain path, which succeeds without records.
    if (ReadCounts(in.reply).Total() != kListHeader || in.length == kListHeader)
        return AnalyPlainJT808List(in, in.reply, in.length, out);
    // Zipped: a sub-header with the real counts, then the zip image.
    const uint8_t* sub = in.reply + kListHeader;
    const size_t subRoom = in.length - kListHeader;
    // The first two bytes give the sub-header's own length, which is where the zip image starts.
    // It must be at least 16 to cover the three counts at offset 4; with fewer than two bytes left
    // it becomes 0 and is refused.
    const size_t subLength = subRoom >= 2 ? ReadLE16(sub) : 0;
    if (subLength < kZipSubHeaderMin || subLength > subRoom)
        return out->Refuse("zipped device list with a bad sub-header");
    // The buffer is taken from out, not made locally, because the reports are given pointers into
    // it. The real counts go in front and the unpacked records are appended, which restores the
    // plain layout.
    std::vector<uint8_t>& rebuilt = out->NewBuffer();
    rebuilt.resize(kListHeader);
    std::memcpy(rebuilt.data(), sub + 4, kListHeader);
    if (!UnzipEntryAppend(sub + subLength, subRoom - subLength, "Device", rebuilt))
        return out->Refuse("zipped device list without a readable \"Device\" entry");
    // Analysed once: a rebuilt list that looks zipped again is refused.
    if (ReadCounts(rebuilt.data()).Total() == kListHeader && rebuilt.size() > kListHeader)
        return out->Refuse("unpacked device list holds bytes its counts do not announce");
    return AnalyPlainJT808List(in, rebuilt.data(), rebuilt.size(), out);
}

bool AnalyPttData(const DownInput& in, CDownReports* out) {
    if (in.length < kListHeader) return out->Refuse("push-to-talk data without its counts");
    const uint64_t total = ReadCounts(in.reply).Total();
    if (!Within(in.length, total)) return out->Refuse("push-to-talk counts run past the reply");
    out->Add(5, in.reply, in.length);
    if (total < in.length) out->Add(6, in.reply + total, in.length - static_cast<size_t>(total));
    return true;
}

bool AnalyDevStatus(const DownInput& in, CDownReports* out) {
    if (in.length > 4) {
        const int32_t n = static_cast<int32_t>(ReadLE32(in.reply));
        // The long form is recognised by its count fitting: 4 bytes, then 176 + 1 per device, so 2
        // devices need 358. The sign test must come first, as a negative n would turn into a huge
        // unsigned value. A count that does not fit is no error here; the reply falls through to
        // the other forms.
        if (n >= 0 && static_cast<uint32_t>(n) <= kDownStateMaxCount && Within(in.length, 4 + 177ull * n)) {
            const uint32_t count = static_cast<uint32_t>(n);
            size_t at = 4;
            AddRecords(out, in.reply, &at, count, kDownStateLongSize, 1, kDownStateLongSize, kTraceNone);
            at += count;  // one byte per device, not read
            // The extra 4 bytes per device are optional: 2 devices need 366 bytes in all, with
            // these values at 358 and 362. Without them the long records alone are reported.
            if (Within(in.length, 4 + 181ull * n)) {
                // One zeroed block holds every built record.
                std::vector<uint8_t>& built = out->NewBuffer();
                // Sized once before the loop, so the record pointers handed out stay valid. Each
                // record takes the first 32 bytes of its long record and the 4-byte value at
                // offset 32; the rest stays zero.
                built.assign(kDownStateShortSize * count, 0);
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t* rec = built.data() + kDownStateShortSize * i;
                    std::memcpy(rec, in.reply + 4 + kDownStateLongSize * i, 32);
                    std::memcpy(rec + 32, in.reply + at + 4 * i, 4);
                    out->Add(12, rec, kDownStateShortSize);
                }
            }
            return true;
        }
    }
    if (in.lengthCB) {
        out->Add(1, in.reply, in.length);
        return true;
    }
    // Short form: as many records as the request asked for.
    const uint32_t asked = in.bodyLength >= 4 ? ReadLE32(in.body) : 0;
    if (!Within(in.length, uint64_t{kDownStateShortSize} * asked))
        return out->Refuse("fewer device states than the request asked for");
    size_t at = 0;
    AddRecords(out, in.reply, &at, asked, kDownStateShortSize, 1, kDownStateShortSize, kTraceState);
    return true;
}
