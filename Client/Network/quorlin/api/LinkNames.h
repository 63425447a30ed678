// The send-link names that share one body each: one X(name) a line.
#pragma once

#define QUORLIN_SEND_MSG_CB_NAMES(X) \
    X(QUORLIN_ULSetUploadMsgCB) \
    X(QUORLIN_ULSetSetDCfgMsgCB) \
    X(QUORLIN_DUSetDevUpMsgCB) \
    X(QUORLIN_DUSetDevUploadFileMsgCB)

#define QUORLIN_SEND_START_NAMES(X) \
    X(QUORLIN_ULStartSetDevCfg) \
    X(QUORLIN_DUStartDevUpgrade) \
    X(QUORLIN_DUStartDevUploadFile)

#define QUORLIN_SEND_STOP_NAMES(X) \
    X(QUORLIN_ULStopSetDevCfg) \
    X(QUORLIN_DUStopDevUgprade) \
    X(QUORLIN_DUStopDevUploadFile)
