// The 204-byte address record of a server and the addresses under which it
// may be reached, tried in turn over TCP.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/socket.h"

class CThreadBase;

struct MediaServerRecord {
    uint8_t value[4];         // not read
    char addressArea[128];    // LAN address, then a further client address behind its terminator (first 64 bytes)
    char clientIP[32];        // first client address
    char clientIP2[32];       // second client address
    uint8_t secondPort[2];
    uint8_t port[2];
    uint8_t serverVersion[2];
    uint8_t reserved[2];
};
static_assert(sizeof(MediaServerRecord) == 204, "MediaServerRecord is 204 bytes");
static_assert(offsetof(MediaServerRecord, addressArea) == 4 && offsetof(MediaServerRecord, clientIP) == 132 &&
                  offsetof(MediaServerRecord, clientIP2) == 164 && offsetof(MediaServerRecord, secondPort) == 196 &&
                  offsetof(MediaServerRecord, port) == 198 && offsetof(MediaServerRecord, serverVersion) == 200,
              "MediaServerRecord offsets");

constexpr size_t kMediaServerRecordSize = 204;
constexpr size_t kLanAreaSize = 64;

// Copies a record from wire bytes (at least 204 of them).
MediaServerRecord ReadMediaServerRecord(const uint8_t* data);
void WriteMediaServerRecord(const MediaServerRecord& rec, uint8_t* out);

// A text field read up to its terminator or its end, whichever comes first.
std::string ReadFieldText(const char* field, size_t size);

uint16_t GetRecordPort(const MediaServerRecord& rec);
uint16_t GetRecordSecondPort(const MediaServerRecord& rec);
uint16_t GetRecordServerVersion(const MediaServerRecord& rec);
std::string GetRecordLanIP(const MediaServerRecord& rec);
std::string GetRecordClientIP(const MediaServerRecord& rec);

// Fills list: first client address, second (when set and different), the
// further address behind the LAN address (when set, different, and the list
// holds two entries), the LAN address (when different from the first);
// wanted moves to the front when it is a later entry.
void BuildSvrAddrCandidates(std::vector<std::string>& list, const MediaServerRecord& rec, const char* wanted);

// Tries each entry in turn with a 5000 ms connect; 0 after a success (socket
// in *out), 1 otherwise. The thread's stop event (when a thread is given)
// ends the walk at once, also during a connect.
int ConnectToCandidates(SOCKET* out, const std::vector<std::string>& list, uint16_t port, CThreadBase* thread);
int ConnectToCandidates(SOCKET* out, const std::vector<std::string>& list, uint16_t port, HANDLE stopEvent);
