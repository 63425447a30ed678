// Vehicles in brenlow's registry for the plug-in tests, and the "L<n>"
// language file. Include in one source of a test program: it defines the
// record initialisers, which stay inside brenlow's shared library.
#pragma once
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model_support/TestRegistryFleet.h"
#include "platform/string.h"

void InitDevInfoClient(_tagGPSDevInfoClient* out) {
    if (out) *out = _tagGPSDevInfoClient();
}
void InitDeviceClient(_tagGPSDeviceClient* out) {
    if (out) *out = _tagGPSDeviceClient();
}

struct PluginVehicle {
    int id;
    int devId;
    std::vector<CString> ioNames;  // the input count is their number
    const char16_t* kind = u"";     // text 3: "4" or "5" is a person terminal
};

// Hands the vehicles over, each with one device, as the host does.
inline void HandOverPluginVehicles(const std::vector<PluginVehicle>& specs) {
    std::vector<CVehicleBase*> vs;
    for (const PluginVehicle& s : specs) {
        CString idno;
        idno.Format(u"V%d", s.id);
        DevSpec d{"D"};
        d.id = s.devId;
        const std::string vehicleIdno = Utf16ToUtf8(idno.View());
        CVehicleBase* v = MakeRegistryVehicle({s.id, vehicleIdno.c_str(), 0, {d}});
        VehicleInfoSpec info;
        info.ioInCount = static_cast<int>(s.ioNames.size());
        info.ioInNames = s.ioNames;
        ApplyVehicleInfo(v, info);
        _tagGPSDevInfoClient c = *v->GetDevInfoClient();
        c.strText[2] = s.kind;
        v->SetDevInfoClient(&c);
        vs.push_back(v);
    }
    CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vs.data(), static_cast<int>(vs.size()), nullptr, 0);
    for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
}

// Every id the standard plug-in names reads "L<id>", but the overrides
// (UTF-8 texts).
inline void WriteIdLanguage(const std::string& path, const std::map<int, std::string>& overrides = {}) {
    std::ofstream f(path, std::ios::binary);
    f << "[STRING]\n";
    for (const auto& kv : overrides) f << kv.first << "=" << kv.second << "\n";
    auto range = [&](int a, int b) {
        for (int id = a; id <= b; ++id)
            if (!overrides.count(id)) f << id << "=L" << id << "\n";
    };
    range(10007, 10008);
    range(30000, 31400);
    range(64008, 64008);
    range(84100, 84240);
}
