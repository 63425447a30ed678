#pragma once
#include "base/StaticObject.h"
#include "platform/export.h"

class FLEET_EXPORT CTestMgr : public CStaticObject<CTestMgr> {
    friend class CStaticObject<CTestMgr>;
    CTestMgr() = default;

public:
    int value = 17;
};
template <>
FLEET_EXPORT CTestMgr CStaticObject<CTestMgr>::m_Instance;

extern "C" FLEET_EXPORT void* SingletonUser_a();
extern "C" FLEET_EXPORT void* SingletonUser_b();
extern "C" FLEET_EXPORT const void* BaseCopy_a();
extern "C" FLEET_EXPORT const void* BaseCopy_b();
