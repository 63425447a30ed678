// Singleton accessor. T derives from CStaticObject<T>; its one instance is the
// static member m_Instance, which each library defines as an explicit
// specialisation, in its chosen order, in one source file:
//   template <> CMyMgr CStaticObject<CMyMgr>::m_Instance{};
// and declares (with its export macro) in a header for other libraries:
//   template <> BRENLOW_API CMyMgr CStaticObject<CMyMgr>::m_Instance;
#pragma once

template <class T>
class CStaticObject {
public:
    static T* GetInstance() { return &m_Instance; }
    static T m_Instance;
};
