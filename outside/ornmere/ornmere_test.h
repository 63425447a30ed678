// Controls of the ornmere stand-in, for tests.
#pragma once
#include "ornmere/ornmere.h"

// Forgets every answer, hold and counter; geocoders open stay open.
ORNMERE_API void MAP_TestReset();
// The next MAP_OpenGeocoder fails (handle 0, result non-zero).
ORNMERE_API void MAP_TestFailNextOpen();
// While on, lookups are refused (result non-zero, no callback).
ORNMERE_API void MAP_TestRefuseLookups(int on);
// The answer for a position (degrees, compared to a millionth): result,
// address, city. Positions without one are answered with result 0.
ORNMERE_API void MAP_TestSetAnswer(double lng, double lat, int result, const WCHAR* address, const WCHAR* city);
// While on, queued lookups stay queued. Release answers them as set above,
// Fail answers every held lookup with result 0; both end the hold.
ORNMERE_API void MAP_TestHold(int on);
ORNMERE_API void MAP_TestReleaseHeld();
ORNMERE_API void MAP_TestFailHeld();
// While on, MAP_ClearTrackPoint still answers the track points it drops
// (late answers the caller must ignore).
ORNMERE_API void MAP_TestLateAnswerForCleared(int on);
// Waits (real time) until no lookup is queued or being answered (held ones
// not counted): 0, or 1 after ms.
ORNMERE_API int MAP_TestWaitIdle(int ms);
// 1 on one of the geocoders' threads.
ORNMERE_API int MAP_TestOnGeocoderThread();
// Counters since the last reset, by name: "Open", "Close", "Lookup" (accepted),
// "Callback", "Convert", "GetAddress", "GetCity", "ClearTrack". -1 unknown.
ORNMERE_API int MAP_TestCount(const char* name);
// Geocoders open now.
ORNMERE_API int MAP_TestOpenCount();
