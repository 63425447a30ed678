// Export macro of libbrenlow.so: its exported classes, free functions and
// singleton instances carry it. The plug-ins include the same headers and
// bind to these symbols.
#pragma once
#include "platform/export.h"

#define BRENLOW_API FLEET_EXPORT
