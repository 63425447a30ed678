// The one GET request that opens a gateway's JT/T 1078 stream.
#pragma once
#include <string>

// Stream kind in the request path: 2 live video with request flag 1, 0 live
// video without it, 1 listen, 0 for any other task.
int JttStreamKind(int mediaType, int requestFlag1);

// "GET /first.number.channel+1.kind.last HTTP/1.1\r\nHost: host\r\n" +
// dateLine + "Connection:Keep-Alive\r\nVersion: ...\r\n\r\n". Bytes of the
// server's path texts that cannot stand in a request line (controls, blank,
// DEL) are percent-encoded, and left out of the host ("address:port"), so
// the texts can never end the line or add a header.
std::string BuildJttRequest(const char* firstPath, int pathNumber, int channel, int streamKind, const char* lastPath,
                            const std::string& host, const std::string& dateLine);
