// What the parser asks of services that are not in the library yet: the
// address cache and the network-type texts. Until they are, every question
// answers "nothing": no cached address, nothing queued, no text.
#pragma once
#include "platform/cstring.h"

namespace statuspending {
// Cached address of a position; empty when the cache does not have it.
int GetGPSAddressEx(int lng, int lat, CString& address, int a, int b, int c);
// Queues an address lookup of a position.
void AddGPSAddressParseEx(int lng, int lat, int a, int b);
// Text of a network type (0 to 15).
CString GetNetWorkStatus(int type);
}  // namespace statuspending
