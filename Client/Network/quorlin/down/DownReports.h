// What a download's reply analysis hands back: the reports it decided on,
// in order, before any of them reaches the host. An analysis is a pure
// function over the reply (no socket, no callback, no log), so it decides
// a lying reply before its first report and a fuzz target can call it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

// Debug trace line written after a report, formatted from its record by
// the download (DownTrace.cpp), so the analyses stay free of output.
enum DownTrace : uint8_t {
    kTraceNone = 0,
    kTraceCompany,   // "Compamny:%s", text at 4
    kTraceVehicle,   // "Vehilce:%s", text at 4
    kTraceRelation,  // "Relation:%s-%s-%d-%d-%d-%d"
    kTraceState,     // the short device state
};

struct DownReport {
    int kind;
    const uint8_t* data;  // into the reply or into a buffer of the report list
    int extra;
    int length;
    DownTrace trace;
    // Bytes that lie at data; fewer than length: the host gets them in a
    // zeroed record of length bytes. A report by value carries none.
    size_t size;
    bool byValue;  // data is the value itself, not a pointer
};

// The facts of one reply an analysis may look at.
struct DownInput {
    const uint8_t* reply = nullptr;
    size_t length = 0;
    // Registered callbacks (function set; the user value beside it).
    bool dataCB = false, dataUser = false;
    bool extraCB = false, extraUser = false;
    bool lengthCB = false, lengthUser = false;
    int mode = 0;  // the type's mode flag
    // The request body as sent.
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
};

class CDownReports {
public:
    void Add(int kind, const uint8_t* data, size_t length, int extra = -1, DownTrace trace = kTraceNone) {
        m_list.push_back(DownReport{kind, data, extra, static_cast<int>(length), trace, length, false});
    }
    // A record of size bytes at data reported with another length (0 for
    // the record lists that give none; above size: zero-padded).
    void AddSized(int kind, const uint8_t* data, size_t size, size_t length, int extra = -1,
                  DownTrace trace = kTraceNone) {
        m_list.push_back(DownReport{kind, data, extra, static_cast<int>(length), trace, size, false});
    }
    // A report whose data argument is the 32-bit value itself.
    void AddValue(int kind, uint32_t value, int length) {
        const uint8_t* asData = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(value));
        m_list.push_back(DownReport{kind, asData, -1, length, kTraceNone, 0, true});
    }
    // A buffer that lives as long as the list (rebuilt replies, made
    // records); its address stays put while more are added.
    std::vector<uint8_t>& NewBuffer() {
        m_buffers.emplace_back();
        return m_buffers.back();
    }
    // Drops what was collected and notes why the reply is refused; false,
    // for `return out->Refuse("...")`.
    bool Refuse(const char* why) {
        m_list.clear();
        m_why = why;
        return false;
    }
    const std::vector<DownReport>& List() const { return m_list; }
    const char* Why() const { return m_why; }

private:
    std::vector<DownReport> m_list;
    std::deque<std::vector<uint8_t>> m_buffers;
    const char* m_why = "";
};

// The data argument of a report: in place, or its bytes zero-padded to
// its length in scratch.
inline const void* DownReportData(const DownReport& r, std::vector<uint8_t>* scratch) {
    if (r.byValue || r.length <= 0 || r.size >= static_cast<size_t>(r.length)) return r.data;
    scratch->assign(static_cast<size_t>(r.length), 0);
    if (r.size) std::memcpy(scratch->data(), r.data, r.size);
    return scratch->data();
}

// True with the reports of the reply; false when the reply lies about its
// own size (nothing is then reported and the attempt fails with 1).
typedef bool (*DownAnalyser)(const DownInput& in, CDownReports* out);
