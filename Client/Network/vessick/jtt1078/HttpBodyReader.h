// The body of a gateway's HTTP answer as the packet parser needs it: passed
// on as it comes, cut at its Content-Length, or taken out of its chunks
// ("Transfer-Encoding: chunked"). Runs of body bytes go to the sink as they
// lie in the input, so plain streams are never copied.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CHttpBodyReader {
public:
    enum Mode { kRaw, kLength, kChunked };
    // Bound of a chunk-size line (with its extensions) and of a trailer line.
    static constexpr size_t kLineMax = 1024;

    // Reads the header block (the lines after the status line, up to the
    // blank one). False (and *why) for a Content-Length that is no number.
    bool SetHeaders(const std::string& headers, const char** why);
    void SetRaw();

    // One receive. The sink gets every run of body bytes: sink(data, n).
    // False once the framing is broken (*why says how); the caller fails the
    // attempt and feeds nothing more.
    template <class Sink>
    bool Feed(const char* data, size_t length, Sink&& sink, const char** why);

    Mode GetMode() const { return m_mode; }
    // The whole body came (length reached, or the last chunk and trailers).
    bool IsDone() const { return m_state == kDone; }

private:
    enum State { kSize, kData, kDataEnd, kTrailer, kDone };
    // A whole line of the chunk framing (without its line end).
    bool OnLine(const std::string& line, const char** why);

    Mode m_mode = kRaw;
    State m_state = kSize;
    uint64_t m_left = 0;  // body bytes (kLength) or chunk bytes (kChunked) still to come
    std::string m_line;
};

template <class Sink>
bool CHttpBodyReader::Feed(const char* data, size_t length, Sink&& sink, const char** why) {
    if (m_mode == kRaw) {
        if (length) sink(data, length);
        return true;
    }
    size_t at = 0;
    while (at < length) {
        if (m_state == kDone) return true;  // past the body: nothing of it
        if (m_state == kData) {
            size_t n = length - at;
            if (n > m_left) n = static_cast<size_t>(m_left);
            sink(data + at, n);
            at += n;
            m_left -= n;
            if (m_left == 0) m_state = m_mode == kLength ? kDone : kDataEnd;
            continue;
        }
        const char c = data[at++];
        if (c != '\n') {
            if (m_line.size() >= kLineMax) {
                *why = "chunk line too long";
                return false;
            }
            m_line.push_back(c);
            continue;
        }
        if (!m_line.empty() && m_line.back() == '\r') m_line.pop_back();
        const bool ok = OnLine(m_line, why);
        m_line.clear();
        if (!ok) return false;
    }
    return true;
}
