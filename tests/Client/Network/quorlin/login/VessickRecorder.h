// Include in exactly one source of a test executable: the recording
// definitions of the media library's entry points the login uses.
#pragma once
#include "LoginFixture.h"
#include "talvane/talvane_test.h"
#include "vessick_api.h"

// Each definition notes its arguments in g_vessick, finds the next definition of the same name
// through RTLD_NEXT and returns its result, or 0 if there is none. The inner scope releases the
// lock before the forwarded call, so the recorder never holds it while the library runs.
VESSICK_API int VESSICK_Initialize(int decFlag, unsigned netA, unsigned netB, unsigned poolThreads) {
    {
        std::lock_guard<std::mutex> g(g_vessick.lock);
        g_vessick.inits.push_back({static_cast<unsigned>(decFlag), netA, netB, poolThreads});
    }
    auto next = NextSymbol<int (*)(int, unsigned, unsigned, unsigned)>("VESSICK_Initialize");
    return next ? next(decFlag, netA, netB, poolThreads) : 0;
}

VESSICK_API int VESSICK_UnInitialize() {
    {
        std::lock_guard<std::mutex> g(g_vessick.lock);
        ++g_vessick.unInits;
    }
    auto next = NextSymbol<int (*)()>("VESSICK_UnInitialize");
    return next ? next() : 0;
}

VESSICK_API int VESSICK_SetDirSvr(const char* address, int port) {
    {
        std::lock_guard<std::mutex> g(g_vessick.lock);
        // A null address is recorded as an empty string, but next still receives the original
        // pointer.
        g_vessick.dirSvr.push_back({address ? address : "", port});
    }
    auto next = NextSymbol<int (*)(const char*, int)>("VESSICK_SetDirSvr");
    return next ? next(address, port) : 0;
}

VESSICK_API int VESSICK_SetSession(const char* session) {
    {
        std::lock_guard<std::mutex> g(g_vessick.lock);
        g_vessick.sessions.push_back(session ? session : "");
        // Taken under the same lock as the session, so equal indexes in both vectors describe one
        // call.
        g_vessick.talvaneCountAtSession.push_back(TALVANE_TestSessionCount());
    }
    auto next = NextSymbol<int (*)(const char*)>("VESSICK_SetSession");
    return next ? next(session) : 0;
}
