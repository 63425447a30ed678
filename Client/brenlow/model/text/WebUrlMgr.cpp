/*
 * Expands bracket placeholders in page templates and supplies their values from the login session,
 * the server settings and a device. Expand walks a template once and asks a resolver for each
 * name. Fill cuts a page at its slots and runs Expand only on the pieces between them, so the
 * caller's values are not scanned. The resolver from LibraryResolver tries the server names first
 * and the device names after them. Nothing is cached here: a value is looked up each time its
 * placeholder is met.
 */
#include "Client/brenlow/model/text/WebUrlMgr.h"

#include <cstring>

#include "Client/Network/quorlin/quorlin_api.h"
#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/LangMgr.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/objects/DevFunc.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "base/TextHelpers.h"
#include "platform/export.h"

namespace weburl {

// While a name is open, open holds the index just after its "["; kNone means plain text. In
// "a[[X]b" the second "[" moves open from 2 to 3, so the name is "X" and the first "[" vanishes.
std::u16string Expand(const std::u16string& tmpl, const Resolver& resolve) {
    static constexpr size_t kNone = std::u16string::npos;
    std::u16string out;
    out.reserve(tmpl.size() + 64);
    size_t open = kNone;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        const char16_t c = tmpl[i];
        if (c == u'[') {
            open = i + 1;
        } else if (c == u']') {
            if (open == kNone) {
                out += u']';
                continue;
            }
            // The name is cut out only now, at its "]"; characters after a "[" are not copied as
            // they pass, which is why an unclosed name leaves no trace.
            const std::u16string name = tmpl.substr(open, i - open);
            std::u16string value;
            if (name.empty())
                out += u"[]";
            else if (resolve && resolve(name, value))
                out += value;
            else
                out += u"[" + name + u"]";
            open = kNone;
        } else if (open == kNone) {
            out += c;
        }
    }
    return out;
}

// "a=%s&b=%d" with the values 1 and 2 gives "a=1&b=2". The letter selects no conversion, and
// values beyond the last slot are ignored. Pieces are expanded separately, so a bracket name must
// not span a slot.
std::u16string Fill(const std::u16string& page, const std::vector<std::u16string>& values, const Resolver& resolve) {
    std::u16string out;
    size_t next = 0, from = 0;
    // The bound i + 1 keeps page[i + 1] in range and, unlike size() - 1, does not wrap on an empty
    // page.
    for (size_t i = 0; i + 1 < page.size(); ++i) {
        if (page[i] != u'%' || (page[i + 1] != u's' && page[i + 1] != u'd')) continue;
        out += Expand(page.substr(from, i - from), resolve);
        if (next < values.size()) out += values[next];
        // Counts slots, not values, so a missing value leaves its own slot empty and shifts
        // nothing.
        ++next;
        from = i + 2;
        ++i;
    }
    out += Expand(page.substr(from), resolve);
    return out;
}

// Types not listed fall to 2, so TOMAP is a number for any input.
int WebMapCode(int geocoderMapType) {
    switch (geocoderMapType) {
    case 0:
    case 2: return 1;
    case 12: return 3;
    case 13: return 9;
    default: return 2;
    }
}

std::u16string Decimal(int v) {
    CString s;
    s.Format(u"%d", v);
    return s.Str();
}

std::u16string Encoded(const CString& text) { return UrlEncode(text.GetString()); }

}  // namespace weburl

namespace {

using weburl::Decimal;
using weburl::Encoded;

CString Scheme() { return CString(CMgrAppInfo::GetInstance()->GetWebHttps() ? u"https" : u"http"); }

// The session of the current login, as the network library gives it into a
// zeroed buffer of 64 bytes; empty without a login.
CString Session() {
    char buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    QUORLIN_GetSession(buffer, static_cast<int>(sizeof buffer));
    // strnlen stops at 64, so a session filling the whole buffer without a terminator is not read
    // past its end.
    return CString(AnsiToUnicode(buffer, static_cast<int>(strnlen(buffer, sizeof buffer))));
}

// Compares the whole name, so HTTP does not match HTTP_HEAD and the order of the branches below is
// free.
bool Is(const std::u16string& name, const WCHAR* key) { return CString(name).CompareNoCase(key) == 0; }

bool ServerValue(const std::u16string& name, std::u16string& value) {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    if (Is(name, u"HTTP_HEAD")) {
        CString head;
        // The temporaries behind GetString() live until the end of this statement, long enough for
        // Format to read them.
        head.Format(u"%s://%s:%d", Scheme().GetString(), app->GetDirSvrIP(1).GetString(), app->GetWebPort());
        value = head.Str();
    } else if (Is(name, u"HTTP")) {
        value = Scheme().Str();
    } else if (Is(name, u"IP")) {
        value = app->GetDirSvrIP(1).Str();
    } else if (Is(name, u"PORT")) {
        value = Decimal(app->GetWebPort());
    } else if (Is(name, u"SESSION")) {
        value = Encoded(Session());
    } else if (Is(name, u"LANG")) {
        value = CLangMgr::GetInstance()->GetCurrentWebLang().Str();
    } else if (Is(name, u"MAPTYPE")) {
        value = Decimal(CConfigPlenvoINI::GetInstance()->ReadIniInt(510));
    } else if (Is(name, u"TOMAP")) {
        value = Decimal(weburl::WebMapCode(GetGeocoderMapType()));
    } else {
        return false;
    }
    return true;
}

// Needs a non-null dev; LibraryResolver checks that before calling.
bool DeviceValue(CDevBase* dev, const std::u16string& name, std::u16string& value) {
    CDevFunc device(dev);
    if (Is(name, u"PROTOCOL")) {
        value = Decimal(device.GetDevInt(9));
    } else if (Is(name, u"FACTORYTYPE")) {
        value = Decimal(device.GetDevInt(10));
    } else if (Is(name, u"DEVIDNO")) {
        value = Encoded(device.GetDevStr(2, 0));
    } else if (Is(name, u"VEHINAME")) {
        value = Encoded(device.GetDevStr(1, 0));
    } else if (Is(name, u"VEHIIDNO") || Is(name, u"VEHIID")) {
        // Both names share this lookup by device ID. Without a vehicle, VEHIID gives 0 and
        // VEHIIDNO an empty text.
        CVehicleFunc vehicle = registrylookup::FindVehicleFromDevID(device.GetID());
        if (Is(name, u"VEHIID")) {
            value = Decimal(vehicle.IsValid() ? vehicle.GetID() : 0);
        } else {
            const char* idno = vehicle.IsValid() ? vehicle.GetVehiIDNO() : nullptr;
            value = Encoded(CString(idno ? AnsiToUnicode(idno) : std::u16string()));
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

namespace weburl {
// The placeholders of this library: the server's, and the device's when a
// device is given.
Resolver LibraryResolver(CDevBase* dev) {
    // Captures the bare pointer, so the resolver must not outlive the device.
    return [dev](const std::u16string& name, std::u16string& value) {
        if (ServerValue(name, value)) return true;
        return dev != nullptr && DeviceValue(dev, name, value);
    };
}
}  // namespace weburl

CWebUrlMgr::CWebUrlMgr() = default;
CWebUrlMgr::~CWebUrlMgr() = default;

// Fills no slots: a "%s" or "%d" in the template comes out as written.
CString CWebUrlMgr::FormatWebUrl(CString tmpl, CDevBase* dev) {
    return CString(weburl::Expand(tmpl.Str(), weburl::LibraryResolver(dev)));
}

CString CWebUrlMgr::GetSvrLogoURL() { return FormatWebUrl(u"[HTTP_HEAD]/product/kestrov6/install/logo.png", nullptr); }
