// Library entry: load and unload in place of DllMain.
#include <dlfcn.h>

#include "api/ExportAliases.h"
#include "api/QuorlinGlobal.h"
#include "base/LogWriter.h"
#include "mngcmd/MngCmdMgr.h"
#include "platform/module.h"
#include "platform/process.h"
#include "quorlin_api.h"

__attribute__((constructor)) static void QuorlinLoad() {
    WatchProcessExit();
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&QuorlinLoad), &info) && info.dli_fname)
        SetQuorlinModuleFile(info.dli_fname);
    if (CLogWriter* log = GetLogWriter()) log->SetModuleName("quorlin");
    // Sockets need no start-up here.
    size_t count = 0;
    const ExportAlias* table = QuorlinExportAliases(&count);
    RegisterExportAliases(reinterpret_cast<const void*>(&QuorlinLoad), table, count);
}

// dlclose: closes what the host left open (as it should have), logs out and
// stops the media library before either goes. At exit the workers, the login
// thread and the pools still run: they are left to the operating system (no
// logout is sent).
__attribute__((destructor)) static void QuorlinUnload() {
    if (IsProcessExiting()) return;
    CloseLeftQuorlinObjects();
    DeleteMngCmdMgr();
    QUORLIN_UnInitialize();
    ReleaseQuorlinHandles();
}
