// The session description of a DESCRIBE answer, read into the two tracks.
#pragma once
#include <cstddef>
#include <cstdint>

struct RtspTrack {
    int rtpChannel = 0;
    int rtcpChannel = 1;
    unsigned payloadType = 0;   // from the "m=" line
    char codec[64] = {};        // rtpmap encoding name
    char codecParam[64] = {};   // rtpmap encoding parameters (channels), when given
    unsigned clockRate = 0;
    char control[260] = {};     // "a=control" of the media (259 characters); empty: SETUP uses the base URL and "/"
    int64_t frameRate = 0;
    double rangeStart = 0;
    double rangeEnd = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool present = false;       // an "m=" line named this track
};

// Resets both tracks (keeping their channels) and fills them from the body.
void RtspParseSdp(const char* body, size_t length, RtspTrack* audio, RtspTrack* video);
