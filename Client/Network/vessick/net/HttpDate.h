// The "Date:" line and the texts of HTTP requests built by the clients.
#pragma once
#include <ctime>
#include <string>

// "Date: Thu, Jan 17 2019 08:05:09 GMT\r\n" for the present time (UTC); the
// text belongs to the caller.
std::string GetHttpDateLine();
std::string GetHttpDateLineAt(std::time_t utc);

// Appends text as it may stand in a request target: controls, blank and DEL
// are percent-encoded, so the text can never end the request line.
void AppendRequestTargetText(std::string& out, const char* text);
// Appends "address:port" for a Host line, leaving out the bytes that could
// end the line or the header (controls, blank, DEL).
void AppendHostText(std::string& out, const std::string& host);
