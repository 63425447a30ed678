// Stand-in for the outside library wirrock: the WIRROCK_ calls the libraries make.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

#define WIRROCK_API extern "C" FLEET_EXPORT
