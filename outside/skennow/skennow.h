// Stand-in for the outside library skennow: the SKENNOW_ calls the libraries make.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define SKENNOW_API extern "C" FLEET_EXPORT
