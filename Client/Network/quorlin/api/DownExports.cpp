// Exported download entry points and the shared close; each only forwards.
#include "api/DownNames.h"
#include "api/QuorlinGlobal.h"
#include "down/DownApi.h"
#include "quorlin_api.h"

#define QUORLIN_DATA_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNDataCB fn) { return DownSetDataCB(handle, pUsr, fn); }
#define QUORLIN_DATA_EX_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNDataExCB fn) { return DownSetDataExCB(handle, pUsr, fn); }
#define QUORLIN_DATA_CONFIG_CB_BODY(name) \
    QUORLIN_API int name(void* handle, void* pUsr, FUNDataConfigCB fn) { return DownSetDataConfigCB(handle, pUsr, fn); }
#define QUORLIN_DOWN_START_BODY(name) \
    QUORLIN_API int name(void* handle) { return DownStart(handle); }
#define QUORLIN_DOWN_STOP_BODY(name) \
    QUORLIN_API int name(void* handle) { return DownStop(handle); }
#define QUORLIN_CLOSE_BODY(name) \
    QUORLIN_API int name(void* handle) { return CloseQuorlinObject(handle); }

QUORLIN_DATA_CB_NAMES(QUORLIN_DATA_CB_BODY)
QUORLIN_DATA_EX_CB_NAMES(QUORLIN_DATA_EX_CB_BODY)
QUORLIN_DATA_CONFIG_CB_NAMES(QUORLIN_DATA_CONFIG_CB_BODY)
QUORLIN_DOWN_START_NAMES(QUORLIN_DOWN_START_BODY)
QUORLIN_DOWN_STOP_NAMES(QUORLIN_DOWN_STOP_BODY)
QUORLIN_CLOSE_NAMES(QUORLIN_CLOSE_BODY)

QUORLIN_API int QUORLIN_DEVStartDevDownEx(void* handle, int /*unused1*/, int /*unused2*/) { return DownStart(handle); }
QUORLIN_API int QUORLIN_CMDReleaseHandle(void* handle) { return DownRelease(handle); }

QUORLIN_API int QUORLIN_DOWNOpenAppInfo(void** handle) { return DownOpen(handle, kDownAppInfo); }
QUORLIN_API int QUORLIN_DEVOpenDevDownEx(void** handle) { return DownOpenDevList(handle); }
QUORLIN_API int QUORLIN_DEVOpenPttDev(void** handle) { return DownOpen(handle, kDownConfigDevPtt); }
QUORLIN_API int QUORLIN_DEVOpenDevStatusDown(void** handle) { return DownOpen(handle, kDownConfigDevStatus); }
QUORLIN_API int QUORLIN_DEVSetCharEx(void* handle, int value) { return DownSetCharEx(handle, value); }
QUORLIN_API int QUORLIN_DEVSetStringMode(void* handle, int mode) { return DownSetStringMode(handle, mode); }
QUORLIN_API int QUORLIN_DEVSetStatusDevice(void* handle, const char* idnos, int count) {
    return DownSetStatusDevice(handle, idnos, count);
}
