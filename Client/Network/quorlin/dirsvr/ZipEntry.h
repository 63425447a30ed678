// Unpacking one named entry of a zip image held in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The largest reply a directory-server exchange or an unpacked entry may
// hold; see docs/decisions.md. Bigger declared or inflated sizes are refused.
constexpr size_t kMaxDirReplyBytes = 256u << 20;

// Finds entry name (exact, case-sensitive) and unpacks it into a malloc'd
// buffer of its size plus one spare byte: 1 with *out (freed by the caller
// with free()) and *outLength; 0 on any failure (image unreadable, entry
// missing, size over the cap, unpack or CRC error, data longer or shorter
// than declared), with nothing allocated.
int UnzipEntryFromMemory(const void* zip, size_t zipLength, const char* name, uint8_t** out, size_t* outLength,
                         size_t maxBytes = kMaxDirReplyBytes);
// The same into the tail of vec; on failure vec keeps its former size.
int UnzipEntryAppend(const void* zip, size_t zipLength, const char* name, std::vector<uint8_t>& vec,
                     size_t maxBytes = kMaxDirReplyBytes);
