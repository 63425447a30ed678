/*
 * Passes objects into the handle table and closes them again by handle.
 */
#include "core/HandleObject.h"

void* AddHandleObject(std::unique_ptr<CSharedCloseObject> object) {
    return object ? RegisterHandle(object.release()) : nullptr;
}

int CloseHandleObject(void* handle) { return CloseHandleOf<CSharedCloseObject>(handle, __func__) ? 0 : 1; }
