// Loading libraries and binding entry points by name.
#pragma once
#include "platform/export.h"
#include "platform/wintypes.h"

// One Windows export form ("_NAME@8", "?NAME@@YG...") and the plain ELF name
// it stands for.
struct ExportAlias {
    const char* windowsName;
    const char* plainName;
};

// A library registers its decorated export names from its constructor;
// anyAddressInLibrary is any function or object of that library.
WINPORT_API void RegisterExportAliases(const void* anyAddressInLibrary, const ExportAlias* table, size_t count);

WINPORT_API HMODULE LoadLibraryA(const char* path);
WINPORT_API BOOL FreeLibrary(HMODULE module);
// Resolves the plain name, or a Windows form registered by the library.
WINPORT_API void* GetProcAddress(HMODULE module, const char* name);
