// The host's stop of an audio task, shared by listen and talkback.
#pragma once
#include "base/MutexLock.h"
#include "task/IOBase.h"

// Stops the task (deferred when asked inside a host callback), then, once
// it is really idle, runs release() under the host lock (its devices). No
// host lock is held around the stop: a callback it waits for may call in.
// A deferred stop leaves the devices to the next start, stop or destructor.
// 0, or 1 when the task was not running.
template <class F>
int StopAudioTask(CIOBase* task, CMutexLock* hostLock, F release) {
    if (task->StopFromHost() != 0) return 1;
    CAutoLock lock(hostLock);
    // Still running: deferred, or a start came in between.
    if (task->IsRunning()) return 0;
    release();
    return 0;
}
