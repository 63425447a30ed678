// Holder of the host's device-change callback. The login thread calls it
// for every "devices changed" server packet.
#pragma once
#include <memory>

#include "base/MutexLock.h"

typedef void (*FUNDevChangeCB)(int value, void* pUsr);

class CIDirDev {
public:
    CIDirDev() : m_pfnCB(nullptr), m_pUsr(nullptr) {}
    virtual ~CIDirDev() = default;

    // Replaces the callback and user value; a null callback switches the
    // notification off. Waits for a running callback to return.
    void SetDeviceChangeCB(void* pUsr, FUNDevChangeCB fn);
    // Calls the callback, when one is stored, under the lock.
    void OnDeviceChange(int value);

private:
    CMutexLock m_lock;
    FUNDevChangeCB m_pfnCB;
    void* m_pUsr;
};

// The process-wide object, created on first use; callers hold the reference
// for their call only.
std::shared_ptr<CIDirDev> GetDirDev();
// Drops it (un-initialise); the last holder deletes it, the next
// GetDirDev() makes a new one.
void DeleteDirDev();

// Body of the host entry that registers the callback; returns 0.
int DEVDeviceChangeCB(void* pUsr, FUNDevChangeCB fn);
