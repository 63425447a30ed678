// The table of live objects behind every handle a library gives its host.
//
// A handle is an opaque pointer-sized id, never an address: ids come from
// one process-wide serial (never reused, in any library) placed in a
// non-canonical address range, so nothing ever reads through a handle value
// and a host that dereferences one faults at once instead of reading memory.
//
// Contract (every exported entry point that takes a handle):
//  - LookupHandle<T>(handle, caller) first. Under the table's lock it finds
//    the id and takes a reference; the entry point keeps the CHandleRef while
//    it works and drops it when it returns. Unknown, closed, forged, null and
//    -1 handles, and ids whose object is not a T (another family), give an
//    empty reference and a debug line; the entry point returns its family's
//    failure value.
//  - CloseHandleOf<T>(handle, caller) removes the id under the lock (no
//    later lookup finds it), then waits until the calls in flight on other
//    threads have dropped their references and deletes the object through
//    its virtual destructor on the closing thread: a call in flight always
//    finishes on a live object, and no destructor runs on a thread that
//    merely raced the close. A close made inside a call on the same object
//    (a host callback run by that call) does not wait for itself: the
//    outermost reference of that thread deletes the object as the call
//    returns. A close on the object's own worker thread (OnOwnThread) is
//    refused: its destructor would wait for itself.
//  - References belong to the thread that took them: a CHandleRef is used
//    and dropped on that thread.
//  - The lock guards only the map: no object lock is taken and no destructor
//    runs under it, so object locks and the table lock never nest the other
//    way round.
//
// A family joins by deriving its class from CHandleObject (directly or
// through its library's base, e.g. CQuorlinObject) and naming itself:
//   static constexpr const char* kHandleFamily = "live view";
// Lookups by a base class accept every family derived from it (a shared
// close, the task calls).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CHandleObject {
public:
    static constexpr const char* kHandleFamily = "handle";

    CHandleObject() = default;
    virtual ~CHandleObject() = default;
    CHandleObject(const CHandleObject&) = delete;
    CHandleObject& operator=(const CHandleObject&) = delete;

    // The handle the object was registered under (null before).
    void* GetHandle() const { return reinterpret_cast<void*>(m_handleId); }
    // True on the object's own worker thread, where a close is refused.
    virtual bool OnOwnThread() const { return false; }

private:
    friend void* RegisterHandle(CHandleObject* object);
    friend CHandleObject* AcquireHandle(const void* handle);
    friend void ReleaseHandle(CHandleObject* object);
    friend bool RemoveHandle(const void* handle, bool (*accept)(CHandleObject*));

    std::atomic<int32_t> m_handleRefs{0};
    uintptr_t m_handleId = 0;
};

// The table takes the object over and returns its new handle; null (and the
// object deleted) only when the table cannot grow.
void* RegisterHandle(CHandleObject* object);
// The object under the id with a reference taken, or null.
CHandleObject* AcquireHandle(const void* handle);
// Drops a reference taken by AcquireHandle on this thread.
void ReleaseHandle(CHandleObject* object);
// Removes the id when accept(object) holds and the object is not on its own
// thread, then deletes it once no other thread holds a reference (see the
// contract above). False for an unknown id or a refused object.
bool RemoveHandle(const void* handle, bool (*accept)(CHandleObject*));
// The debug line of a refused handle.
void ReportRefusedHandle(const void* handle, const char* family, const char* caller);
// Ids in the table now (tests, leak checks).
size_t OpenHandleCount();
// The ids whose object accept(object) holds (an unload hook closing what
// the host left open).
std::vector<void*> OpenHandlesWhere(bool (*accept)(CHandleObject*));
// Frees the map at unload, once the library's threads are stopped; later
// calls find nothing. Exit never frees it (threads still use it then).
void ReleaseHandleTable();

// A reference a call holds on a looked-up object.
template <class T>
class CHandleRef {
public:
    CHandleRef() = default;
    CHandleRef(CHandleRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    CHandleRef& operator=(CHandleRef&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    CHandleRef(const CHandleRef&) = delete;
    CHandleRef& operator=(const CHandleRef&) = delete;
    ~CHandleRef() { Reset(); }

    explicit operator bool() const { return m_p != nullptr; }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }

    void Reset() {
        if (m_p) {
            ReleaseHandle(m_p);
            m_p = nullptr;
        }
    }

private:
    template <class U>
    friend CHandleRef<U> LookupHandle(const void* handle, const char* caller);
    explicit CHandleRef(T* p) : m_p(p) {}

    T* m_p = nullptr;
};

template <class T>
CHandleRef<T> LookupHandle(const void* handle, const char* caller = nullptr) {
    if (CHandleObject* object = AcquireHandle(handle)) {
        if (T* p = dynamic_cast<T*>(object)) return CHandleRef<T>(p);
        ReleaseHandle(object);
    }
    ReportRefusedHandle(handle, T::kHandleFamily, caller);
    return CHandleRef<T>();
}

template <class T>
std::vector<void*> OpenHandlesOf() {
    return OpenHandlesWhere([](CHandleObject* o) { return dynamic_cast<T*>(o) != nullptr; });
}

// True when the id named a T and is gone now; false (and a debug line)
// otherwise, the object untouched.
template <class T>
bool CloseHandleOf(const void* handle, const char* caller = nullptr) {
    if (RemoveHandle(handle, [](CHandleObject* o) { return dynamic_cast<T*>(o) != nullptr; })) return true;
    ReportRefusedHandle(handle, T::kHandleFamily, caller);
    return false;
}
