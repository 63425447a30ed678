#include "dirsvr/DirDev.h"

#include "api/QuorlinGlobal.h"

namespace {
CSharedInstance<CIDirDev> g_instance;
}  // namespace

void CIDirDev::SetDeviceChangeCB(void* pUsr, FUNDevChangeCB fn) {
    CAutoLock lock(&m_lock);
    m_pfnCB = fn;
    m_pUsr = pUsr;
}

void CIDirDev::OnDeviceChange(int value) {
    CAutoLock lock(&m_lock);
    if (m_pfnCB) m_pfnCB(value, m_pUsr);
}

std::shared_ptr<CIDirDev> GetDirDev() { return g_instance.Get(); }

void DeleteDirDev() { g_instance.Reset(); }

int DEVDeviceChangeCB(void* pUsr, FUNDevChangeCB fn) {
    GetDirDev()->SetDeviceChangeCB(pUsr, fn);
    return 0;
}
