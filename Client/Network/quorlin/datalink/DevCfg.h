// The device configuration links: CIGetDevCfg reads a device's configuration
// through a receive link (request kind 4), CISetDevCfg writes it through a
// send link whose whole content is its request block. Both are handle
// objects of the host (closed with the shared close, which stops them).
#pragma once
#include <cstdint>

#include "api/QuorlinGlobal.h"
#include "datalink/DataRecvEx.h"
#include "datalink/DataSend.h"
#include "quorlin_api.h"

constexpr uint32_t kDevCfgKind = 4;

class CIGetDevCfg : public CIDataRecvEx, public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "configuration read";
    static constexpr uint32_t kCfgFrameKind = 16;

    explicit CIGetDevCfg(const char* devIDNO);
    ~CIGetDevCfg() override;

    // Frames whose sub-header kind (second word) is 16 go to the data
    // callback with the sub-header's first word as tag; others nowhere.
    void OnRecvData(const char* subHeader, const char* payload, int payloadLength) override;
    void GetRequestKind(uint32_t* kind) const { *kind = kDevCfgKind; }
    bool OnOwnThread() const override { return IsOnWorker(); }

    // The host's callback, kept under the data lock and called from it.
    void SetCfgDataCallBack(void* user, FUNCfgDataCB fn);

private:
    static void CallCfgData(const char* data, int length, int tag, void* self);

    FUNCfgDataCB m_pfnCfg = nullptr;
    void* m_pCfgUsr = nullptr;
};

class CISetDevCfg : public CIDataSend {
public:
    static constexpr size_t kTextAt = 40;
    static constexpr size_t kTextSize = 260;  // 259 characters and a zero

    CISetDevCfg(const char* devIDNO, int value, const char* text);
    ~CISetDevCfg() override;

    // The configuration travels in the request: the server's offset means
    // nothing here, and there is no data.
    int DoReconnect(int) override { return 0; }
    void OnRecvData(int type, const char* body, int length) override { HandleResultFrame(type, body, length); }
};
