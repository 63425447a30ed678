// Global entry points of the library.
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "dralcet/dralcet.h"
#include "vessick_api.h"

VESSICK_API int VESSICK_Initialize(int decFlag, unsigned netA, unsigned netB, unsigned poolThreads) {
    return GlobalInitialize(decFlag, netA, netB, poolThreads);
}

VESSICK_API int VESSICK_UnInitialize() { return GlobalUnInitialize(); }

// Asks the dralcet library directly, without going through CGlobal.
VESSICK_API void* VESSICK_GetDecHandle(int32_t value) { return DRALCET_GetDecHandle(value); }

// The 0 says only that the call was made; no outcome of SetSession is reported.
VESSICK_API int VESSICK_SetSession(const char* session) {
    CGlobal::GetInstance()->SetSession(session);
    return 0;
}

VESSICK_API int VESSICK_SetDirSvr(const char* address, int port) {
    CGlobal::GetInstance()->SetDirSvr(address, port);
    return 0;
}

VESSICK_API int VESSICK_SetAudioGain(double gain) {
    // The first argument is fixed at 0, so the host chooses the gain alone.
    DRALCET_SetAudioGain(0, gain);
    return 0;
}
