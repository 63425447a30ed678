#include "jtt1078/Jtt1078Request.h"

#include <cstdio>

namespace {
void AppendPathText(std::string& out, const char* text) {
    if (!text) return;
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p <= 0x20 || *p == 0x7F) {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
}
}  // namespace

int JttStreamKind(int mediaType, int requestFlag1) {
    if (mediaType == 1) return requestFlag1 ? 2 : 0;
    if (mediaType == 2) return 1;
    return 0;
}

std::string BuildJttRequest(const char* firstPath, int pathNumber, int channel, int streamKind, const char* lastPath,
                            const std::string& host, const std::string& dateLine) {
    std::string r = "GET /";
    AppendPathText(r, firstPath);
    char numbers[48];
    snprintf(numbers, sizeof numbers, ".%d.%d.%d.", pathNumber, channel + 1, streamKind);
    r += numbers;
    AppendPathText(r, lastPath);
    // An HTTP/1.1 server refuses a request line with a blank before its end
    // and a request without Host (400).
    r += " HTTP/1.1\r\nHost: ";
    // The host text comes from the server's address record: nothing in it
    // may end the line.
    for (const char c : host)
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7F) r += c;
    r += "\r\n";
    r += dateLine;
    r += "Connection:Keep-Alive\r\nVersion: KESTROWeb6.14.0.1 20130731\r\n\r\n";
    return r;
}
