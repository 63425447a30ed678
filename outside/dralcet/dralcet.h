// Stand-in for the outside library dralcet: the DRALCET_ calls the libraries make.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define DRALCET_API extern "C" FLEET_EXPORT
