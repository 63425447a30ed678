// One row per download type: its command codes, the request body it is
// made with, its reply analysis and whether a success is reported. Adding a
// list type is a row here, its analysis and its open entry point.
#pragma once
#include <cstddef>
#include <cstdint>

#include "down/DownReports.h"

struct CDownType {
    const char* name;  // for log lines
    uint8_t main;
    uint16_t sub, replySub;
    // Codes while the type's mode flag is set; 0 when the mode changes none.
    uint16_t modeSub, modeReplySub;
    // Body made at creation: bodyLength zero bytes (0: none), the first
    // initLength of them taken from init.
    int bodyLength;
    const uint8_t* init;
    size_t initLength;
    DownAnalyser analyse;
    bool reportSuccess;
};

extern const CDownType kDownAppInfo;
extern const CDownType kDownConfigDevEx;
extern const CDownType kDownConfigDevJT808;
extern const CDownType kDownConfigDevPtt;
extern const CDownType kDownConfigDevStatus;
