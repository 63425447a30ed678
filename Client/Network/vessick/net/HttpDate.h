// The "Date:" line of HTTP requests built by the clients.
#pragma once
#include <ctime>
#include <string>

// "Date: Thu, Jan 17 2019 08:05:09 GMT\r\n" for the present time (UTC); the
// text belongs to the caller.
std::string GetHttpDateLine();
std::string GetHttpDateLineAt(std::time_t utc);
