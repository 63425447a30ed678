// Files, folders and module paths. Paths are UTF-8 with '/' as separator;
// the W forms take UTF-16 and convert at this edge.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/time.h"
#include "platform/wintypes.h"

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u

// --- modules -------------------------------------------------------------
// The module (executable or shared library) whose code or data holds addr;
// null when no loaded object holds it. The handle stays valid while the
// module is loaded and needs no FreeLibrary.
WINPORT_API HMODULE GetModuleHandleFromAddress(const void* addr);
// Absolute path of a module's file (null: the executable, from
// /proc/self/exe); empty when unknown.
WINPORT_API std::string GetModuleFilePath(HMODULE module);
// Windows form: copies the path cut to size-1 characters; returns the count
// copied, or size when the path was cut.
WINPORT_API DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size);
WINPORT_API DWORD GetModuleFileNameW(HMODULE module, WCHAR* out, DWORD size);

// --- folders and paths ---------------------------------------------------
// The user's application-data folder: $XDG_DATA_HOME when it is absolute,
// else $HOME/.local/share (the home folder from the password database when
// HOME is unset). No trailing '/', not created. False when none is known.
WINPORT_API bool GetAppDataFolder(std::string* out);
// Absolute form of a path (relative to the working folder), with "." and
// ".." resolved by text and repeated '/' folded; a trailing '/' is kept.
WINPORT_API std::string GetFullPath(const std::string& path);

// Creates one folder; FALSE when it exists already or its parent is missing.
WINPORT_API BOOL CreateDirectoryA(const char* path, void* security);
WINPORT_API BOOL CreateDirectoryW(const WCHAR* path, void* security);
WINPORT_API DWORD GetFileAttributesA(const char* path);
WINPORT_API DWORD GetFileAttributesW(const WCHAR* path);
// True only for something that exists and is not a folder.
WINPORT_API bool IsExistingFilePath(const char* path);
WINPORT_API bool IsExistingFolderPath(const char* path);

// Deletes a file. As on Windows, fails for a folder and for a file that a
// handle from OpenSharedFile holds open (in any process).
WINPORT_API BOOL DeleteFileA(const char* path);
WINPORT_API BOOL DeleteFileW(const WCHAR* path);
// Renames; fails when the target exists.
WINPORT_API BOOL MoveFileA(const char* from, const char* to);
WINPORT_API BOOL MoveFileW(const WCHAR* from, const WCHAR* to);

// Last-write time (UTC file time) and size.
WINPORT_API bool GetFileLastWriteTime(const char* path, FILETIME* lastWrite);
WINPORT_API bool SetFileLastWriteTime(const char* path, const FILETIME* lastWrite);
WINPORT_API bool GetFileSize64(const char* path, uint64_t* size);

struct FolderEntry {
    std::string name;  // without the folder
    bool isFolder = false;
    uint64_t size = 0;
    FILETIME lastWrite{0, 0};
};
// The entries of a folder but "." and "..", in the order the system lists
// them. False when the folder cannot be read.
WINPORT_API bool ListFolder(const std::string& folder, std::vector<FolderEntry>* out);

// --- shared files --------------------------------------------------------
// Opens for reading and writing, creating the file when missing and keeping
// its contents, shared for reading and writing. While open, DeleteFile of
// the file fails, as with a Windows handle without delete sharing. Returns
// a descriptor, or -1. With append, every write goes whole to the end of the
// file, also between writers in several processes.
WINPORT_API int OpenSharedFile(const char* path, bool append = false);
WINPORT_API void CloseSharedFile(int fd);
// MoveFile of a file that fd (from OpenSharedFile) holds; as on Windows, it
// fails while another holder has the file open. Call it before the close:
// a failed attempt may drop fd's share of the lock.
WINPORT_API BOOL MoveSharedFile(int fd, const char* from, const char* to);
