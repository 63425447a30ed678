// Exported HTTP command entry points; each only forwards.
#include "http/HttpCmdApi.h"
#include "quorlin_api.h"

// The new handle comes back through the first argument; the callback, start, stop and close calls
// below take it.
QUORLIN_API int QUORLIN_MNOpenNormalCmd(void** handle, const char* name, const char* query, const char* body) {
    return HttpCmdOpen(handle, name, query, body);
}
QUORLIN_API int QUORLIN_MNSetNormalCmdCB(void* handle, void* pUsr, FUNHttpCmdCB fn) {
    return HttpCmdSetCB(handle, pUsr, fn);
}
QUORLIN_API int QUORLIN_MNStartNormalCmd(void* handle) { return HttpCmdStart(handle); }
QUORLIN_API int QUORLIN_MNStopNormalCmd(void* handle) { return HttpCmdStop(handle); }
// Closes through HttpCmdClose, since this name is not in the shared close list.
QUORLIN_API int QUORLIN_MNCloseNormalCmd(void* handle) { return HttpCmdClose(handle); }
