// Stand-in for the outside map library ornmere: datum conversion between the
// numbered coordinate systems and a reverse geocoder with its own thread.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define ORNMERE_API extern "C" FLEET_EXPORT

// An answer to a queued lookup: result non-zero with the texts, 0 for none;
// param is the value the lookup was queued with; user is the pointer given
// to MAP_SetGeocoderCBEx. Runs on the geocoder's own thread.
typedef void (*FUNGeocoderCB)(int result, const WCHAR* address, const WCHAR* city, long param, int reserved,
                              void* user);

// Opens a geocoder (its handle in *handle, 0 when none): 0, or non-zero.
ORNMERE_API int MAP_OpenGeocoder(int mapType, int cacheSize, int threads, long* handle);
ORNMERE_API int MAP_SetGeocoderCBEx(long handle, void* user, FUNGeocoderCB callback);
// Queues a lookup of the position (degree texts); 0 = queued, then exactly
// one callback carries param.
ORNMERE_API int MAP_GeocoderAddress(long handle, const WCHAR* lng, const WCHAR* lat, long param);
// The same for a track point; MAP_ClearTrackPoint drops those still queued.
ORNMERE_API int MAP_GeocoderTrackAddress(long handle, const WCHAR* lng, const WCHAR* lat, long param);
// 0 when the geocoder already knows the position's address (city): the
// text, at most 258 units, and a zero go into buffer (size units).
ORNMERE_API int MAP_GetCeoAddress(long handle, const WCHAR* lng, const WCHAR* lat, WCHAR* buffer, int size);
ORNMERE_API int MAP_GetCeoCity(long handle, const WCHAR* lng, const WCHAR* lat, WCHAR* buffer, int size);
ORNMERE_API int MAP_ClearTrackPoint(long handle);
// Returns once the geocoder's thread has ended; no callback after.
ORNMERE_API int MAP_CloseGeocoder(long handle);

// Coordinate systems: 0 WGS-84 (the devices'), 1 GCJ-02, 2 BD-09, 3 and 5
// WGS-84. 0 = converted into *outLng and *outLat; any other system number
// (or a non-finite input) gives non-zero and leaves the outputs.
ORNMERE_API int MAP_ConvertGps(int from, double lng, double lat, int to, double* outLng, double* outLat);
