#include "singleton_api.h"

template <>
FLEET_EXPORT CTestMgr CStaticObject<CTestMgr>::m_Instance{};
