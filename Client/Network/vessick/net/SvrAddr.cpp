/*
 * Unpacks the server's address record and turns it into an ordered list of addresses to try.
 * BuildSvrAddrCandidates collects the distinct addresses with the preferred one in front, and
 * ConnectToCandidates walks that list until one accepts a TCP connection.
 */
#include "SvrAddr.h"

#include <cstring>

#include "ByteOrder.h"
#include "SockHelper.h"
#include "base/ThreadBase.h"

static constexpr uint32_t kCandidateConnectMs = 5000;

MediaServerRecord ReadMediaServerRecord(const uint8_t* data) {
    MediaServerRecord r;
    std::memcpy(&r, data, sizeof r);  // all fields are bytes: no alignment or order concern
    return r;
}

void WriteMediaServerRecord(const MediaServerRecord& rec, uint8_t* out) { std::memcpy(out, &rec, sizeof rec); }

std::string ReadFieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

uint16_t GetRecordPort(const MediaServerRecord& rec) { return ReadLE16(rec.port); }
uint16_t GetRecordSecondPort(const MediaServerRecord& rec) { return ReadLE16(rec.secondPort); }
uint16_t GetRecordServerVersion(const MediaServerRecord& rec) { return ReadLE16(rec.serverVersion); }
std::string GetRecordLanIP(const MediaServerRecord& rec) {
    return ReadFieldText(rec.addressArea, sizeof rec.addressArea);
}
std::string GetRecordClientIP(const MediaServerRecord& rec) { return ReadFieldText(rec.clientIP, sizeof rec.clientIP); }

void BuildSvrAddrCandidates(std::vector<std::string>& list, const MediaServerRecord& rec, const char* wanted) {
    list.clear();
    const std::string first = GetRecordClientIP(rec);
    // Added without a test for empty, so the list has a front entry whatever the record holds.
    list.push_back(first);
    const std::string second = ReadFieldText(rec.clientIP2, sizeof rec.clientIP2);
    if (!second.empty() && second != first) list.push_back(second);

    const std::string lan = GetRecordLanIP(rec);
    if (lan.size() + 1 < kLanAreaSize) {
        const size_t at = lan.size() + 1;
        const std::string further = ReadFieldText(rec.addressArea + at, kLanAreaSize - at);
        if (!further.empty() && further != first && list.size() == 2 && further != list[1]) list.push_back(further);
    }
    if (lan != first) list.push_back(lan);

    if (wanted) {
        // Starts at 1 because entry 0 is already in front. From A, B, L with L wanted the list
        // becomes L, A, B; the others keep their order.
        for (size_t i = 1; i < list.size(); ++i) {
            if (list[i] == wanted) {
                // Copied first, since the erase destroys the element.
                std::string w = list[i];
                list.erase(list.begin() + static_cast<long>(i));
                list.insert(list.begin(), w);
                break;
            }
        }
    }
}

int ConnectToCandidates(SOCKET* out, const std::vector<std::string>& list, uint16_t port, HANDLE stopEvent) {
    if (!out) return 1;
    *out = INVALID_SOCKET;
    // Without an event of its own the call keeps the one already set for this thread, so an outer
    // stop still works.
    CSockStopScope scope(stopEvent ? stopEvent : GetSockStopEvent());
    for (const std::string& entry : list) {
        // Checked between entries, so a stop does not start another connect of up to 5 seconds.
        if (IsSockStopRequested()) break;
        if (ConnectTcpByName(out, entry.c_str(), port, kCandidateConnectMs) == 0) return 0;
    }
    *out = INVALID_SOCKET;
    return 1;
}

int ConnectToCandidates(SOCKET* out, const std::vector<std::string>& list, uint16_t port, CThreadBase* thread) {
    return ConnectToCandidates(out, list, port, thread ? thread->GetStopEvent() : nullptr);
}
