/*
 * Keeps the library's process-wide settings and implements the handle close shared by the object
 * families. Host calls that start or stop shared work are serialised by g_control, while threads
 * marked as workers pass through without it. Closing first checks for the object's own thread,
 * then lets the handle table delete the object.
 */
#include "api/QuorlinGlobal.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/LogWriter.h"
#include "base/ModuleFile.h"
#include "platform/process.h"

namespace {
// Constant-initialised: the load hook may run before dynamic initialisers.
std::atomic<int> g_recntCount{2};
CModuleFile g_moduleFile;
// Not recursive: a host thread inside one CQuorlinControl scope must not open another, or it
// blocks on itself.
std::mutex g_control;
thread_local bool t_worker = false;
}  // namespace

// The choice is stored, so the destructor unlocks exactly when this locked, even if the thread
// gets marked in between.
CQuorlinControl::CQuorlinControl() : m_locked(!t_worker) {
    if (m_locked) g_control.lock();
}

CQuorlinControl::~CQuorlinControl() {
    if (m_locked) g_control.unlock();
}

void MarkQuorlinWorkerThread() { t_worker = true; }

bool IsQuorlinWorkerThread() { return t_worker; }

int GetRecntCount() { return g_recntCount.load(); }

int SetRecntCount(int count) {
    // For example, 50 is stored as 10 and -3 as 1, yet the caller gets back 50 or -3.
    int kept = count;
    if (kept <= 0) kept = 1;
    if (kept >= 10) kept = 10;
    g_recntCount.store(kept);
    return count;
}

void SetQuorlinModuleFile(const char* path) { g_moduleFile.Set(path); }

std::string GetQuorlinModuleFile() { return g_moduleFile.Get(); }

std::string GetQuorlinIniPath() { return g_moduleFile.IniPath(); }

int CheckHandle(void** out, CQuorlinObject* object) {
    if (!object) return 1;
    if (!out) {
        delete object;
        return 1;
    }
    void* handle = RegisterHandle(object);
    if (!handle) return 1;
    *out = handle;
    return 0;
}

int CloseQuorlinObject(const void* handle) {
    {
        // Scoped to the inner block: the close below waits for calls in flight, so a reference
        // still held here would make it wait for itself.
        CHandleRef<CQuorlinObject> object = LookupHandle<CQuorlinObject>(handle, __func__);
        if (!object) return 1;
        if (object->OnOwnThread()) {
            WriteLog(GetLogWriter(), 4, "CloseQuorlinObject refused on the object's own thread");
            return 1;
        }
    }
    return CloseHandleOf<CQuorlinObject>(handle, __func__) ? 0 : 1;
}

void CloseLeftQuorlinObjects() {
    // Handles whose close failed; without this list the loop would pick the same one forever.
    std::vector<void*> refused;
    for (;;) {
        void* handle = nullptr;
        for (void* h : OpenHandlesOf<CQuorlinObject>())
            if (std::find(refused.begin(), refused.end(), h) == refused.end()) {
                handle = h;
                break;
            }
        if (!handle) return;
        if (CloseQuorlinObject(handle) != 0) refused.push_back(handle);
    }
}

void ReleaseQuorlinHandles() { ReleaseHandleTable(); }
