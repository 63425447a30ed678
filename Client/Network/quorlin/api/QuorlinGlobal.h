// Library-wide state of quorlin: the retry budget, the module file, the
// library's own INI file, the handle conventions shared by every family.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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

// Base of every object a family hands out as a handle. Construction
// enters the object into the table of live handles, destruction takes it
// out; the shared close body deletes any of them through the virtual
// destructor, which stops the object first.
class CQuorlinObject {
public:
    CQuorlinObject();
    virtual ~CQuorlinObject();
    CQuorlinObject(const CQuorlinObject&) = delete;
    CQuorlinObject& operator=(const CQuorlinObject&) = delete;

    // True when called on the object's own worker thread: a close from
    // there would wait for itself, so it is refused.
    virtual bool OnOwnThread() const { return false; }
};

// The one lookup of a handle the host passes in: null, -1, closed and
// never-issued values give no object and are never dereferenced. The
// object stays alive while the reference is held (a close waits for it).
class CQuorlinRef {
public:
    explicit CQuorlinRef(const void* handle);
    ~CQuorlinRef();
    CQuorlinRef(const CQuorlinRef&) = delete;
    CQuorlinRef& operator=(const CQuorlinRef&) = delete;

    CQuorlinObject* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    template <class T>
    T* As() const {
        return dynamic_cast<T*>(m_object);
    }

private:
    CQuorlinObject* m_object;
};

// 1 for a null object; else stores it in *out and returns 0.
int CheckHandle(void** out, void* object);
template <class T>
int CheckHandle(T** out, T* object) {
    if (!object || !out) return 1;
    *out = object;
    return 0;
}
// The close body of the families: 1 for a handle that is no live object
// (or a close from the object's own thread); else deletes the object and
// returns 0.
int CloseQuorlinObject(const void* handle);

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
