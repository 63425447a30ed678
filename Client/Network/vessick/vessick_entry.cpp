// Library entry: load and unload in place of DllMain.
#include <dlfcn.h>

#include "core/ExportAliases.h"
#include "core/Global.h"
#include "core/GlobalApi.h"
#include "core/LoadObjects.h"
#include "core/VessickIni.h"
#include "core/VessickLog.h"
#include "platform/module.h"
#include "platform/process.h"
#include "vessick_api.h"

__attribute__((constructor)) static void VessickLoad() {
    WatchProcessExit();
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&VessickLoad), &info) && info.dli_fname) {
        SetVessickModuleFile(info.dli_fname);
        // The handle stays valid while the library is loaded; no reference kept.
        if (void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            SetVessickModule(self);
            dlclose(self);
        }
    }
    VessickLogSetModuleName("vessick");
    size_t count = 0;
    const ExportAlias* table = VessickExportAliases(&count);
    RegisterExportAliases(reinterpret_cast<const void*>(&VessickLoad), table, count);
}

// dlclose (after quorlin's hook, whose library uses this one): the pools stop,
// then CGlobal goes. At exit the pools' threads still run CGlobal and the
// tasks: everything is left to the operating system.
__attribute__((destructor)) static void VessickUnload() {
    if (IsProcessExiting()) return;
    // The managers' threads and jobs first: the jobs use the pools.
    DestroyLoadObjects();
    VESSICK_UnInitialize();
    CGlobal::DestroyInstance();
}
