/* Windows-style scalar types and the export decoration the public headers
   of fleetcore use. Plain C99 or C++; the libraries' own code includes this
   same file (through platform/wintypes.h), so the sizes cannot differ. */
#ifndef FLEETCORE_TYPES_H
#define FLEETCORE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#define FLEETCORE_EXPORT __attribute__((visibility("default")))

/* DWORD and ULONG are 32-bit, as on Windows, although Linux's long is 64. */
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef uint32_t COLORREF;
typedef int32_t LONG;
typedef int32_t INT;
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t DWORD_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HINSTANCE;
typedef void* HWND;
typedef void* LPVOID;
typedef const void* LPCVOID;

/* Wide text is UTF-16: char16_t in C++, the same 16-bit unit in C. */
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

/* Calendar time as Windows keeps it. Day of week: 0 = Sunday. */
typedef struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME;

/* Message callback of the login, device-change and media families:
   fn(code, user value given at registration). */
typedef void (*FUNMsgCB)(int nMsg, void* pUsr);

/* Message callback of the receive links (record search and download):
   fn(kind, code, user); kind 1 a failure with its code, 3 done. */
typedef void (*FUNLinkMsgCB)(int nMsg, int nParam, void* pUsr);

#endif
