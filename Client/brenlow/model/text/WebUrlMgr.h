// Addresses of the platform's web pages, built from the current web server
// address. It holds no data; the singleton and any instance answer alike,
// on any thread (the session is read from the network library on every
// expansion, the registry lookups take the registry's locks).
//
// A template names its values in brackets ("[HTTP_HEAD]", "[SESSION]", ...,
// without case). Every value that comes from a server, a device or the user
// goes in URL-encoded, once, and after the template's own placeholders are
// expanded, so no such text can open a placeholder or a query parameter.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/records/GPSRecords.h"
#include "base/StaticObject.h"
#include "platform/cstring.h"

class CDevBase;

class BRENLOW_API CWebUrlMgr : public CStaticObject<CWebUrlMgr> {
public:
    CWebUrlMgr();
    virtual ~CWebUrlMgr();

    // Expands one template; without a device the device placeholders stay
    // as written, and so do unknown names.
    CString FormatWebUrl(CString tmpl, CDevBase* dev);

    CString GetWebLogUrl();
    CString GetWebInfoManager(int ctype);
    CString GetSetting(CDevBase* dev);
    // The server's logo image.
    CString GetSvrLogoURL();
    // The template of setting 333 in section "MENU<index>".
    CString GetResourceCatalog(int index);
    CString GetOBDUrl(CDevBase* dev);
    CString GetWeightSenSetUrl(CDevBase* dev);
    CString GetSafetyBoard();
    CString GetSmartCloudScreen();
    CString GetSBQueryDevInfo(CDevBase* dev);
    CString GetSBParamerConf(CDevBase* dev);
    CString GetSBAlarmFileMgr();
    CString GetDriverIdentitySetting(CDevBase* dev);
    CString GetPIRKELOtherInfo(int vehiId);
    // Alarm pages: empty for a null alarm.
    CString GetEvidenceCenter(_GPSVehicleAlarm* alarm);
    CString GetSBDownloadUrl(_GPSVehicleAlarm* alarm);
    CString GetAlarmIntervention(_GPSVehicleAlarm* alarm);
    CString GetDriverIdentification(_GPSVehicleAlarm* alarm);
    CString GetFaceControl(_GPSVehicleAlarm* alarm);
};

STATIC_OBJECT_DECLARE(BRENLOW_API, CWebUrlMgr);

namespace weburl {
// Gives the value of a placeholder name (as written in the template);
// false keeps "[name]" as it stands.
using Resolver = std::function<bool(const std::u16string& name, std::u16string& value)>;

// The bracket rules: "[" opens a name (a second "[" moves the opening), "]"
// closes it; a "]" with nothing open and an empty "[]" are kept; text after
// an opening that is never closed is dropped. Values are never expanded
// again.
FLEET_HIDDEN std::u16string Expand(const std::u16string& tmpl, const Resolver& resolve);

// A page template whose "%s" and "%d" slots take values in turn: the text
// between slots is expanded, the values are appended as given (already
// encoded or decimal). Missing values are empty.
FLEET_HIDDEN std::u16string Fill(const std::u16string& page, const std::vector<std::u16string>& values,
                                 const Resolver& resolve);

// The library's placeholders: the server's, and the device's when dev is
// not null.
FLEET_HIDDEN Resolver LibraryResolver(CDevBase* dev);

// A value as the pages send it: "%d" of a number, or a text URL-encoded.
FLEET_HIDDEN std::u16string Decimal(int v);
FLEET_HIDDEN std::u16string Encoded(const CString& text);

// The web map code of a geocoder map type.
FLEET_HIDDEN int WebMapCode(int geocoderMapType);
}  // namespace weburl
