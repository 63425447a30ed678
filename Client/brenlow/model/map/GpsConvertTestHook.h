// For tests: the device question CGpsConvert asks the registry, replaced
// (null restores the registry's).
#pragma once
#include "Client/brenlow/brenlow_api.h"

BRENLOW_API void GpsConvertSetDvsLookup(int (*isDvsDevice)(const char* devIdno));
