// Types shared by the live-view task, its channels and its entry points.
#pragma once
#include <cstdint>

#include "base/HandleTable.h"

class CIRPTransmit;

// Message callback of the media tasks (code, user).
typedef void (*FUNMsgCB)(int nMsg, void* pUsr);
// Raw frames of a live channel as the host receives them.
typedef void (*FUNRealDataCB)(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                              void* user);

// What the host holds. Never defined: a LiveHandle* is an id of the handle
// table (base/HandleTable.h), never an address.
struct LiveHandle;

// The object behind a live-view handle. Its destructor (the last reference
// of the handle table) deletes its own task or releases the shared one.
class CLiveView : public CHandleObject {
public:
    static constexpr const char* kHandleFamily = "live view";

    CLiveView(int32_t isShared, CIRPTransmit* t, int32_t ch) : shared(isShared), task(t), channel(ch) {}
    ~CLiveView() override;

    const int32_t shared;  // 0 own task, 1 shared task
    CIRPTransmit* task;    // set once, before the view is registered
    const int32_t channel;  // 0 to 15
};

constexpr int kLiveChannels = 16;

// Frame types as the channels, the decoder and the raw-data callback see
// them (channel bits cleared).
constexpr uint32_t kLiveFrameHead = 1;
constexpr uint32_t kLiveFrameKey = 0x63643000u;
constexpr uint32_t kLiveFrameOther = 0x63643100u;
constexpr uint32_t kLiveFrameAudio = 0x63643230u;
constexpr uint32_t kLiveFrameUser = 0x63643930u;
constexpr uint32_t kLiveChannelBits = 0x0Fu;

// Transport of a live session.
constexpr int kLiveTransportRtsp = 0;
constexpr int kLiveTransportConn = 1;
constexpr int kLiveTransportHttp = 2;
