// What the libraries handed to the talvane stand-in, for tests.
#pragma once
#include "talvane/talvane.h"

// Calls of TALVANE_Initialize and TALVANE_UnInitialize so far, and the
// argument of the last TALVANE_Initialize (-1 before any).
TALVANE_API int TALVANE_TestInitCount();
TALVANE_API int TALVANE_TestUnInitCount();
TALVANE_API int TALVANE_TestLastInitMode();
// Calls of TALVANE_SetSession so far and the session as last set, copied
// into out (size bytes, always terminated when size > 0).
TALVANE_API int TALVANE_TestSessionCount();
TALVANE_API void TALVANE_TestGetSession(char* out, int size);
// Forgets every call.
TALVANE_API void TALVANE_TestReset();
