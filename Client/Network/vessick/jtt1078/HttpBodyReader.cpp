#include "jtt1078/HttpBodyReader.h"

#include <strings.h>

namespace {
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Chunks beyond this are no stream a gateway sends; the size is refused
// before it can overflow.
constexpr uint64_t kChunkMax = 0x7FFFFFFF;
}  // namespace

void CHttpBodyReader::SetRaw() {
    m_mode = kRaw;
    m_state = kSize;
    m_left = 0;
    m_line.clear();
}

bool CHttpBodyReader::SetHeaders(const std::string& headers, const char** why) {
    SetRaw();
    bool chunked = false;
    bool haveLength = false;
    uint64_t length = 0;
    size_t at = 0;
    while (at < headers.size()) {
        size_t eol = headers.find('\n', at);
        if (eol == std::string::npos) eol = headers.size();
        const std::string line = headers.substr(at, eol - at);
        at = eol + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0) {
            // The last coding decides whether the body is chunked.
            const size_t comma = value.rfind(',');
            const std::string last = Trim(comma == std::string::npos ? value : value.substr(comma + 1));
            chunked = strcasecmp(last.c_str(), "chunked") == 0;
        } else if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) {
                *why = "Content-Length is not a number";
                return false;
            }
            haveLength = true;
            length = std::stoull(value);
        }
    }
    if (chunked) {
        m_mode = kChunked;
        m_state = kSize;
    } else if (haveLength) {
        m_mode = kLength;
        m_left = length;
        m_state = length ? kData : kDone;
    }
    return true;
}

bool CHttpBodyReader::OnLine(const std::string& line, const char** why) {
    switch (m_state) {
        case kSize: {
            // Hex digits, then optional blanks and ";extension"s.
            uint64_t size = 0;
            size_t i = 0;
            for (; i < line.size() && HexValue(line[i]) >= 0; ++i) {
                size = size * 16 + static_cast<uint64_t>(HexValue(line[i]));
                if (size > kChunkMax) {
                    *why = "chunk size too large";
                    return false;
                }
            }
            size_t rest = i;
            while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t')) ++rest;
            if (i == 0 || (rest < line.size() && line[rest] != ';')) {
                *why = "bad chunk size";
                return false;
            }
            if (size == 0) {
                m_state = kTrailer;
            } else {
                m_left = size;
                m_state = kData;
            }
            return true;
        }
        case kDataEnd:
            if (!line.empty()) {
                *why = "chunk not followed by its line end";
                return false;
            }
            m_state = kSize;
            return true;
        case kTrailer:
            if (line.empty()) m_state = kDone;
            return true;
        default:
            return true;
    }
}
