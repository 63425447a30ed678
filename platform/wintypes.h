// Windows scalar types and text macros on Linux (x86_64).
// DWORD/ULONG/COLORREF are 32-bit here even though Linux's long is 64-bit.
#pragma once
#include <cstddef>
#include <cstdint>

// The scalar types the public headers use come from there, so the library
// and its hosts agree on every size.
#include "fleetcore/types.h"

typedef int64_t __int64;

#ifdef UNICODE
typedef WCHAR TCHAR;
#define _T(x) u##x
#else
typedef char TCHAR;
#define _T(x) x
#endif
typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAX_PATH 260
