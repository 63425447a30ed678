// Private-profile INI files with the Windows rules: names match without
// case and the first duplicate wins; values are trimmed and lose one pair of
// surrounding quotes; a line starting with ';' is a comment ('#' is not);
// a missing file, section or key gives the default, a key with an empty
// value gives ""; long results are cut to size-1 characters and that count
// is returned; writes keep every other line byte for byte; files may be
// UTF-8 (with or without BOM), UTF-16LE with BOM or the ANSI code page and
// are written back in their own encoding. Nothing is cached: every call
// reads the file as it is now.
//
// The narrow forms take and return UTF-8 (file names, sections, keys and
// values); counts and sizes are in bytes and a cut never splits a character.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

// A null section lists the section names, a null key the keys of the
// section, each zero-terminated with one more zero at the end; when the list
// does not fit it is cut and size-2 is returned. A null default is "";
// trailing blanks of the default are dropped.
WINPORT_API DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                                           DWORD size, const char* file);
WINPORT_API DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue,
                                           WCHAR* out, DWORD size, const WCHAR* file);

// The value read as an integer: optional sign, digits up to the first other
// character, saturating at the 32-bit limits; text without digits gives 0.
// A missing key or an empty value gives the default.
WINPORT_API UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* file);
WINPORT_API UINT GetPrivateProfileIntW(const WCHAR* section, const WCHAR* key, INT defaultValue, const WCHAR* file);

// Writes key=value, creating the file or the section when missing. A null
// value deletes the key, a null key the whole section. Every rewrite
// replaces the file at once (a temporary file beside it, with its mode,
// renamed over it), so a write that fails leaves the file byte for byte.
// Fails when the folder is missing or not writable, the file is read-only
// or cannot be written, or a name or the value holds a line break (which
// would make new lines out of data).
WINPORT_API BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                            const char* file);
WINPORT_API BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                            const WCHAR* file);
