// What the parser asks of the address cache, which is not in the library
// yet. Until it is, every question answers "nothing": no cached address,
// nothing queued.
#pragma once
#include "platform/cstring.h"

namespace statuspending {
// Cached address of a position; empty when the cache does not have it.
int GetGPSAddressEx(int lng, int lat, CString& address, int a, int b, int c);
// Queues an address lookup of a position.
void AddGPSAddressParseEx(int lng, int lat, int a, int b);
}  // namespace statuspending
