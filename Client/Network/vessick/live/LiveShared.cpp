// The shared live-view table of CGlobal, for the task type it holds.
#include "IRPTransmit.h"
#include "core/Global.h"

CIRPTransmit* CGlobal::GetSharedLive(const char* devIDNO, int streamType) {
    return m_SharedLive.Get(devIDNO, streamType);
}

int CGlobal::ReleaseSharedLive(CIRPTransmit* task, int streamType) {
    return m_SharedLive.Release(task, streamType, [](CIRPTransmit* t) { CIOBase::DeleteTask(t); });
}
