// The root class of the model objects, as MFC's CObject: a virtual
// destructor, the run-time class whose name tells one kind from another
// (vehicles from groups in a tree's item data), and the three diagnostics,
// which do nothing here. Its vtable and type information live in this
// library, so every library shares one CObject.
#pragma once
#include <cstring>

#include "platform/export.h"

class CArchive;
class CDumpContext;

// Only the class name is kept: the model tells kinds apart by it.
struct CRuntimeClass {
    const char* m_lpszClassName;

    bool IsNamed(const char* name) const { return name && std::strcmp(m_lpszClassName, name) == 0; }
};

class WINPORT_API CObject {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    static CRuntimeClass classCObject;
};

// In a class: its run-time class; beside its definition: the name.
#define DECLARE_DYNAMIC(cls)                          \
public:                                               \
    static CRuntimeClass class##cls;                  \
    CRuntimeClass* GetRuntimeClass() const override

#define IMPLEMENT_DYNAMIC(cls)                                        \
    CRuntimeClass cls::class##cls = {#cls};                           \
    CRuntimeClass* cls::GetRuntimeClass() const { return &class##cls; } \
    static_assert(true, "")
