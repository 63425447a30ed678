/*
 * Reads one HTTP request from a socket and builds the bytes of an answer. ReadHttpRequest collects
 * input until the blank line, has Parse split the header block into request line and headers, then
 * asks Header for Content-Length to learn where the body ends. A malformed request is still
 * delivered, with wellFormed false. HttpAnswer shares no state with the reader and joins its parts
 * unchecked.
 */
#include "tools/sim/SimHttp.h"

#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace sim {

namespace {
bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Splits the header block (without the blank line) into its lines.
std::vector<std::string> Lines(const std::string& block) {
    // Gets at least one entry even for an empty block, which lets Parse use lines[0] without a
    // check.
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t end = block.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(block.substr(at));
            return out;
        }
        out.push_back(block.substr(at, end - at));
        at = end + 2;
    }
}

void Parse(const std::string& head, HttpRequest* req) {
    const std::vector<std::string> lines = Lines(head);
    req->requestLine = lines[0];
    bool ok = true;
    const size_t s1 = lines[0].find(' ');
    // "GET /a HTTP/1.1" gives s1 = 3 and s2 = 6. With either space missing s2 is npos, and method,
    // target and version are left untouched.
    const size_t s2 = s1 == std::string::npos ? s1 : lines[0].find(' ', s1 + 1);
    if (s2 == std::string::npos) {
        ok = false;
    } else {
        req->method = lines[0].substr(0, s1);
        req->target = lines[0].substr(s1 + 1, s2 - s1 - 1);
        req->version = lines[0].substr(s2 + 1);
        // The length test comes first so that indexes 5 to 7 exist.
        ok = req->version.size() == 8 && req->version.compare(0, 5, "HTTP/") == 0 && std::isdigit(req->version[5]) &&
             req->version[6] == '.' && std::isdigit(req->version[7]);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        // An empty name or a space before the colon marks the request malformed, yet the header is
        // kept. Testing colon == 0 first keeps colon - 1 a valid index.
        if (colon == std::string::npos || colon == 0 || lines[i][colon - 1] == ' ') ok = false;
        if (colon == std::string::npos) continue;
        req->headers.emplace_back(lines[i].substr(0, colon), Trimmed(lines[i].substr(colon + 1)));
    }
    req->wellFormed = ok;
}
}  // namespace

std::string HttpRequest::Header(const std::string& name, bool* found) const {
    for (const auto& h : headers)
        if (SameNoCase(h.first, name)) {
            if (found) *found = true;
            return h.second;
        }
    if (found) *found = false;
    return "";
}

bool ReadHttpRequest(int fd, int timeoutMs, const std::atomic<bool>* stop, HttpRequest* req) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string in;
    size_t blank = std::string::npos;
    size_t want = SIZE_MAX;
    while (!(stop && *stop) && std::chrono::steady_clock::now() < end) {
        if (blank != std::string::npos && in.size() >= want) break;
        pollfd pf{fd, POLLIN, 0};
        // Waits in 20 ms slices so that stop and the deadline are noticed while the client is
        // quiet.
        if (poll(&pf, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
        if (blank == std::string::npos) {
            blank = in.find("\r\n\r\n");
            if (blank == std::string::npos && in.size() > 64 * 1024) return false;
            if (blank != std::string::npos) {
                Parse(in.substr(0, blank), req);
                const std::string length = req->Header("Content-Length");
                // A missing length reads as 0, so the request ends at its blank line. With the
                // blank line found at 40 and a length of 10, want is 54.
                want = blank + 4 + static_cast<size_t>(std::strtoul(length.c_str(), nullptr, 10));
            }
        }
    }
    req->raw.assign(in.begin(), in.end());
    if (blank == std::string::npos) return false;
    // When the client closes or time runs out inside the body, the part that came is kept and the
    // result is still true.
    const size_t bodyEnd = in.size() < want ? in.size() : want;
    req->body.assign(in.begin() + static_cast<long>(blank + 4), in.begin() + static_cast<long>(bodyEnd));
    return true;
}

Bytes HttpAnswer(const std::string& statusLine, const std::string& body, bool withLength,
                 const std::string& extraHeaders) {
    std::string a = statusLine + "\r\n";
    if (withLength) a += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Needs its own line end: without it the one added next would merely finish the last header,
    // and no blank line would precede the body.
    a += extraHeaders;
    a += "\r\n";
    a += body;
    return Bytes(a.begin(), a.end());
}

}  // namespace sim
