// CSharedCloseObject: the root of the families whose handles one close body
// destroys (VESSICK_SFCloseSearchFile, and the record download and the
// broadcast that share that body). Their handles are ids of the one handle
// table (base/HandleTable.h): a closed, forged or foreign handle finds
// nothing; a lookup holds a reference, and a close waits for the calls in
// flight, then destroys the object through its own destructor. Close is a
// host-thread call: never from the object's own worker callbacks (its
// destructor stops and joins that worker).
#pragma once
#include <memory>

#include "base/HandleTable.h"

class CSharedCloseObject : public virtual CHandleObject {
public:
    static constexpr const char* kHandleFamily = "search, record download or broadcast";
};

// Takes the object into the table; its handle (null when it cannot be kept).
void* AddHandleObject(std::unique_ptr<CSharedCloseObject> object);
// The live object of a handle when it is a T; empty for null, -1, closed,
// unknown and other families' handles.
template <class T>
CHandleRef<T> FindHandleAs(void* handle) {
    return LookupHandle<T>(handle, "shared-close family");
}
// The shared close body: 0 when a live handle of the families was taken out
// of the table; 1 for any other handle.
int CloseHandleObject(void* handle);
