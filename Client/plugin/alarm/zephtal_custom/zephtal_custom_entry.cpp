// Plug-in entry: load and unload in place of DllMain.
#include "CustomPlugin.h"
#include "platform/export.h"

__attribute__((constructor)) static void PluginLoad() { zcustom::Load(); }
__attribute__((destructor)) static void PluginUnload() { zcustom::Unload(); }
