/*
 * Cuts the replies of the server tables into reports, one analysis per reply layout, reading
 * integers as little-endian. Most reports point into the reply itself; unzipped maps and
 * terminated texts live in buffers owned by the report list. Bounds are checked before a record is
 * added. A main count that does not fit refuses the whole reply, while several optional tails
 * simply end at the first item that does not fit and keep what was collected.
 */
#include "down/DownTableAnalysis.h"

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "dirsvr/ZipEntry.h"

namespace {
constexpr size_t kMapHeader = 12;
constexpr size_t kUserListHeader = 20;
constexpr size_t kDevIPHeader = 8;
constexpr size_t kConfigListRecord = 284;  // user-configuration bit 6 records
constexpr size_t kRemindBlock = 16;

// The need is 64 bits wide, so a hostile-looking count such as 4294967295 times a record size is
// compared in full instead of wrapping to a small number.
bool Within(size_t length, uint64_t need) { return need <= static_cast<uint64_t>(length); }

// A count at offset 0 and count records of size from offset first, each
// kind with the given reported length; refused when they do not fit.
bool CountedRecords(const DownInput& in, CDownReports* out, size_t first, size_t size, int kind, size_t length,
                    const char* what) {
    if (in.length < 4) return out->Refuse(what);
    const uint32_t n = ReadLE32(in.reply);
    // A zero count is accepted before the header is checked, so a 4-byte reply passes even where
    // records would start at offset 20.
    if (n == 0) return true;
    if (!Within(in.length, first + uint64_t{size} * n)) return out->Refuse(what);
    // The step is the stored size and the report carries the separate length; the two differ for
    // lists that report length 0.
    for (uint32_t i = 0; i < n; ++i) out->AddSized(kind, in.reply + first + size * i, size, length);
    return true;
}

// A count at pos and that many 32-bit values, each one report; pos moves on.
bool ValueList(const DownInput& in, CDownReports* out, size_t* pos, int kind) {
    if (!Within(in.length, uint64_t{*pos} + 4)) return out->Refuse("arm-shield list without its count");
    const uint32_t n = ReadLE32(in.reply + *pos);
    *pos += 4;
    // The count has been passed already, so only the values are measured here: 3 values need 12
    // more bytes.
    if (!Within(in.length, *pos + 4ull * n)) return out->Refuse("arm-shield list runs past the reply");
    for (uint32_t i = 0; i < n; ++i) out->Add(kind, in.reply + *pos + 4 * i, 4);
    *pos += 4ull * n;
    return true;
}

bool MapRecords(const uint8_t* buf, size_t len, CDownReports* out) {
    // Both counts are read unchecked; the caller has to supply at least the 12 header bytes.
    // Markers come first, and the lines follow directly behind the last one.
    const uint32_t markers = ReadLE32(buf), lines = ReadLE32(buf + 4);
    if (!Within(len, kMapHeader + uint64_t{kDownMarkerSize} * markers + uint64_t{kDownMapLineSize} * lines))
        return out->Refuse("map marker and line counts run past the reply");
    size_t at = kMapHeader;
    for (uint32_t i = 0; i < markers; ++i, at += kDownMarkerSize) out->Add(4, buf + at, kDownMarkerSize);
    for (uint32_t i = 0; i < lines; ++i, at += kDownMapLineSize) out->Add(5, buf + at, kDownMapLineSize);
    return true;
}

// Items of three length-prefixed parts; kind 10 each, the item whole.
void MapFormatItems(const DownInput& in, CDownReports* out) {
    const uint64_t len = in.length;
    uint64_t pos = 0;
    // An item has three 4-byte prefixes and at least one byte of content, so 12 bytes or fewer
    // cannot hold another.
    while (pos + 12 < len) {
        uint64_t at = pos, content = 0;
        bool whole = true;
        for (int part = 0; part < 3 && whole; ++part) {
            if (at + 4 > len) {
                whole = false;
                break;
            }
            const uint32_t n = ReadLE32(in.reply + at);
            content += n;
            // Part lengths 2, 0 and 3 give an item of 12 + 5 = 17 bytes, and the next one starts
            // right behind it.
            at += 4 + uint64_t{n};
        }
        // A cut or empty item ends the list quietly; the items already added are still reported.
        if (!whole || at > len || content == 0) return;
        out->Add(10, in.reply + pos, static_cast<size_t>(at - pos));
        pos = at;
    }
}
}  // namespace

size_t DownRemindRecordSize(uint32_t type) {
    switch (type) {
    case 1: return 300;
    case 2: return 168;
    case 3: return 360;
    case 4: return 192;
    // An unknown type has size 0, which AnalyReminders handles as a case of its own.
    default: return 0;
    }
}

bool AnalyArmShield(const DownInput& in, CDownReports* out) {
    size_t pos = 0;
    if (!ValueList(in, out, &pos, 1)) return false;
    // The reply may end after the first list. Any byte beyond it makes all three further lists
    // mandatory, each with its count even when empty; a failure there also drops the values
    // already collected.
    if (pos >= in.length) return true;
    for (int kind : {13, 14, 15})
        if (!ValueList(in, out, &pos, kind)) return false;
    return true;
}

bool AnalyMapTab(const DownInput& in, CDownReports* out) {
    if (in.mode != 0) {
        MapFormatItems(in, out);
        return true;
    }
    if (in.length < kMapHeader) return out->Refuse("map reply without its counts");
    // A 1 in byte 8 marks a zipped body. With only the 12 header bytes there is nothing to unzip,
    // so the counts are judged directly.
    if (in.reply[8] != 1 || in.length == kMapHeader) return MapRecords(in.reply, in.length, out);
    // The buffer belongs to the report list because the reports point into it after this function
    // returns. The header goes in first, so the unzipped bytes land at offset 12, where MapRecords
    // looks for them.
    std::vector<uint8_t>& rebuilt = out->NewBuffer();
    rebuilt.assign(in.reply, in.reply + kMapHeader);
    rebuilt[8] = 0;
    if (!UnzipEntryAppend(in.reply + kMapHeader, in.length - kMapHeader, "Marker", rebuilt))
        return out->Refuse("zipped map reply without a readable \"Marker\" entry");
    // Cut only after unzipping is complete, since appending can move the buffer's bytes and would
    // leave earlier report pointers dangling.
    return MapRecords(rebuilt.data(), rebuilt.size(), out);
}

bool AnalyAddedValue(const DownInput& in, CDownReports* out) {
    // The value travels in the data argument itself, so the host must not dereference it. A
    // shorter reply succeeds without a report.
    if (in.length >= 4) out->AddValue(1, ReadLE32(in.reply), 4);
    return true;
}

bool AnalyUserConfig(const DownInput& in, CDownReports* out) {
    // Sections are told apart by their bit number in extra, which only this callback receives;
    // without it the reply counts as success unread.
    if (!in.extraCB || !in.extraUser) return true;
    if (in.length < 4) return out->Refuse("user configuration without its mask");
    const uint32_t mask = ReadLE32(in.reply);
    const size_t fixed[] = {4, 1028, 144, 552, 4};
    size_t pos = 4;
    // Absent sections take no room. Mask 5 puts the 4 bytes of bit 0 at offset 4 and the 144 bytes
    // of bit 2 at offset 8.
    for (int bit = 0; bit < 5; ++bit) {
        if (!(mask & (1u << bit))) continue;
        if (!Within(in.length, uint64_t{pos} + fixed[bit])) return out->Refuse("user configuration section past the reply");
        out->Add(1, in.reply + pos, fixed[bit], bit);
        pos += fixed[bit];
    }
    // Unlike the sections before it, this one is skipped when it does not fit, and pos stays where
    // it is.
    if ((mask & (1u << 5)) && Within(in.length, uint64_t{pos} + 28)) {
        out->Add(1, in.reply + pos, 28, 5);
        pos += 28;
    }
    if ((mask & (1u << 6)) && pos + 4 < in.length) {
        // The block includes its own count: 2 records make 4 + 568 = 572 bytes, reported as one
        // piece.
        const uint64_t block = 4 + uint64_t{kConfigListRecord} * ReadLE32(in.reply + pos);
        if (!Within(in.length, pos + block)) return out->Refuse("user configuration list past the reply");
        out->Add(1, in.reply + pos, static_cast<size_t>(block), 6);
        pos += static_cast<size_t>(block);
    }
    for (int bit = 7; bit <= 8; ++bit) {
        if (!(mask & (1u << bit))) continue;
        if (!Within(in.length, uint64_t{pos} + 4)) return true;
        const uint32_t n = ReadLE32(in.reply + pos);
        if (n == 0 || !Within(in.length, uint64_t{pos} + 4 + n)) return true;
        // The text is copied to gain a closing zero that the reply lacks. The reported length
        // leaves it out: 5 characters occupy 6 bytes and are reported as 5.
        std::vector<uint8_t>& text = out->NewBuffer();
        text.assign(in.reply + pos + 4, in.reply + pos + 4 + n);
        text.push_back(0);
        out->Add(1, text.data(), n, bit);
        pos += 4 + static_cast<size_t>(n);
    }
    return true;
}

bool AnalyTransparent(const DownInput& in, CDownReports* out) {
    // An empty reply is reported too. CBDownEnd uses kind 3 as well, for code 0.
    out->Add(3, in.reply, in.length);
    return true;
}

bool AnalySubUsers(const DownInput& in, CDownReports* out) {
    return CountedRecords(in, out, kUserListHeader, kDownUserSize, 1, kDownUserSize, "sub-user count runs past the reply");
}

bool AnalyUsersEx(const DownInput& in, CDownReports* out) {
    if (in.length < 8) return out->Refuse("user list without its counts");
    const uint32_t users = ReadLE32(in.reply), companies = ReadLE32(in.reply + 4);
    // Two zero counts pass without the full 20-byte header.
    if (users == 0 && companies == 0) return true;
    // Users and companies are measured together, so no user is added when the companies behind
    // them do not fit.
    if (!Within(in.length, kUserListHeader + uint64_t{kDownUserSize} * users + uint64_t{104} * companies))
        return out->Refuse("user and company counts run past the reply");
    size_t at = kUserListHeader;
    for (uint32_t i = 0; i < users; ++i, at += kDownUserSize) out->Add(7, in.reply + at, kDownUserSize);
    for (uint32_t i = 0; i < companies; ++i, at += 104) out->Add(8, in.reply + at, 104, -1, kTraceCompany);
    return true;
}

bool AnalyOilResistance(const DownInput& in, CDownReports* out) {
    if (in.length < 4) return out->Refuse("oil-resistance reply without its count");
    const uint32_t n = ReadLE32(in.reply);
    // The older form is known only by an exact fit of its shorter records; any other length is
    // judged as the newer form, which tolerates bytes behind the last record.
    if (n != 0 && in.length == 4 + uint64_t{kDownOilOldSize} * n) {
        // The older form: each record padded with zeros at delivery.
        for (uint32_t i = 0; i < n; ++i) out->AddSized(1, in.reply + 4 + kDownOilOldSize * i, kDownOilOldSize, kDownOilSize);
        return true;
    }
    return CountedRecords(in, out, 4, kDownOilSize, 1, kDownOilSize, "oil-resistance count runs past the reply");
}

bool AnalyConfirm(const DownInput&, CDownReports* out) {
    // A reply that got this far had status 0, which is the whole message; the content is not
    // looked at and the data is null.
    out->Add(1, nullptr, 0);
    return true;
}

bool AnalySnapshotPlans(const DownInput& in, CDownReports* out) {
    return CountedRecords(in, out, 4, kDownSnapshotPlanSize, 1, kDownSnapshotPlanSize,
                          "snapshot-plan count runs past the reply");
}

bool AnalySetSnapshotPlans(const DownInput& in, CDownReports* out) {
    // The confirmation needs both the data callback and a user value; otherwise the run succeeds
    // without this report.
    if (in.dataCB && in.dataUser) out->Add(1, nullptr, 0);
    return true;
}

bool AnalyDevIP(const DownInput& in, CDownReports* out) {
    // Records start at offset 8, though only the count in the first 4 bytes is read.
    return CountedRecords(in, out, kDevIPHeader, kDownDevIPSize, 1, kDownDevIPSize,
                          "device-address count runs past the reply");
}

bool AnalyFences(const DownInput& in, CDownReports* out) {
    return CountedRecords(in, out, 4, kDownFenceSize, 1, kDownFenceSize, "fence count runs past the reply");
}

bool AnalyOflFiles(const DownInput& in, CDownReports* out) {
    if (!in.dataCB || in.length == 0) return true;
    // Length 0 is reported although the records have a fixed size, so the host must know that size
    // itself; the data is still handed over in place.
    return CountedRecords(in, out, 4, kDownOflFileSize, 1, 0, "offline-file count runs past the reply");
}

bool AnalyWholeIfAny(const DownInput& in, CDownReports* out) {
    if (in.length) out->Add(1, in.reply, in.length);
    return true;
}

bool AnalyWhole(const DownInput& in, CDownReports* out) {
    // In contrast to AnalyWholeIfAny, an empty reply gives a report of length 0.
    out->Add(1, in.reply, in.length);
    return true;
}

bool AnalyDriveStatus(const DownInput& in, CDownReports* out) {
    if (in.length < 4) return out->Refuse("driving status without its count");
    // A zero count followed by bytes is the other form: a 24-byte reply gives one kind 11 report
    // of 20 bytes. A bare zero count gives none.
    if (ReadLE32(in.reply) == 0 && in.length > 4) {
        out->Add(11, in.reply + 4, in.length - 4);
        return true;
    }
    return CountedRecords(in, out, 4, kDownDriveStatusSize, 1, kDownDriveStatusSize,
                          "driving-status count runs past the reply");
}

bool AnalyReminders(const DownInput& in, CDownReports* out) {
    // The reply does not name its record type, so it is taken from the first 4 bytes of the
    // request body, which must still be the one that was sent.
    const uint32_t type = in.bodyLength >= 4 ? ReadLE32(in.body) : 0;
    const int extra = static_cast<int>(type);
    const size_t size = DownRemindRecordSize(type);
    if (in.length < 4) return out->Refuse("reminders without their count");
    const uint32_t n = ReadLE32(in.reply);
    // Records of no size still cost a report each: no more than the reply's bytes.
    if (!Within(in.length, 4 + uint64_t{size} * n + kRemindBlock) || (size == 0 && n > in.length))
        return out->Refuse("reminder count runs past the reply");
    size_t pos = 4;
    for (uint32_t i = 0; i < n; ++i, pos += size) out->Add(1, in.reply + pos, size, extra);
    // Extra 0 sets this block apart from records, which carry their type there.
    out->Add(1, in.reply + pos, kRemindBlock, 0);
    pos += kRemindBlock;
    if (size == 0) return true;
    while (pos < in.length) {
        if (!Within(in.length, uint64_t{pos} + 4)) break;
        // The two 16-bit fields add up to the whole item, themselves included: 12 and 30 mean 42
        // bytes. A sum of 0 has to end the loop, as pos would no longer move. Type 2 items carry
        // extra 102.
        const size_t item = size_t{ReadLE16(in.reply + pos)} + ReadLE16(in.reply + pos + 2);
        if (item == 0 || !Within(in.length, uint64_t{pos} + item)) break;
        out->Add(1, in.reply + pos, item, 100 + extra);
        pos += item;
    }
    return true;
}

bool AnalyUserOnline(const DownInput& in, CDownReports* out) {
    if (in.length < 4) return true;
    const uint32_t n = ReadLE32(in.reply);
    if (!Within(in.length, 4 + uint64_t{kDownOnlineSize} * n)) return out->Refuse("online count runs past the reply");
    size_t pos = 4;
    for (uint32_t i = 0; i < n; ++i, pos += kDownOnlineSize) out->Add(1, in.reply + pos, kDownOnlineSize);
    // The second list is optional and needs more than its 8 bytes of count and item size.
    if (!(pos + 8 < in.length)) return true;
    const uint32_t m = ReadLE32(in.reply + pos), s = ReadLE32(in.reply + pos + 4);
    pos += 8;
    if (s == 0) return true;
    for (uint32_t i = 0; i < m; ++i) {
        // Checked per item, so an excessive count only shortens this list; the nonzero size
        // guarantees that the loop runs out of reply.
        if (!Within(in.length, uint64_t{pos} + s)) break;
        // Shorter items reach the host zero-padded; longer ones in place.
        out->AddSized(9, in.reply + pos, s, kDownOnlineItemSize);
        pos += s;
    }
    return true;
}

bool AnalyBatchData(const DownInput& in, CDownReports* out) {
    // Record sizes vary and are passed on only through the length callback, so without it nothing
    // is cut.
    if (!in.lengthCB || in.length < kDownBatchHeader) return true;
    const uint32_t flags = ReadLE32(in.reply);
    uint64_t pos = kDownBatchHeader;
    for (int k = 0; k < 3; ++k) {
        if (!(flags & (1u << k))) continue;
        // Sizes stand at offsets 4, 6 and 8 and counts at 68, 70 and 72. Flags 5 gives kinds 10001
        // and 10003, with the second group directly behind the first.
        const size_t size = ReadLE16(in.reply + 4 + 2 * k);
        const uint32_t count = ReadLE16(in.reply + 68 + 2 * k);
        if (!Within(in.length, pos + uint64_t{size} * count)) return out->Refuse("batch records run past the reply");
        for (uint32_t i = 0; i < count; ++i, pos += size) out->Add(10001 + k, in.reply + pos, size);
    }
    if (!(flags & 0x80000000u)) return true;
    while (pos < in.length) {
        if (!Within(in.length, pos + 16)) break;
        // An item's size is the sum of its fields at offsets 0 and 12, so 16 bytes must be present
        // before it can be known; a sum of 0 would never advance.
        const uint64_t item = uint64_t{ReadLE32(in.reply + pos)} + ReadLE32(in.reply + pos + 12);
        if (item == 0 || !Within(in.length, pos + item)) break;
        out->Add(10004, in.reply + pos, static_cast<size_t>(item));
        pos += item;
    }
    return true;
}

bool AnalyLinkStatus(const DownInput& in, CDownReports* out) {
    // There is no count: whole records are taken while they fit and a shorter remainder is
    // ignored. The check covers the record size, so the reported length has to stay within it.
    for (size_t at = 0; at + kDownLinkRecordSize <= in.length; at += kDownLinkRecordSize)
        out->Add(1, in.reply + at, kDownLinkReportLength);
    return true;
}

bool AnalyWholeText(const DownInput& in, CDownReports* out) {
    out->Add(11, in.reply, in.length);
    return true;
}
