// The package classification over arbitrary heads and names: byte 0 gives
// the name's length, byte 1 how its bytes group into characters and whether
// the file opened; then the name, then the head. The record always holds a
// terminated name, kind 1 or 3, and size 0 for a file that did not open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/ByteOrder.h"
#include "upload/PackageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t nameLength = data[0];
    const bool opened = data[1] & 1;
    const bool pairs = data[1] & 2;
    data += 2;
    size -= 2;
    if (nameLength > size) nameLength = size;
    AnsiChars name;
    for (size_t i = 0; i < nameLength;) {
        const size_t n = pairs && i + 1 < nameLength && (data[i] & 0x80) ? 2 : 1;
        name.emplace_back(reinterpret_cast<const char*>(data + i), n);
        i += n;
    }
    const uint8_t* head = data + nameLength;
    size_t headLength = size - nameLength;
    if (headLength > kPackageHeadSize) headLength = kPackageHeadSize;
    // The head is copied so reading past it is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(headLength ? headLength : 1));
    if (headLength) std::memcpy(copy, head, headLength);
    DevUpgradeFileInfo info;
    ClassifyPackage(copy, headLength, opened, 0x123456789ull, name, &info);
    std::free(copy);
    const uint32_t kind = ReadLE32(info.kind);
    if (!std::memchr(info.name, 0, sizeof info.name)) std::abort();
    if (kind != kPackageKindUpgrade && kind != kPackageKindOther) std::abort();
    if (ReadLE32(info.size) != (opened ? 0x23456789u : 0u)) std::abort();
    return 0;
}
