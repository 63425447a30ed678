// Shared between the layer's handle kinds; not for use outside platform/.
#pragma once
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

}  // namespace winport
