// Plug-in entry: load and unload in place of DllMain.
#include "CommonPlugin.h"
#include "platform/export.h"

__attribute__((constructor)) static void PluginLoad() { zcommon::Load(); }
__attribute__((destructor)) static void PluginUnload() { zcommon::Unload(); }
