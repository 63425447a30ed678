/*
 * Answers the receive link's questions about server and session from the current login object, and
 * stores the host's data callback.
 */
#include "datalink/DataRecvEx.h"

#include "login/DirLogin.h"

std::string CIDataRecvEx::GetDirSvrAddr() { return GetDirLogin()->GetSvrAddr(); }

uint16_t CIDataRecvEx::GetDirSvrPort() { return GetDirLogin()->GetSvrPort(); }

std::string CIDataRecvEx::GetSession() { return GetDirLogin()->GetSession(); }

int CIDataRecvEx::SetDataCallBack(void* user, FUNLinkDataCB fn) {
    StoreDataCallBack(user, fn);
    return 0;
}
