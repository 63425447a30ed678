// Stand-in for the outside library ornmere: the ORNMERE_ calls the libraries make.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define ORNMERE_API extern "C" FLEET_EXPORT
