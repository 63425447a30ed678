/*
 * Walks the description line by line: an "m=" line chooses the audio or video track, and the "a="
 * lines after it fill that track until the next "m=" line. Attributes before the first media line,
 * or under a medium that is not taken, are ignored. The values are copied into the tracks, so the
 * body may go away after the call.
 */
#include "RtspSdp.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <strings.h>

namespace {

// sscanf reads numbers by the thread's locale; an SDP always uses '.'.
class CLocaleScope {
public:
    // The "C" locale is created once and shared. uselocale changes only the calling thread, and
    // the destructor restores what it had; if creation failed, m_old is null and nothing is
    // changed.
    CLocaleScope() {
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        m_old = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~CLocaleScope() {
        if (m_old) uselocale(m_old);
    }

private:
    locale_t m_old;
};

// The channels belong to the track's owner, not to the description, so they survive the reset.
void ResetTrack(RtspTrack* t) {
    int rtp = t->rtpChannel, rtcp = t->rtcpChannel;
    *t = RtspTrack();
    t->rtpChannel = rtp;
    t->rtcpChannel = rtcp;
}

void ReadAttribute(const char* line, RtspTrack* t) {
    if (std::strncmp(line, "a=control:", 10) == 0) {
        const char* v = line + 10;
        while (*v == ' ' || *v == '\t') ++v;
        size_t n = std::strlen(v);
        while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\t')) --n;
        // A longer control is cut to 259 characters to leave room for the terminator.
        if (n > sizeof t->control - 1) n = sizeof t->control - 1;
        std::memcpy(t->control, v, n);
        t->control[n] = 0;
        return;
    }
    unsigned pt = 0, clock = 0, param = 0;
    char name[64] = {};
    // The fullest form goes first: "L16/8000/2" fills all four values, "H264/90000" stops at three
    // and falls to the next pattern. Tried first, the last pattern would take "H264/90000" whole
    // as the name.
    if (std::sscanf(line, "a=rtpmap: %u %63[^/]/%u/%u", &pt, name, &clock, &param) == 4) {
        std::memcpy(t->codec, name, sizeof name);
        t->clockRate = clock;
        std::snprintf(t->codecParam, sizeof t->codecParam, "%u", param);
        return;
    }
    if (std::sscanf(line, "a=rtpmap: %u %63[^/]/%u", &pt, name, &clock) == 3) {
        std::memcpy(t->codec, name, sizeof name);
        t->clockRate = clock;
        return;
    }
    if (std::sscanf(line, "a=rtpmap: %u %63s", &pt, name) == 2) {
        std::memcpy(t->codec, name, sizeof name);
        return;
    }
    double a = 0, b = 0;
    // Needs both ends: an open "npt=0-" changes nothing. Several ranges keep the larger start and
    // the larger end.
    if (std::sscanf(line, "a=range: npt = %lg - %lg", &a, &b) == 2) {
        if (a > t->rangeStart) t->rangeStart = a;
        if (b > t->rangeEnd) t->rangeEnd = b;
        return;
    }
    int w = 0, h = 0;
    if (std::sscanf(line, "a=x-dimensions:%d,%d", &w, &h) == 2) {
        t->width = static_cast<uint16_t>(w);
        t->height = static_cast<uint16_t>(h);
        return;
    }
    float f = 0;
    if (std::sscanf(line, "a=framerate: %f", &f) == 1 || std::sscanf(line, "a=framerate:%f", &f) == 1) {
        // A rate outside what a camera sends is kept as 0 rather than
        // converted out of range.
        t->frameRate = (f >= 0 && f < 1e9f) ? static_cast<int64_t>(f) : 0;
        return;
    }
    int r = 0;
    if (std::sscanf(line, "a=x-framerate: %d", &r) == 1) t->frameRate = r;
}

}  // namespace

void RtspParseSdp(const char* body, size_t length, RtspTrack* audio, RtspTrack* video) {
    ResetTrack(audio);
    ResetTrack(video);
    if (!body) return;
    CLocaleScope scope;
    RtspTrack* current = nullptr;
    size_t i = 0;
    while (i < length) {
        size_t j = i;
        while (j < length && body[j] != '\r' && body[j] != '\n') ++j;
        // Lines are short; a longer one is no attribute of ours.
        if (j - i >= 2 && j - i < 1024 && body[i] >= 'a' && body[i] <= 'z' && body[i + 1] == '=') {
            std::string line(body + i, j - i);  // zero-terminated for sscanf (the body may hold zeros)
            if (line[0] == 'm') {
                char media[32] = {};
                unsigned short port = 0;
                unsigned pt = 0;
                // Cleared first, so a media line that is not taken also ends the previous track.
                current = nullptr;
                // The second form allows a port count, as in "49170/2"; the count is read but not
                // stored, so both forms return 3.
                if (std::sscanf(line.c_str(), "m=%31s %hu RTP/AVP %u", media, &port, &pt) == 3 ||
                    std::sscanf(line.c_str(), "m=%31s %hu/%*u RTP/AVP %u", media, &port, &pt) == 3) {
                    if (pt <= 127) {
                        if (strcasecmp(media, "video") == 0) current = video;
                        else if (strcasecmp(media, "audio") == 0) current = audio;
                        if (current) {
                            current->payloadType = pt;
                            current->present = true;
                        }
                    }
                }
            } else if (line[0] == 'a' && current) {
                ReadAttribute(line.c_str(), current);
            }
        }
        // Steps over one line-end character; the LF of a CRLF then makes an empty line, which the
        // length test passes over.
        i = j + 1;
    }
}
