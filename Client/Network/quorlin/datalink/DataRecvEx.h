// CIDataRecvEx: the receive link bound to this library's session. The
// directory address, port and session are read from the login object at
// every call, so a link follows a re-login (and one opened before any login
// asks an empty address and fails with 101).
#pragma once
#include <cstdint>
#include <string>

#include "net/links/IDataRecv.h"

class CIDataRecvEx : public CIDataRecv {
public:
    std::string GetDirSvrAddr() override;
    uint16_t GetDirSvrPort() override;
    std::string GetSession() override;
    void OnReconnect() override {}

    // The data callback that DoDataCallBack calls, under the data lock; 0.
    int SetDataCallBack(void* user, FUNLinkDataCB fn);
};
