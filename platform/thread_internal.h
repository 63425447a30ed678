// Shared between the layer's handle kinds; not for use outside platform/.
#pragma once
#include <poll.h>

#include <climits>
#include <cstdint>

#include "platform/time.h"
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

// The calling thread's forced-stop descriptor: readable for good once the
// thread was stopped by force; -1 on threads this layer did not start.
int CurrentStopFd();
bool IsCurrentStopForced();

// The deadline of a wait of ms milliseconds from now (INFINITE: none).
inline uint64_t WaitDeadline(DWORD ms) { return ms == INFINITE ? 0 : MonotonicMs() + ms; }

// poll() time-out for the rest of a wait; every ms below INFINITE is a
// finite wait, however far its deadline lies.
inline int PollTimeout(DWORD ms, uint64_t deadline) {
    if (ms == INFINITE) return -1;
    const uint64_t now = MonotonicMs();
    if (now >= deadline) return 0;
    const uint64_t left = deadline - now;
    return left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
}

}  // namespace winport
