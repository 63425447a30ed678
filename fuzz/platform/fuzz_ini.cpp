// An INI file of arbitrary bytes, as the libraries' settings and the log's
// LOG.INI are read: lists end in two zeros within the buffer and report
// what they hold; every value read fits its buffer; a write reads back as
// written and leaves the other keys' values as they were; the log's level
// and size come from the file with the size kept in its range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/LogWriter.h"
#include "base/PathHelpers.h"
#include "platform/ini.h"
#include "platform/string.h"

namespace {
std::string g_file;  // LOG.INI in the application path (this program's own folder)

// Zero-separated names of a list read into a buffer of `size` bytes.
std::vector<std::string> ReadList(const char* section, DWORD size) {
    std::vector<char> out(size + 2, '\x7f');
    const DWORD n = GetPrivateProfileStringA(section, nullptr, "", out.data(), size, g_file.c_str());
    // The count leaves out the final zero: the last name's zero comes
    // before it, unless the list was cut (size-2) and ends in two zeros.
    if (size >= 2 && (n >= size || out[n] != 0 || (n > 0 && out[n - 1] != 0 && (n != size - 2 || out[n + 1] != 0))))
        std::abort();
    if (out[size] != '\x7f') std::abort();  // nothing past the buffer
    std::vector<std::string> names;
    for (size_t at = 0; size >= 2 && at < n;) {
        names.emplace_back(out.data() + at, strnlen(out.data() + at, n - at));
        at += names.back().size() + 1;
    }
    return names;
}

std::string ReadValue(const char* section, const char* key, DWORD size = 4096) {
    std::vector<char> out(size + 1, '\x7f');
    const DWORD n = GetPrivateProfileStringA(section, key, "-", out.data(), size, g_file.c_str());
    // A zero byte inside a line of the file stays in the value (and counts).
    if (size > 0 && (n >= size || out[n] != 0)) std::abort();
    if (out[size] != '\x7f') std::abort();
    return size > 0 ? std::string(out.data(), n) : std::string();
}

bool Simple(const std::string& s) {
    if (s.empty() || s.size() > 40) return false;
    for (unsigned char c : s)
        if (c < 0x21 || c > 0x7e || c == '[' || c == ']' || c == '=' || c == ';' || c == '"') return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = std::string(GetAppInstallPath()) + "LOG.INI";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const DWORD listSize = data[0];
    {
        std::ofstream f(g_file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    {
        CLogWriter log;
        const int level = static_cast<int>(GetPrivateProfileIntA("LOG", "LEVEL", 2, g_file.c_str()));
        const int mib = log.GetSizeMiB();
        if (log.GetIniPath() != g_file || log.GetLevel() != level || (mib != 5 && (mib < 6 || mib > 1024)))
            std::abort();
    }
    ReadList(nullptr, listSize);
    const std::vector<std::string> sections = ReadList(nullptr, 65536);
    std::string section, key, otherKey, otherValue;
    for (size_t i = 0; i < sections.size() && i < 8 && key.empty(); ++i) {
        const std::vector<std::string> keys = ReadList(sections[i].c_str(), 65536);
        for (const std::string& k : keys) {
            ReadValue(sections[i].c_str(), k.c_str(), listSize);
            if (!Simple(sections[i]) || !Simple(k)) continue;
            if (key.empty()) {
                section = sections[i];
                key = k;
            } else if (otherKey.empty() && strcasecmp(k.c_str(), key.c_str()) != 0) {
                otherKey = k;
                otherValue = ReadValue(section.c_str(), k.c_str());
            }
        }
    }
    GetPrivateProfileIntA("LOG", "SIZE", 5, g_file.c_str());
    WCHAR wide[64];
    GetPrivateProfileStringW(u"LOG", u"LEVEL", u"", wide, data[0] % 64, nullptr);

    // A key of the file (or a new one) rewritten in place.
    if (key.empty()) {
        section = "FuzzSection";
        key = "FuzzKey";
    }
    // A file told apart as the ANSI code page only by the bytes of the line
    // rewritten may read as UTF-8 afterwards (nothing marks its encoding);
    // every other file reads its other lines as before.
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool marked = body.compare(0, 2, "\xFF\xFE") == 0 || body.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const bool ansi = !marked && Utf16ToUtf8(Utf8ToUtf16(body)) != body;
    if (WritePrivateProfileStringA(section.c_str(), key.c_str(), "written value", g_file.c_str())) {
        if (ReadValue(section.c_str(), key.c_str()) != "written value") std::abort();
        if (!ansi && !otherKey.empty() && ReadValue(section.c_str(), otherKey.c_str()) != otherValue) std::abort();
    }
    unlink(g_file.c_str());
    return 0;
}
