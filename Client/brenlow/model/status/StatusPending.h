// What the parser asks of the geocoding manager.
#pragma once
#include "platform/cstring.h"

namespace statuspending {
// Known address of a position; empty when nobody knows it.
int GetGPSAddressEx(int lng, int lat, CString& address, int a, int b, int c);
// Queues an address lookup of a position.
void AddGPSAddressParseEx(int lng, int lat, int a, int b);
}  // namespace statuspending
