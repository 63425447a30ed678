/*
 * Encodes found-file records and serves them as result frames closed by an end frame.
 * DateSearchScript answers any request with its own copy of the list, while DirSearchAnswer first
 * checks that the sub code fits the body's size and location code. Its list and kind can be
 * replaced between requests through SetResults.
 */
#include "tools/sim/SimSearch.h"

#include "tools/sim/SimStorage.h"

namespace sim {

namespace {

// Longer text is cut at the width and shorter text is filled with zeros; text of full width has no
// terminating zero.
void PutText(Bytes& b, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

}  // namespace

// Fields are appended without padding, so the offsets hold only while order and widths stay as
// they are. A record is 316 bytes, or 476 with the extra text.
Bytes EncodeFoundFile(const FoundFile& f) {
    Bytes b;
    PutText(b, f.name, 216);
    PutU32(b, f.w216);       // 216
    b.insert(b.end(), 3, 0); // 220
    b.push_back(f.b223);     // 223
    b.push_back(0);          // 224
    b.push_back(f.b225);     // 225
    PutU16(b, f.w226);       // 226
    PutU32(b, f.w228);       // 228
    PutU32(b, f.w232);       // 232
    b.push_back(f.b236);
    b.push_back(f.b237);
    b.push_back(f.b238);
    b.push_back(f.b239);
    PutU32(b, f.w240);       // 240
    b.push_back(f.year);     // 244
    b.push_back(f.month);
    b.push_back(f.day);
    b.push_back(f.b247);
    PutU32(b, f.w248);       // 248
    PutU32(b, f.alarm);      // 252
    PutU32(b, f.begSecond);  // 256
    PutU32(b, f.endSecond);  // 260
    PutText(b, f.idno, 32);  // 264
    PutU32(b, f.channel);    // 296
    PutU32(b, f.size);       // 300
    PutU32(b, f.type);       // 304
    PutU32(b, f.location);   // 308
    PutU32(b, f.w312);       // 312
    if (f.withExtra) PutText(b, f.extra, 160);
    return b;
}

Bytes ResultFrame(uint32_t kind, const Bytes& record) { return DataFrame(0, kind, record); }

MediaScript DateSearchScript(std::vector<FoundFile> files) {
    return [files](const Request&) {
        MediaAction a;
        for (const FoundFile& f : files) a.frames.push_back(ResultFrame(1, EncodeFoundFile(f)));
        a.frames.push_back(EndFrame());
        return a;
    };
}

// Type 2 with code 2 and kind 1 picks the fourth number of its row, 38. No matching row gives
// 0xFFFF.
uint16_t SearchSubOf(int searchType, int locationCode, int kind) {
    // Rows: type, code, then plain/Ex, MoreEx, alarm.
    static const int rows[][5] = {
        {4, 2, 5, 5, 44}, {4, 1, 16, 16, 44}, {4, 5, 40, 40, 44},
        {2, 2, 9, 38, 44}, {2, 1, 7, 7, 44}, {2, 5, 42, 42, 44},
    };
    if (kind < 0 || kind > 2) return 0xFFFF;
    for (const auto& r : rows)
        if (r[0] == searchType && r[1] == locationCode) return static_cast<uint16_t>(r[2 + kind]);
    return 0xFFFF;
}

void DirSearchAnswer::SetResults(std::vector<FoundFile> files, uint32_t kind) {
    std::lock_guard<std::mutex> g(m_lock);
    m_files = std::move(files);
    m_kind = kind;
}

TcpScript DirSearchAnswer::Script() {
    // The script keeps a pointer to this object, which must outlive its use.
    return [this](const Request& r) {
        TcpAction a;
        Cmd reply;
        reply.seq = r.head.seq;
        reply.main = r.head.main;
        // Tested before the lookup, because SearchSubOf also returns 0xFFFF for no match and the
        // two would compare equal.
        if (r.head.sub == 0xFFFF) {
            reply.sub = 0;  // what a server makes of 0xFFFF + 1
            a.bytes = EncodeCmd(reply);
            return a;
        }
        // The body's size picks the table column; an unknown size or a body without byte 84 gives
        // -1, which matches nothing.
        const int kind = r.body.size() == 280 ? 0 : r.body.size() == 160 ? 1 : r.body.size() == 220 ? 2 : -1;
        const int code = r.body.size() > 84 ? r.body[84] : -1;
        reply.sub = static_cast<uint16_t>(r.head.sub + 1);
        if (r.head.main != 4 || SearchSubOf(m_type, code, kind) != r.head.sub) {
            ++m_mismatch;
            reply.status = 1;
            a.bytes = EncodeCmd(reply);
            return a;
        }
        a.bytes = EncodeCmd(reply);
        // Held while the frames are built, so SetResults cannot swap the list halfway.
        std::lock_guard<std::mutex> g(m_lock);
        for (const FoundFile& f : m_files) {
            const Bytes frame = ResultFrame(m_kind, EncodeFoundFile(f));
            a.bytes.insert(a.bytes.end(), frame.begin(), frame.end());
        }
        const Bytes end = EndFrame();
        a.bytes.insert(a.bytes.end(), end.begin(), end.end());
        return a;
    };
}

}  // namespace sim
