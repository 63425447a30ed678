#include "jtt1078/Jtt1078Request.h"

#include <cstdio>

#include "net/HttpDate.h"

int JttStreamKind(int mediaType, int requestFlag1) {
    if (mediaType == 1) return requestFlag1 ? 2 : 0;
    if (mediaType == 2) return 1;
    return 0;
}

std::string BuildJttRequest(const char* firstPath, int pathNumber, int channel, int streamKind, const char* lastPath,
                            const std::string& host, const std::string& dateLine) {
    std::string r = "GET /";
    AppendRequestTargetText(r, firstPath);
    char numbers[48];
    snprintf(numbers, sizeof numbers, ".%d.%d.%d.", pathNumber, channel + 1, streamKind);
    r += numbers;
    AppendRequestTargetText(r, lastPath);
    // An HTTP/1.1 server refuses a request line with a blank before its end
    // and a request without Host (400).
    r += " HTTP/1.1\r\nHost: ";
    // The host text comes from the server's address record: nothing in it
    // may end the line.
    AppendHostText(r, host);
    r += "\r\n";
    r += dateLine;
    r += "Connection:Keep-Alive\r\nVersion: KESTROWeb6.14.0.1 20130731\r\n\r\n";
    return r;
}
