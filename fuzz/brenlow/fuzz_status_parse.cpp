// Status records from outside through the status parser: the bytes taken as
// a device state (copied in, and taken by a device with the input's length),
// as the 72-byte GPS inside an alarm and as a bare 72-byte buffer, then
// every predicate, field text, both list entries and the video, active-safety
// and extension lists over a fixture vehicle.
// Nothing may crash or read past the bytes it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"

namespace {

// Registered vehicles of every device kind, their devices fed the input as
// their own records: a GPS-only and a video device, two video devices, a
// person, a mobile device and a DVS. The list builders run over each in
// both stop modes, by vehicle and by device, live and track.
struct ListFleet {
    std::vector<int> devIds{31, 32, 33, 34, 35, 36, 37};
    ListFleet() {
        CConfigPlenvoINI::GetInstance()->Init();
        const struct {
            int vehicle;
            std::vector<std::pair<int, int>> devs;  // id, capability
            int type, protocol;
            const char16_t* kind;
        } specs[] = {
            {30, {{31, 0}, {32, 1}}, 0, 1, u""}, {33, {{33, 1}, {34, 1}}, 0, 1, u""}, {35, {{35, 1}}, 0, 1, u"4"},
            {36, {{36, 0}}, 2, 2, u""},          {37, {{37, 0}}, 3, 1, u""},
        };
        std::vector<CVehicleBase*> vs;
        for (const auto& s : specs) {
            CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
            _tagGPSDevInfoClient info;
            InitDevInfoClient(&info);
            info.nID = s.vehicle;
            SetLongText(info.szVehiName, "VL");
            info.strText[2] = s.kind;
            info.cChnCount = 8;
            info.cIoInCount = 16;
            v->SetDevInfoClient(&info);
            for (const auto& d : s.devs) {
                CDevBase* dev = CFactory::GetInstance()->CreateDeviceObject(s.type);
                _tagGPSDeviceClient c;
                InitDeviceClient(&c);
                c.nID = d.first;
                c.nCapability = d.second;
                c.nDevType = s.type;
                c.cProtocol = static_cast<uint8_t>(s.protocol);
                c.nOnline = d.first & 1;
                dev->SetDeviceClient(&c);
                v->AddDevice(dev);
            }
            vs.push_back(v);
        }
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(vs.data(), static_cast<int>(vs.size()), nullptr, 0);
        for (CVehicleBase* v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
    }
    void Feed(const uint8_t* data, size_t size) {
        for (int id : devIds) {
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(id);
            if (CDevBase* d = v.IsValid() ? v.GetData()->FindDeviceByID(id) : nullptr)
                d->GetStatus().UpdateVehiRunning(data, size, 0);
        }
    }
};

ListFleet& TheListFleet() {
    static ListFleet fleet;
    return fleet;
}

void ExerciseLists(CGPSStatusParse& p) {
    CString status, alarms, detail, u1, u2, u3;
    volatile int sink = p.FormatSubiaoStatus().GetLength();
    for (int id : TheListFleet().devIds) {
        CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(id);
        CDevBase* d = v.IsValid() ? v.GetData()->FindDeviceByID(id) : nullptr;
        for (int stop = 0; stop < 2; ++stop) p.FormatMDVRStatus2Str(d, status, alarms, detail, stop, stop);
        p.FormatPeopleStatus2Str(d, status, alarms, detail, 0, 0);
        p.FormatMDVRStatus2StrEx(d, status, alarms, detail);
        p.FormatMobileStatus2Str(d, status, alarms);
        for (int byDevice = 0; byDevice < 2; ++byDevice) {
            CConfigPlenvoINI::GetInstance()->UpdateIniInt(930, byDevice);
            for (int track = 0; track < 2; ++track)
                p.GetVehicleGpsStatus(v.GetData(), d, track, status, alarms, detail, u1, u2, u3);
        }
        sink += p.GetDriverInfoEx(d, detail).GetLength() + p.ParseIsDiskAlarm(v.GetData(), alarms);
        // Keep the lists short: they grow with every call.
        status.Empty(), alarms.Empty(), detail.Empty();
    }
    CConfigPlenvoINI::GetInstance()->UpdateIniInt(930, 0);
    p.FormatRideStatus2Str(u1);
    p.FormatOnlineStatus(u1, 1);
    p.FormatNetworkStatus(nullptr, u1);
    (void)sink;
}

struct Fleet {
    CDevBase* device = nullptr;
    CVehicleBase* vehicle = nullptr;
    Fleet() {
        CConfigPlenvoINI::GetInstance()->Init();
        device = CFactory::GetInstance()->CreateDeviceObject(0);
        _tagGPSDeviceClient c;
        InitDeviceClient(&c);
        c.nID = 1;
        SetLongText(c.szDevIDNO, "D1");
        device->SetDeviceClient(&c);
        vehicle = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfoClient info = *vehicle->GetDevInfoClient();
        info.cChnCount = 12;
        info.cSensorCount = 8;
        info.cIoInCount = 16;
        info.nSensorType[1] = 4;
        info.strSensorName[0] = u"T1";
        vehicle->SetDevInfoClient(&info);
        device->AddRef();
        vehicle->AddDevice(device);
    }
};

Fleet& TheFleet() {
    static Fleet fleet;
    return fleet;
}

// A registered vehicle whose state-ex data come from the input (the bytes
// after a long state), so the alarm details read hostile values; setting
// 170 is on so the line-deviation detail is reached.
struct AlarmFleet {
    static constexpr int kDevId = 2;
    CDevBase* device = nullptr;
    AlarmFleet() {
        TheFleet();
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(170, 1);
        _tagGPSDeviceClient c;
        InitDeviceClient(&c);
        c.nID = kDevId;
        SetLongText(c.szDevIDNO, "D2");
        CDevBase* own = CFactory::GetInstance()->CreateDeviceObject(0);
        own->SetDeviceClient(&c);
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.nID = 2;
        SetLongText(info.szVehiName, "V2");
        v->SetDevInfoClient(&info);
        v->AddDevice(own);
        CVehicleBaseMgr::GetInstance()->UpdateVehiAndGroupInfo(&v, 1, nullptr, 0);
        CFactory::GetInstance()->DeleteVehicleObject(v);
        device = CFactory::GetInstance()->CreateDeviceObject(0);
        device->SetDeviceClient(&c);
    }
    void Feed(const uint8_t* data, size_t size) {
        _tagGPSVehicleStateExDataAlarm ex;
        const size_t from = _GPSVehicleState::kLongSize;
        if (size > from) std::memcpy(ex.Data, data + from, std::min(size - from, sizeof ex.Data));
        CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(kDevId).SetGPSVehicleStateExData(ex);
    }
};

AlarmFleet& TheAlarmFleet() {
    static AlarmFleet fleet;
    return fleet;
}

void ExerciseAlarms(CGPSStatusParse& p) {
    CString status, alarms;
    p.AnalyseAlarmStatus(TheAlarmFleet().device, status, alarms, 0);
    p.AnalyseAlarmStatus(TheFleet().device, status, alarms, 1);
    p.AnalyseAlarmStatus(nullptr, status, alarms, 0);
}

// The base list on both server generations and in both stop modes, over
// the registered vehicle (made protocol 6 so the bus block runs, with the
// settings of the flow, bus and bus-word blocks on), the unregistered
// fixture device and none; then its single items.
void ExerciseBase(CGPSStatusParse& p) {
    static CDevBase* const registered = [] {
        CConfigPlenvoINI* cfg = CConfigPlenvoINI::GetInstance();
        for (int id : {213, 653, 1112}) cfg->UpdateIniInt(id, 1);
        TheAlarmFleet();
        CVehicleBase* v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(AlarmFleet::kDevId).GetData();
        CDevBase* d = v ? v->FindDeviceByID(AlarmFleet::kDevId) : nullptr;
        if (d) d->SetProtocol(6);
        return d;
    }();
    CString status, alarms, detail;
    for (int version : {0, 2}) {
        CSvrVer::GetInstance()->SetSvrVer(version);
        for (int stop = 0; stop < 2; ++stop) {
            p.GetBaseStatusInfo(registered, status, alarms, detail, 1, stop);
            p.GetBaseStatusInfo(TheFleet().device, status, alarms, detail, 1, stop);
            p.GetBaseStatusInfo(nullptr, status, alarms, detail, 0, stop);
        }
    }
    CSvrVer::GetInstance()->SetSvrVer(0);
    p.GetACCStatus(0, status);
    p.GetGPSStatus(status);
    p.GetSpeedStatus(status, alarms);
    p.GetDirectionStatus(status);
    p.GetRunStatus(status);
    p.GetEncipherStatus(status);
    p.GetOilStatus(status);
    p.GetElectricStatus(status);
    p.GetVehiDoorStatus(status);
    p.GetVersion1Status(status);
    volatile int sink = p.FormatFlowStatus(status) + p.FormatFlowStatusEx(status, alarms);
    (void)sink;
}

void Exercise(CGPSStatusParse p) {
    Fleet& f = TheFleet();
    ExerciseBase(p);
    volatile int sink = 0;
    sink += p.IsValidGPS() + p.IsValidLastGPS() + p.RegetValidStatus() + p.IsVersion1() + p.IsLongGPS();
    sink += p.IsStopAndAccOn() + p.IsStopAndAccOff() + p.IsVideoLost(f.vehicle) + p.IsVideoLost(nullptr);
    sink += p.IsVideo1078Lost() + p.IsVideo1078Mask() + p.IsVideo1078DiskError() + p.IsVideo1078OtherAlarm();
    sink += p.IsStateIOStatus() + p.IsTollNetwork() + p.IsAlarmStatus(f.device) + p.IsAlarmStatus(nullptr);
    sink += p.GetDriverID() + p.GetGpsDirection();
    CString text;
    sink += p.ParseIsNoRecord(f.vehicle, text);
    CString status, alarms, detail;
    p.FormatStatus2String(f.device, status, alarms, detail, 0, 0);
    p.FormatStatus2String(nullptr, status, alarms, detail, 1, 1);
    p.FormatDevStatus2Str(f.device, status, alarms, detail);
    const CString texts[] = {
        p.FormatGpsTime(),          p.FormatRecvTime(),     p.FormatLiCheng2String(), p.FormatHeight2String(),
        p.FormatSatellites2String(), p.FormaCountPeopeleString(), p.FormatYouliang2String(0),
        p.FormatYouliang2String(1), p.FormatSpeed2String(), p.GetRecorderSpeed(),     p.FormatDirection2String(),
        p.FormatGpsSpeedAndDirection(), p.GetLang(),        p.GetLat(),               p.GetLangType(),
        p.GetLatType(),             p.FormatGPSToStr(),     p.FormatGPSToStrEx(),     p.GetAddressStr(),
        p.GetNetWorkStatus(),
    };
    for (const CString& t : texts) sink += t.GetLength();
    for (int i = -1; i < 9; ++i) {
        CString name, value;
        p.FormatTemperatureStr(f.vehicle, i, name, value);
        sink += name.GetLength() + value.GetLength();
    }
    p.FormatTemperatureStr(nullptr, 0, text, text);
    p.FormatTemperatureInfo(f.vehicle, status);
    p.FormatTemperatureInfo(nullptr, status);
    // The media lists, with every disk type, both stop modes and a vehicle
    // of 16 IO inputs.
    for (int stop = 0; stop < 2; ++stop) {
        p.GetMediaStatusInfo(f.device, status, alarms, detail, 0, stop);
        p.GetMediaStatusInfo(nullptr, status, alarms, detail, 0, stop);
        p.GetRecordStatus(f.vehicle, detail, alarms, stop);
    }
    static const _tagGPSVehicleGps unread{};
    p.Format3GAndHDDStatus2Str(unread, f.vehicle, status, alarms);
    p.Format3GAndHDDStatus2Str(unread, nullptr, status, alarms);
    for (unsigned short type = 0; type < 5; ++type) {
        int diskAlarm = 0;
        p.GetHDDStatus(status, alarms, type, f.vehicle, diskAlarm);
        p.GetHDDStatus(status, alarms, type, nullptr, diskAlarm);
    }
    p.Get3GSingal(status);
    p.GetIOStatus(f.vehicle, detail, alarms);
    p.GetIOStatus(nullptr, detail, alarms);
    p.GetVideoLostStatus(f.vehicle, detail);
    sink += p.SGetDevStatus(0, f.device) + p.SGetDevStatus(1, nullptr) + p.SGetDevStatusNoOnline(0);
    sink += p.FormatDevOtherStatus(dynamic_cast<CDevMDVR*>(f.device)).GetLength();
    ExerciseAlarms(p);
    ExerciseLists(p);
    for (int channels : {-1, 0, 4, 31, 32, 64}) p.GetVideo1078Status(status, alarms, channels, channels & 1);
    sink += p.GetVideo1078DiskError().GetLength();
    p.GetSB1078Status(status, alarms, 0);
    p.GetSB1078Status(status, alarms, 1);
    p.GetSB1078StatusLong(status, alarms, 0);
    // Both tyre forms.
    for (int words : {0, 1}) {
        CConfigPlenvoINI::GetInstance()->UpdateIniInt(491, words);
        p.GetLongGPSStatus(status);
    }
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TheAlarmFleet().Feed(data, size);
    TheListFleet().Feed(data, size);
    // The state copied in by its own form.
    _GPSVehicleState state;
    if (_GPSVehicleState::Read(data, size, &state)) Exercise(CGPSStatusParse(state.GetGps()));

    // The state as a device takes it, knowing the length it was given.
    {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
        if (size) std::memcpy(exact.get(), data, size);
        CDevBase* d = TheFleet().device;
        if (d->GetStatus().UpdateVehiRunning(exact.get(), size, 0)) {
            _GPSVehicleState taken;
            d->CopyVehiRunning(&taken);
            Exercise(CGPSStatusParse(taken.GetGps()));
        }
    }

    // The GPS inside an alarm: 72 bytes whatever its form bits say.
    _tagGPSAlarmInfo alarm;
    std::memset(static_cast<void*>(&alarm), 0, sizeof alarm);
    std::memcpy(static_cast<void*>(&alarm), data, size < sizeof alarm ? size : sizeof alarm);
    Exercise(CGPSStatusParse(&alarm.Gps, sizeof alarm.Gps));

    // A bare 72-byte buffer on the heap, so a read past it is caught.
    std::unique_ptr<uint8_t[]> bare(new uint8_t[_tagGPSVehicleGps::kSize]());
    std::memcpy(bare.get(), data, size < _tagGPSVehicleGps::kSize ? size : _tagGPSVehicleGps::kSize);
    Exercise(CGPSStatusParse(reinterpret_cast<const _tagGPSVehicleGps*>(bare.get()), _tagGPSVehicleGps::kSize));
    return 0;
}
