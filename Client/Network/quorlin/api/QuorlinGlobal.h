// Library-wide state of quorlin: the retry budget, the module file, the
// library's own INI file, the handle conventions shared by every family.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/HandleTable.h"

// Retry budget: 2 at load, 1..10 after a set.
int GetRecntCount();
// Stores count, then keeps it within 1..10; returns count unchanged.
int SetRecntCount(int count);

// File of the loaded library (set by the load hook); the INI path derives
// from it. Without one the file that holds this code is used.
void SetQuorlinModuleFile(const char* path);
std::string GetQuorlinModuleFile();
// The library's folder, its base name and ".ini" ("libquorlin.ini").
std::string GetQuorlinIniPath();

// Base of every object a family hands out: the handle table's object of
// the library (base/HandleTable.h). A family derives from it, names itself
// (kHandleFamily) and looks its handles up with LookupHandle<ItsClass>; the
// shared close accepts every family. The virtual destructor stops the
// object first; a family with a worker thread overrides OnOwnThread, so a
// close from inside its callbacks is refused instead of waiting for itself.
class CQuorlinObject : public CHandleObject {
public:
    static constexpr const char* kHandleFamily = "quorlin object";
};

// 1 for a null object or out-pointer (the object is deleted); else
// registers the object, stores its new handle in *out and returns 0.
int CheckHandle(void** out, CQuorlinObject* object);
// The close body of the families: 0 when the handle named an open object
// (deleted once the calls in flight on it are over); 1 for any other handle
// and for a close on the object's own worker thread (logged).
int CloseQuorlinObject(const void* handle);
// dlclose only: closes every handle the host left open, so that no worker
// runs on in an unmapped library; then frees the handle table (later
// lookups find nothing).
void CloseLeftQuorlinObjects();
void ReleaseQuorlinHandles();

// The control lock: serialises the host calls that start or stop the login
// or a shared worker (initialise, un-initialise, login, logout, setting the
// server or the login callback), so two host threads never start two
// workers on one object or free what the other still uses. It is held for
// the whole call, never on a thread marked below: the host's callback runs
// on such a thread and may call in again.
class CQuorlinControl {
public:
    CQuorlinControl();
    ~CQuorlinControl();
    CQuorlinControl(const CQuorlinControl&) = delete;
    CQuorlinControl& operator=(const CQuorlinControl&) = delete;

private:
    bool m_locked;
};
// Marks the calling thread as one of the library's workers.
void MarkQuorlinWorkerThread();
bool IsQuorlinWorkerThread();

// A process-wide object made on first use and dropped by Reset. A caller
// keeps the reference it got for the length of its call, so a Reset on
// another thread never frees the object under it; the last holder deletes.
// Constant-initialised and never destroyed: the unload hook (which resets
// it) may run after the library's static destructors.
template <class T>
class CSharedInstance {
public:
    constexpr CSharedInstance() : m_obj() {}
    ~CSharedInstance() {}
    CSharedInstance(const CSharedInstance&) = delete;
    CSharedInstance& operator=(const CSharedInstance&) = delete;

    std::shared_ptr<T> Get() {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_obj) m_obj = std::make_shared<T>();
        return m_obj;
    }
    void Reset() {
        std::shared_ptr<T> old;
        {
            std::lock_guard<std::mutex> g(m_lock);
            old.swap(m_obj);
        }
    }

private:
    std::mutex m_lock;
    union {
        std::shared_ptr<T> m_obj;
    };
};
