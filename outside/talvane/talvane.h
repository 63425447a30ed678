// Stand-in for the outside library talvane: the TALVANE_ calls the libraries make.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define TALVANE_API extern "C" FLEET_EXPORT
