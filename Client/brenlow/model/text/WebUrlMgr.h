// Addresses of the platform's web pages, built from the current web server
// address. It holds no data; the singleton and any instance answer alike.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class BRENLOW_API CWebUrlMgr : public CStaticObject<CWebUrlMgr> {
public:
    CWebUrlMgr();
    virtual ~CWebUrlMgr();

    // The server's logo image.
    CString GetSvrLogoURL();
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CWebUrlMgr);
