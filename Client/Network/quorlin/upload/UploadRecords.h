// The records of the file uploads and the device upgrade, in their wire and
// host layouts (little-endian words, texts zero-terminated within their
// fields). Words are read and written through ReadLE32/WriteLE32.
#pragma once
#include <cstddef>
#include <cstdint>

// A package's classification: the name the device knows it by, its kind and
// its size.
struct DevUpgradeFileInfo {
    char name[32];  // at most 31 characters, ANSI code page
    uint8_t kind[4];
    uint8_t size[4];
};
static_assert(sizeof(DevUpgradeFileInfo) == 40, "DevUpgradeFileInfo is 40 bytes");
static_assert(offsetof(DevUpgradeFileInfo, kind) == 32 && offsetof(DevUpgradeFileInfo, size) == 36,
              "DevUpgradeFileInfo offsets");

constexpr uint32_t kPackageKindUpgrade = 1;
constexpr uint32_t kPackageKindOther = 3;

// Body of the server's result frame (type 18) of a file upload.
struct UploadResult {
    uint8_t result[4];  // 0 success
    uint8_t unread[4];
    char destName[256];
    uint8_t destId[4];
};
static_assert(sizeof(UploadResult) == 268, "UploadResult is 268 bytes");
static_assert(offsetof(UploadResult, destName) == 8 && offsetof(UploadResult, destId) == 264,
              "UploadResult offsets");

// Body of the server's FTP frame (type 30): where the file is to go.
struct FtpServerInfo {
    char address[32];
    uint8_t port[4];
    char user[32];
    char password[32];  // never logged; cleared with the upload
    char path[260];
};
static_assert(sizeof(FtpServerInfo) == 360, "FtpServerInfo is 360 bytes");
static_assert(offsetof(FtpServerInfo, port) == 32 && offsetof(FtpServerInfo, user) == 36 &&
                  offsetof(FtpServerInfo, password) == 68 && offsetof(FtpServerInfo, path) == 100,
              "FtpServerInfo offsets");

// The host's file information of the MD5 Ex and FTP uploads: the library
// fills the size and the MD5 text; every other byte is the host's.
constexpr size_t kFileInfoMD5ExSize = 232;
constexpr size_t kFileInfoSizeAt = 64;
constexpr size_t kFileInfoMd5At = 68;
constexpr size_t kFileInfoMd5Size = 40;
static_assert(kFileInfoMd5At + kFileInfoMd5Size <= kFileInfoMD5ExSize, "FileInfoMD5Ex holds its MD5 text");

// The host's bytes of a changed upgrade file (kind 9), at 40 of the block.
constexpr size_t kChangedUpgradeSize = 364;
