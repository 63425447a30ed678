/*
 * Holds the definition of the singleton that singleton_api.h declares.
 */
#include "singleton_api.h"

STATIC_OBJECT_DEFINE(CTestMgr);
