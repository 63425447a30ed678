/*
 * Declares a singleton shared between libraries, and the exports whose returned addresses show
 * whether separate libraries see the same object or tag.
 */
#pragma once
#include "base/StaticObject.h"
#include "platform/export.h"

class FLEET_EXPORT CTestMgr : public CStaticObject<CTestMgr> {
    /* The constructor is private, so the base needs this to create the object. */
    friend class CStaticObject<CTestMgr>;
    CTestMgr() = default;

public:
    int value = 17;
};
STATIC_OBJECT_DECLARE(FLEET_EXPORT, CTestMgr);

extern "C" FLEET_EXPORT void* SingletonUser_a();
extern "C" FLEET_EXPORT void* SingletonUser_b();
extern "C" FLEET_EXPORT const void* BaseCopy_a();
extern "C" FLEET_EXPORT const void* BaseCopy_b();
