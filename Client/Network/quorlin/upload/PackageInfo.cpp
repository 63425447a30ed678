/*
 * Derives the name, kind and size fields of an upgrade record from a package's first bytes and its
 * file name. ClassifyPackage tries its rules in a fixed order and the first match fills the
 * record, so moving a rule can change the result for packages that fit two of them. The helpers
 * compare names by ASCII case and cut them at character boundaries.
 */
#include "upload/PackageInfo.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace {
constexpr size_t kNameMax = 31;
constexpr size_t kHeaderSize = 92;
constexpr uint32_t kMagicA = 0xA3715E2B;
constexpr uint32_t kMagicB = 0x20120905;
constexpr uint32_t kMagicVersion = 0xAABBCCDD;
constexpr size_t kVersionAt = 4;
constexpr size_t kQrvNameLength = 55;
constexpr size_t kQrvGroupFromEnd = 13;
constexpr size_t kQrvGroupLength = 10;
constexpr size_t kParamNameBytes = 8;

// Bytes outside A to Z pass unchanged, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(s[i]) != Lower(prefix[i])) return false;
    return true;
}

bool EndsNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(s[s.size() - n + i]) != Lower(suffix[i])) return false;
    return true;
}

// The file name, cut to the field; a ".sw" package's name loses its last
// four characters to "_" and the size, the size kept whole.
std::string NameOfFile(const AnsiChars& name, uint32_t size) {
    const std::string whole = JoinAnsiChars(name, static_cast<size_t>(-1));
    if (!EndsNoCase(whole, ".sw")) return JoinAnsiChars(name, kNameMax);
    const std::string suffix = "_" + std::to_string(size);
    // With size 2048, "abcd1.sw" becomes "abcd_2048"; a name of fewer than four characters leaves
    // an empty stem, giving "_2048". The suffix has at most 11 bytes, so 20 or more remain for the
    // stem.
    const AnsiChars stem(name.begin(), name.end() - (name.size() < 4 ? name.size() : 4));
    return JoinAnsiChars(stem, kNameMax - suffix.size()) + suffix;
}

// Writes no terminator and clears nothing; it relies on ClassifyPackage having zeroed the record.
void Fill(DevUpgradeFileInfo* info, const std::string& name, uint32_t kind, uint32_t size) {
    std::memcpy(info->name, name.data(), name.size() < kNameMax ? name.size() : kNameMax);
    WriteLE32(info->kind, kind);
    WriteLE32(info->size, size);
}

const char kHex[] = "0123456789abcdef";
}  // namespace

std::string JoinAnsiChars(const AnsiChars& chars, size_t maxBytes) {
    std::string out;
    for (const std::string& c : chars) {
        // out never exceeds maxBytes, so the subtraction cannot wrap. Joining ends at the first
        // character that does not fit: two 2-byte characters with maxBytes 3 give 2 bytes.
        if (c.size() > maxBytes - out.size()) break;
        out += c;
    }
    return out;
}

void ClassifyPackage(const uint8_t* head, size_t headLength, bool opened, uint64_t fileSize,
                     const AnsiChars& name, DevUpgradeFileInfo* info) {
    std::memset(info, 0, sizeof *info);
    // Without a head, the rules on bytes drop out and those on the name still apply.
    if (!head) headLength = 0;
    const uint32_t size = opened ? static_cast<uint32_t>(fileSize) : 0;
    const uint32_t magic = headLength >= 4 ? ReadLE32(head) : 0;

    // A head with one of these magics but under 92 bytes falls through to the later rules.
    if (headLength >= kHeaderSize && (magic == kMagicA || magic == kMagicB)) {
        Fill(info, NameOfFile(name, size), kPackageKindUpgrade, size);
        return;
    }
    if (headLength >= 4 && magic == kMagicVersion) {
        std::string version;
        // The text ends at a zero byte, at 31 bytes or at the end of the head; a head of just 4
        // bytes gives an empty name.
        for (size_t i = kVersionAt; i < headLength && version.size() < kNameMax && head[i]; ++i)
            version.push_back(static_cast<char>(head[i]));
        Fill(info, version, kPackageKindUpgrade, size);
        return;
    }
    const std::string whole = JoinAnsiChars(name, static_cast<size_t>(-1));
    if (whole.size() == kQrvNameLength && StartsNoCase(whole, "QRV4410_") && EndsNoCase(whole, ".up")) {
        // In a 55-byte name this takes bytes 42 to 51, the ten right before ".up".
        const std::string group = whole.substr(whole.size() - kQrvGroupFromEnd, kQrvGroupLength);
        Fill(info, group + "_" + std::to_string(size), kPackageKindUpgrade, size);
        return;
    }
    // The eight bytes become 16 lowercase hex digits, so 0x59 is written as "59".
    if (headLength >= kParamNameBytes &&
        ((head[5] == '3' && head[4] == 'Y') || (head[5] == '5' && head[4] == 0x15))) {
        std::string hex;
        for (size_t i = 0; i < kParamNameBytes; ++i) {
            hex.push_back(kHex[head[i] >> 4]);
            hex.push_back(kHex[head[i] & 15]);
        }
        Fill(info, hex, kPackageKindOther, size);
        return;
    }
    Fill(info, NameOfFile(name, size), kPackageKindOther, size);
}
