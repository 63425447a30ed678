#include "Client/brenlow/model/text/WebUrlMgr.h"

#include "Client/brenlow/config/MgrAppInfo.h"

CWebUrlMgr::CWebUrlMgr() = default;
CWebUrlMgr::~CWebUrlMgr() = default;

CString CWebUrlMgr::GetSvrLogoURL() {
    CString url;
    url.Format(u"%sproduct/kestrov6/install/logo.png", CMgrAppInfo::GetInstance()->GetWebUrl().GetString());
    return url;
}
