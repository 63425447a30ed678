// CHandleObject: the polymorphic root of the objects whose handles one close
// body destroys (VESSICK_SFCloseSearchFile, and the record download and the
// broadcast that share that body), and the table of their live handles.
//
// A handle is an id, never a pointer: ids count up and are never reused, so
// a closed, forged or foreign handle finds nothing. A lookup hands out a
// reference; the object is destroyed, through its own destructor, when it
// has been closed and the last call that looked it up has returned. Close is
// a host-thread call: never from the object's own worker callbacks (its
// destructor stops and joins that worker).
#pragma once
#include <memory>

class CHandleObject {
public:
    CHandleObject() = default;
    virtual ~CHandleObject() = default;
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;
};

// Takes the object into the table; its handle (never null, never -1).
void* AddHandleObject(std::unique_ptr<CHandleObject> object);
// The live object of a handle; empty for null, -1, closed or unknown ones.
std::shared_ptr<CHandleObject> FindHandleObject(void* handle);
// The same, only when the object is a T.
template <class T>
std::shared_ptr<T> FindHandleAs(void* handle) {
    return std::dynamic_pointer_cast<T>(FindHandleObject(handle));
}
// The shared close body: 0 when a live handle was taken out of the table
// (the object is destroyed now, or when the last running call returns);
// 1 for any other handle.
int CloseHandleObject(void* handle);
