// The HTTP side of the simulated directory server: a request read as
// HTTP/1.1 (our own reader, apart from the library's), and answers built
// for the test's script.
#pragma once
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tools/sim/SimCodec.h"

namespace sim {

struct HttpRequest {
    std::string method, target, version;  // of the request line
    std::string requestLine;              // as received, without its line end
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    Bytes body;                           // Content-Length bytes
    Bytes raw;                            // everything received
    bool wellFormed = false;              // "METHOD SP target SP HTTP/x.y", headers "Name: value"
    // The first header of that name (any case), or "" and *found false.
    std::string Header(const std::string& name, bool* found = nullptr) const;
};

// Reads one request: the header block within 64 KiB, then a body of its
// Content-Length. False when no whole header block came within timeoutMs
// (or stop was set).
bool ReadHttpRequest(int fd, int timeoutMs, const std::atomic<bool>* stop, HttpRequest* req);

// "statusLine\r\n", a Content-Length line unless withLength is false, any
// extra header lines (each with its line end), the blank line, the body.
Bytes HttpAnswer(const std::string& statusLine, const std::string& body, bool withLength = true,
                 const std::string& extraHeaders = "");

}  // namespace sim
