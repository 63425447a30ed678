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
    // A change the server may apply: once the request went out in full, a
    // lost reply or an error status ends the run (no second request).
    bool once;
};

extern const CDownType kDownAppInfo;
extern const CDownType kDownConfigDevEx;
extern const CDownType kDownConfigDevJT808;
extern const CDownType kDownConfigDevPtt;
extern const CDownType kDownConfigDevStatus;

// The server tables.
extern const CDownType kDownArmShield;
extern const CDownType kDownMapTab;
extern const CDownType kDownUserConfig;
extern const CDownType kDownTransparent;
extern const CDownType kDownSubUserInfo;
extern const CDownType kDownUserInfoEx;
extern const CDownType kDownOilResistance;
extern const CDownType kDownSnapshotPlan;
extern const CDownType kDownDevIP;
extern const CDownType kDownDevFence;
extern const CDownType kDownOflFileInfo;
extern const CDownType kDownDevOflTask;
extern const CDownType kDownDriveStatus;
extern const CDownType kDownRemindInfo;
extern const CDownType kDownUserOnline;
extern const CDownType kDownLinkStatus;
extern const CDownType kDownDriverFace;
extern const CDownType kDownAlarmCustomName;
extern const CDownType kDownRiskScore;
// The command-like group.
extern const CDownType kDownAddMapLine;
extern const CDownType kDownAddMapMarker;
extern const CDownType kDownSetOilResistance;
extern const CDownType kDownSetSnapshotPlan;
extern const CDownType kDownSetFence;
extern const CDownType kDownDelFence;
extern const CDownType kDownSetOflTask;
extern const CDownType kDownSetMulOflTask;
extern const CDownType kDownCopyOflTask;
extern const CDownType kDownDelOflTask;
extern const CDownType kDownSetDloadTask;
extern const CDownType kDownDelDloadTask;
extern const CDownType kDownBatchData;
