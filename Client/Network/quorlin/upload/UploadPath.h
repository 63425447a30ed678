// The path of a file upload in the form the host gave it, and what the
// uploads take from a path: the file, its size and MD5 text, its name in the
// ANSI code page.
//
// Text rules: a narrow path is UTF-8, the file system's bytes, opened as it
// is; a wide path (UTF-16) is converted to UTF-8 to open the file. Names
// that go to the server or into a DevUpgradeFileInfo are in the ANSI code
// page, converted from either form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "upload/PackageInfo.h"

class CUploadPath {
public:
    // What the path fields hold: 259 narrow bytes, 519 UTF-16 characters.
    static constexpr size_t kNarrowMax = 259;
    static constexpr size_t kWideMax = 519;

    // Keeps the path when it fits its field; a longer (or null) one keeps
    // none, so nothing opens a cut name. True when kept.
    bool SetNarrow(const char* path);
    bool SetWide(const WCHAR* path);
    void Clear();

    bool Kept() const { return m_kept; }
    bool IsWide() const { return m_wide; }
    // The path to open (UTF-8), "" when none is kept.
    const std::string& OpenName() const { return m_utf8; }
    // The text after the last "\" or "/" (the whole path without one).
    std::u16string FileName() const;

private:
    bool m_kept = false;
    bool m_wide = false;
    std::string m_narrow;
    std::u16string m_widePath;
    std::string m_utf8;
};

// Opens a regular file for reading (never blocks on a pipe): the descriptor,
// or -1 with *error the system's code.
int OpenUploadFile(const std::string& utf8, int* error);
// Size of an open file (0 when unknown).
uint64_t UploadFileSize(int fd);
// MD5 of all the file's bytes from its start, as 32 lowercase digits.
std::string UploadFileMd5(int fd);

// The file name in the ANSI code page, a character an element.
AnsiChars ToAnsiChars(std::u16string_view text);
// The file name of a narrow path: every "\" made "/", the text after the
// last "/"; of a wide path: after the last "\" or "/".
std::u16string NarrowFileName(const char* path);
std::u16string WideFileName(const WCHAR* path);

// Classifies the package at a path (either form; not kept, so not limited).
void GetPackageInfo(const std::string& utf8Path, const std::u16string& fileName, DevUpgradeFileInfo* info);
