// Where this library and the program are, the application path, the
// application-data folder, folders and files. The wide build (UNICODE) takes
// and returns UTF-16 texts, the narrow build UTF-8. Folder results end with
// '/' (except GetAppDataDir); paths are at most MAX_PATH characters and
// longer ones are cut.
#pragma once
#include "platform/wintypes.h"

// The executable's file name without folder and extension; cached.
LPCTSTR GetExeBaseName();
// The library (or program) that holds this copy of the base; cached.
HMODULE GetSelfModuleHandle();
// The folder of a module's file (null: the executable) with its trailing
// '/', into out (MAX_PATH characters). Returns the length, 0 when unknown.
DWORD GetModuleDir(HMODULE module, LPTSTR out);
// The file name of this library with (0) or without (1) its extension.
// Both forms are fixed on the first call; later calls return them whatever
// module they pass (null on the first call: this library).
LPCTSTR GetSelfModuleFileName(HMODULE module, BOOL withoutExtension);
// The application path with its trailing '/': the executable's folder,
// unless "AppPath.INI" beside this library says otherwise ([APPPATH]
// SRC_TYPE not 0: this library's folder, followed by APPEND when set).
// Fixed on the first call.
LPCTSTR GetAppInstallPath();
// The user's application-data folder without a trailing '/', into out
// (MAX_PATH characters); not created. FALSE when none is known.
BOOL GetAppDataDir(LPTSTR out);
// 1 when the path exists; otherwise creates the missing parents and the
// folder itself and returns 0.
int CreateDirectoryTree(LPCTSTR path);
int CreateDirectoryRecursive(LPCTSTR path);
// TRUE only for something that exists and is not a folder.
BOOL IsExistingFile(LPCTSTR path);

#ifndef UNICODE
// The module's folder (fromModuleFolder 1) or the application path (0),
// then this library's base name and ".ini", into out (MAX_PATH).
void MakeModuleIniPath(HMODULE module, LPSTR out, BOOL fromModuleFolder);
// MakeModuleIniPath from the module's folder; null module: this library.
void GetModuleIniPath(HMODULE module, LPSTR out);
#endif
