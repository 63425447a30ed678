// Devices and vehicles built through the factory as the host builds them.
#pragma once
#include <string>
#include <vector>

#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/objects/ModelCounts.h"

struct DevSpec {
    const char* idno;
    int capability = 0;   // bit 0: can open video (V7 servers)
    int main = 0;
    const char16_t* chnList = u"";
    int online = 0;
    int type = 0;
    int id = 0;
    int protocol = 1;
};

// A device with one reference, the caller's.
inline CDevBase* MakeDevice(const DevSpec& s) {
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(s.type);
    _tagGPSDeviceClient c;
    InitDeviceClient(&c);
    c.nID = s.id;
    SetLongText(c.szDevIDNO, s.idno ? s.idno : "");
    c.nCapability = s.capability;
    c.cMainDev = static_cast<uint8_t>(s.main);
    c.strChnList = s.chnList;
    c.nOnline = s.online;
    c.nDevType = s.type;
    c.cProtocol = static_cast<uint8_t>(s.protocol);
    d->SetDeviceClient(&c);
    return d;
}

// A vehicle holding the devices; each device's reference moves to it.
template <class... Specs>
CVehicleBase* MakeVehicle(const Specs&... specs) {
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    (v->AddDevice(MakeDevice(specs)), ...);
    return v;
}

inline int LiveDevices() { return modelcounts::Live(modelcounts::kDevice); }
inline int LiveVehicles() { return modelcounts::Live(modelcounts::kVehicle); }

// What a decoding test chooses of a vehicle's client record: channels, IO
// inputs and sensors with their names and types.
struct VehicleInfoSpec {
    int chnCount = 0;
    int ioInCount = 0;
    int sensorCount = 0;
    std::vector<CString> chnNames;
    std::vector<CString> ioInNames;
    std::vector<CString> sensorNames;
    std::vector<int> sensorTypes;
};

inline void ApplyVehicleInfo(CVehicleBase* v, const VehicleInfoSpec& s) {
    _tagGPSDevInfoClient info = *v->GetDevInfoClient();
    info.cChnCount = static_cast<uint8_t>(s.chnCount);
    info.cIoInCount = static_cast<uint8_t>(s.ioInCount);
    info.cSensorCount = static_cast<uint8_t>(s.sensorCount);
    for (size_t i = 0; i < s.chnNames.size() && i < size_t(_tagGPSDevInfoClient::kChnNames); ++i)
        info.strChnName[i] = s.chnNames[i];
    for (size_t i = 0; i < s.ioInNames.size() && i < size_t(_tagGPSDevInfoClient::kIoInNames); ++i)
        info.strIoInName[i] = s.ioInNames[i];
    for (size_t i = 0; i < s.sensorNames.size() && i < size_t(_tagGPSDevInfoClient::kSensors); ++i)
        info.strSensorName[i] = s.sensorNames[i];
    for (size_t i = 0; i < s.sensorTypes.size() && i < size_t(_tagGPSDevInfoClient::kSensors); ++i)
        info.nSensorType[i] = s.sensorTypes[i];
    v->SetDevInfoClient(&info);
}
