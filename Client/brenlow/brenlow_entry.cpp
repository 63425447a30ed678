// Library entry: load and unload in place of DllMain.
#include "Client/brenlow/model/map/GPSAddreeParseManager.h"
#include "platform/export.h"
#include "platform/process.h"

__attribute__((constructor)) static void BrenlowLoad() { WatchProcessExit(); }

// dlclose: the geocoding worker and the geocoder stop before the statics go.
// At exit their threads are left to the operating system.
__attribute__((destructor)) static void BrenlowUnload() {
    if (IsProcessExiting()) return;
    DestroyGPSAddreeParseManager();
}
