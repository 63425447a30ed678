// Alarm records from outside through the supervision-alarm description and
// the alarm pages, and arbitrary templates through the expansion: no crash,
// no read past a field, and a page with hostile values still splits into
// exactly its template's query keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrAppInfo.h"
#include "Client/brenlow/model/text/JT809AlarmDesc.h"
#include "Client/brenlow/model/text/WebUrlMgr.h"
#include "platform/string.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The query keys of a URL, in order; false when it holds a '#', a second
// '?' or a pair without '='.
bool Keys(const std::u16string& url, std::vector<std::u16string>& keys) {
    keys.clear();
    if (url.find(u'#') != std::u16string::npos) return false;
    const size_t q = url.find(u'?');
    if (q == std::u16string::npos) return true;
    const std::u16string rest = url.substr(q + 1);
    if (rest.find(u'?') != std::u16string::npos) return false;
    size_t from = 0;
    while (from <= rest.size()) {
        size_t amp = rest.find(u'&', from);
        if (amp == std::u16string::npos) amp = rest.size();
        const std::u16string pair = rest.substr(from, amp - from);
        const size_t eq = pair.find(u'=');
        if (eq == std::u16string::npos || pair.find(u'=', eq + 1) != std::u16string::npos) return false;
        keys.push_back(pair.substr(0, eq));
        from = amp + 1;
    }
    return true;
}

std::vector<std::u16string> Split(const char16_t* list) {
    std::vector<std::u16string> out;
    std::u16string all(list);
    size_t from = 0;
    while (from <= all.size()) {
        size_t c = all.find(u',', from);
        if (c == std::u16string::npos) c = all.size();
        out.push_back(all.substr(from, c - from));
        from = c + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        SetAnsiCodePage("GBK");
        CConfigPlenvoINI::GetInstance()->Init();
        return true;
    }();
    (void)init;
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const uint8_t subType = data[1];
    data += 2;
    size -= 2;
    CWebUrlMgr* urls = CWebUrlMgr::GetInstance();

    if (mode % 2 == 0) {
        // An alarm record in a buffer of exactly its size, type 113.
        auto alarm = std::make_unique<_GPSVehicleAlarm>();
        std::memset(alarm.get(), 0, sizeof *alarm);
        std::memcpy(alarm.get(), data, size < sizeof *alarm ? size : sizeof *alarm);
        alarm->Alarm.SetAlarmType(113);
        alarm->Alarm.SetInfo(static_cast<int16_t>(subType % 16 + 20));
        (void)GetJT809AlarmDesc(alarm.get());

        // Hostile values in fixed pages: the keys stay the template's.
        CMgrAppInfo::GetInstance()->SetLoginInfo(u"10.0.0.1", 6605, u"co",
                                                 Utf8ToUtf16(alarm->GetDevIDNO()).c_str(), u"", u"");
        const struct {
            CString (CWebUrlMgr::*page)(_GPSVehicleAlarm*);
            const char16_t* keys;
        } pages[] = {
            {&CWebUrlMgr::GetDriverIdentification,
             u"files,alarmInfo,armStartTime,driverId,param1,param2,devIdno,jsession,lang,status,time,user,content"},
            {&CWebUrlMgr::GetEvidenceCenter, u"guid,alarmType,armStartTime,lang,mapType"},
            {&CWebUrlMgr::GetAlarmIntervention,
             u"guid,beginTime,alarmType,devIdno,vehiIdno,lang,toMap,status,speed,jsession"},
            {&CWebUrlMgr::GetFaceControl,
             u"files,alarmInfo,armStartTime,peopleId,param1,param2,vehiId,lang,guid,address,status,content"},
            {&CWebUrlMgr::GetSBDownloadUrl, u"guid,begintime,alarmType,toMap,language"},
        };
        std::vector<std::u16string> keys;
        for (const auto& p : pages) {
            const CString url = (urls->*p.page)(alarm.get());
            Check(Keys(url.Str(), keys));
            Check(keys == Split(p.keys));
        }
        return 0;
    }

    // Arbitrary UTF-16 templates: the library's expansion without a device,
    // and the bare rules with a resolver that answers the bytes' own text.
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const CString expanded = urls->FormatWebUrl(CString(text), nullptr);
    Check(expanded.GetLength() >= 0);
    const std::u16string value = text.substr(0, subType % 8);
    const std::u16string out = weburl::Expand(text, [&](const std::u16string& name, std::u16string& v) {
        v = value;
        return !name.empty() && name[0] != u'x';
    });
    // Without brackets nothing changes.
    if (text.find(u'[') == std::u16string::npos && text.find(u']') == std::u16string::npos) Check(out == text);
    (void)weburl::Fill(text, {value, value}, nullptr);
    return 0;
}
