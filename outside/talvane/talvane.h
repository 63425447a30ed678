// Stand-in for the outside library talvane: the TALVANE_ calls the libraries make.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define TALVANE_API extern "C" FLEET_EXPORT

// Starts the subscription client; the argument is the caller's mode (1).
// Returns 0.
TALVANE_API int TALVANE_Initialize(int mode);
// Stops it; returns 0 (also when it was never started).
TALVANE_API int TALVANE_UnInitialize();
// The session text the subscriptions put into their requests (at most 39
// characters are kept; null clears it). Returns 0.
TALVANE_API int TALVANE_SetSession(const char* session);
