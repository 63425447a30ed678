// Shared between the layer's handle kinds; not for use outside platform/.
#pragma once
#include <pthread.h>

#include <cstdint>

#include "platform/wintypes.h"

namespace winport {

struct HandleObject {
    uint32_t kind = 0;
    virtual ~HandleObject() = default;
};

// Descriptor that is readable when the handle is signalled (event set, thread ended).
int WaitableFd(HANDLE h);
bool IsThreadDone(HANDLE h);
bool CloseThreadHandle(HANDLE h);

// Threads of this layer run with cancellation off; a forced stop can act only
// inside the layer's own waits, which open it for their blocking call. So it
// never lands in a close() or write() of some destructor, where the unwind
// would end the process.
class CancelPoint {
public:
    CancelPoint() { pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &m_old); }
    ~CancelPoint() { pthread_setcancelstate(m_old, nullptr); }
    CancelPoint(const CancelPoint&) = delete;
    CancelPoint& operator=(const CancelPoint&) = delete;

private:
    int m_old = PTHREAD_CANCEL_ENABLE;
};

}  // namespace winport
