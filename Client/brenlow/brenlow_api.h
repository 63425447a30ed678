/* Export macro and the BRENLOW_ entry points of libbrenlow.so, as hosts
   include them (installed as fleetcore/brenlow_api.h). It includes nothing
   but fleetcore/types.h. The library's interface is C++ (classes, overloads,
   wide strings): a C file may include this header but finds no entry point
   in it. The exported classes, free functions and singleton instances of
   the library carry BRENLOW_API; the plug-ins include the same headers and
   bind to these symbols. */
#ifndef FLEETCORE_BRENLOW_API_H
#define FLEETCORE_BRENLOW_API_H

#include "fleetcore/types.h"

#define BRENLOW_API FLEETCORE_EXPORT

#ifdef __cplusplus

// Does nothing; present for the host's start-up sequence.
BRENLOW_API void BRENLOW_Initialize();
// Destroys the language string table; the next lookup makes a fresh one.
BRENLOW_API void BRENLOW_UnInitialize();
// Frees an array the library handed out; null is ignored.
BRENLOW_API void BRENLOW_Release(void* array);

#endif
#endif
