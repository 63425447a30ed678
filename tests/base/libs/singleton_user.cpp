/*
 * Exports, as USER_NAME, the singleton's address as this library sees it.
 */
#include "singleton_api.h"

extern "C" FLEET_EXPORT void* USER_NAME() { return CStaticObject<CTestMgr>::GetInstance(); }
