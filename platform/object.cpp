/*
 * Defines CObject's out-of-line members: its run-time class, named "CObject", and virtual
 * functions with empty bodies.
 */
#include "platform/object.h"

CRuntimeClass CObject::classCObject = {"CObject"};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
CObject::~CObject() = default;
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}
