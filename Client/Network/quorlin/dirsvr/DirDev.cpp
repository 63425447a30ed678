#include "dirsvr/DirDev.h"

#include <mutex>

namespace {
std::mutex g_dirDevLock;
CIDirDev* g_dirDev = nullptr;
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

CIDirDev* GetDirDev() {
    std::lock_guard<std::mutex> g(g_dirDevLock);
    if (!g_dirDev) g_dirDev = new CIDirDev;
    return g_dirDev;
}

void DeleteDirDev() {
    std::lock_guard<std::mutex> g(g_dirDevLock);
    delete g_dirDev;
    g_dirDev = nullptr;
}

int DEVDeviceChangeCB(void* pUsr, FUNDevChangeCB fn) {
    GetDirDev()->SetDeviceChangeCB(pUsr, fn);
    return 0;
}
