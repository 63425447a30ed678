// Classification of a device upgrade package by its first bytes and its
// file name. Pure: the caller reads the file and converts the name, so the
// fuzz target calls it over arbitrary heads and names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "upload/UploadRecords.h"

// Bytes the classification looks at.
constexpr size_t kPackageHeadSize = 512;

// The file name in the ANSI code page, one character an element (one or more
// bytes each), so names are cut at a character boundary.
using AnsiChars = std::vector<std::string>;

// The whole text, or as many leading characters as fit in maxBytes.
std::string JoinAnsiChars(const AnsiChars& chars, size_t maxBytes);

// head: the bytes read from the file's start (no more than were read);
// opened: the file opened; fileSize: its size. Fills *info (zeroed first)
// by the first matching rule: a known 92-byte header, the 0xAABBCCDD header
// or a "QRV4410_" package name, a 9-byte parameter head, else the file name.
void ClassifyPackage(const uint8_t* head, size_t headLength, bool opened, uint64_t fileSize,
                     const AnsiChars& name, DevUpgradeFileInfo* info);
