// What the libraries handed to the talvane stand-in, and records to
// deliver, for tests.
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
// Forgets every call and chosen result; closes every subscription.
TALVANE_API void TALVANE_TestReset();

// Queues a copy of length bytes (any length, 0 included) for delivery on
// the subscription's thread: 0, or 1 for an unknown handle, a subscription
// not started or a negative length.
TALVANE_API int TALVANE_TestInject(void* handle, int a, const void* data, int length, int d);
// Waits (real time) until the subscription's queue is empty and no delivery
// runs: 0, or 1 after ms or for an unknown handle.
TALVANE_API int TALVANE_TestWaitDelivered(void* handle, int ms);
// 1 on one of the layer's delivery threads.
TALVANE_API int TALVANE_TestOnLayerThread();
// Subscriptions open now.
TALVANE_API int TALVANE_TestOpenCount();

// A subscription's kind (-1 unknown), server (0, or 1 unknown), session.
TALVANE_API int TALVANE_TestGetKind(void* handle);
TALVANE_API int TALVANE_TestGetServer(void* handle, char* address, int size, unsigned short* port);
TALVANE_API int TALVANE_TestGetSubsSession(void* handle, char* out, int size);
// The last device list: its count (-1 unknown, or no list set yet), the
// first max items copied to out; *calls (when given) the TALVANE_SetSubsDevice
// calls so far, and *wasNull whether the last one passed a null array.
TALVANE_API int TALVANE_TestGetDevices(void* handle, SubsDevItem* out, int max, int* calls, int* wasNull);

// The calls made since the last reset, in order: their count, and the name
// of call index ("OpenSubscribe", "SetSubsDevice", ...; without the prefix)
// with its handle (null for the global calls). 1 for an index out of range.
TALVANE_API int TALVANE_TestCallCount();
TALVANE_API int TALVANE_TestGetCall(int index, char* name, int size, void** handle);
// From now on the call of that name (as above) does nothing and returns
// result; 0 makes it work again.
TALVANE_API void TALVANE_TestSetResult(const char* name, int result);
