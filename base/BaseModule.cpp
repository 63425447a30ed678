/*
 * Returns the address of a file-local static, whose value never matters.
 */
#include "base/BaseModule.h"

static const char g_baseTag = 0;
const void* BaseModuleTag() { return &g_baseTag; }
