/*
 * Exports, under the name COPY_NAME, the tag that BaseModuleTag returns here.
 */
#include "base/BaseModule.h"
#include "singleton_api.h"

extern "C" FLEET_EXPORT const void* COPY_NAME() { return BaseModuleTag(); }
