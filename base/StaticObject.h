// Singleton accessor. T derives from CStaticObject<T>; its one instance is the
// static member m_Instance. The instance and GetInstance() are explicit
// specialisations that the owning library exports by name, so every library
// reaches the same object. The class's header declares both:
//   STATIC_OBJECT_DECLARE(BRENLOW_API, CMyMgr);
// and the library's one singleton source file defines them, in its chosen
// order (C++ gives template statics no start-up order of their own):
//   STATIC_OBJECT_DEFINE(CMyMgr);
#pragma once

template <class T>
class CStaticObject {
public:
    static T* GetInstance() { return &m_Instance; }
    static T m_Instance;
};

#define STATIC_OBJECT_DECLARE(API, T)            \
    template <>                                  \
    API T CStaticObject<T>::m_Instance;          \
    template <>                                  \
    API T* CStaticObject<T>::GetInstance()

#define STATIC_OBJECT_DEFINE(T)          \
    template <>                          \
    T CStaticObject<T>::m_Instance{};    \
    template <>                          \
    T* CStaticObject<T>::GetInstance() { \
        return &m_Instance;              \
    }                                    \
    static_assert(true, "")
