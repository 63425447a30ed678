// Custom alarms of any sub-type, parameters and texts (the texts at 132 and
// 396 without terminators as often as not), device ids and detail lengths
// through the custom plug-in's name, detail, show and handling calls, after
// initialisation with one fixture vehicle: no crash, no write past the name
// record or the detail buffer (each allocated to its exact size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/plugin/alarm/zephtal_custom/CustomPlugin.h"
#include "model_support/TestRegistryFleet.h"

// The fixture builders' record initialisers stay inside brenlow's shared
// library; the same value-initialisation here.
void InitDevInfoClient(_tagGPSDevInfoClient* out) {
    if (out) *out = _tagGPSDevInfoClient();
}
void InitDeviceClient(_tagGPSDeviceClient* out) {
    if (out) *out = _tagGPSDeviceClient();
}

namespace {
constexpr int kFixtureDevId = 77;

void Check(bool ok) {
    if (!ok) std::abort();
}

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        CConfigPlenvoINI::GetInstance()->Init();
        HandOver({{1, "V1", 0, {{"D1", 0, 1, u"CH1,CH2", 1, 0, kFixtureDevId}}}}, {});
        zcustom::SetModule(reinterpret_cast<HMODULE>(&init));
        return zcustom::Initialize() == 0;
    }();
    Check(init);
    if (size < 9) return 0;
    const uint8_t flags = data[0];
    const int devId = (flags & 1) ? kFixtureDevId : Le32(data + 1);
    int32_t len = Le32(data + 5);
    if (len > 1024 || len < -1024) len = (flags & 2) ? -2147483647 - 1 : len % 1025;
    data += 9;
    size -= 9;

    auto vehicleAlarm = std::make_unique<_GPSVehicleAlarm>();
    std::memset(vehicleAlarm.get(), 0, sizeof(_GPSVehicleAlarm));
    std::memcpy(vehicleAlarm.get(), data, size < sizeof(_GPSVehicleAlarm) ? size : sizeof(_GPSVehicleAlarm));
    vehicleAlarm->Alarm.SetAlarmType(113);
    auto alarm = std::make_unique<_tagGPSAlarmInfo>(vehicleAlarm->Alarm);

    auto name = std::make_unique<AlarmNameOut>();
    std::memset(name.get(), 0xAB, sizeof(AlarmNameOut));
    const bool withDetail = len > 0 && (flags & 4) == 0;
    std::unique_ptr<WCHAR[]> detail(withDetail ? new WCHAR[len] : nullptr);
    if (withDetail)
        for (int i = 0; i < len; ++i) detail[i] = u'x';

    Check(zcustom::FormatAlarmString(alarm.get(), devId, name.get(), detail.get(), len) == 0);
    bool terminated = false;
    for (WCHAR ch : name->name) terminated = terminated || ch == 0;
    Check(terminated);
    Check(name->GetIsEnd() == 0 || name->GetIsEnd() == 1);
    if (withDetail) {
        bool zero = false;
        for (int i = 0; i < len; ++i) zero = zero || detail[i] == 0;
        Check(zero);
    }
    const int shown = zcustom::IsShowAlarm(alarm.get());
    Check(shown == 0 || shown == 1);
    const int category = zcustom::GetAlarmHandle(vehicleAlarm.get());
    Check(category >= 0 && category <= 19);
    Check(zcustom::FormatAlarmString(nullptr, devId, name.get(), detail.get(), len) == 1);
    return 0;
}
