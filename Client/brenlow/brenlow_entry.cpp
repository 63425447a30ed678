// Library entry: load and unload in place of DllMain.
#include "platform/export.h"

__attribute__((constructor)) static void BrenlowLoad() {}
__attribute__((destructor)) static void BrenlowUnload() {}
