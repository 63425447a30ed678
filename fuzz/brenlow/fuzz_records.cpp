// The GPS, state, alarm and device records over arbitrary bytes: a record
// that is read writes back the same bytes, its texts stay inside their
// fields, and a split of packed states covers the input exactly, each state
// in its own form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Client/brenlow/model/records/DevRecords.h"
#include "Client/brenlow/model/records/GPSRecords.h"

namespace {
// Read gives the record exactly when the input holds kSize bytes, and the
// record's bytes are the input's.
template <class R>
void CheckRead(const uint8_t* data, size_t size, size_t kSize, R* out) {
    const bool ok = R::Read(data, size, out);
    if (ok != (size >= kSize)) std::abort();
    if (ok && memcmp(out, data, kSize) != 0) std::abort();
}

void CheckText(const std::string& s, size_t field) {
    if (s.size() >= field + 1 || s.find('\0') != std::string::npos) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _tagGPSVehicleGps gps;
    CheckRead(data, size, _tagGPSVehicleGps::kSize, &gps);

    _tagGPSVehicleLongGps longGps;
    const bool longOk = _tagGPSVehicleLongGps::Read(data, size, &longGps);
    if (longOk != (size >= _tagGPSVehicleLongGps::kSize && gps.IsLongForm())) std::abort();
    if (longOk && memcmp(&longGps, data, _tagGPSVehicleLongGps::kSize) != 0) std::abort();

    _GPSVehicleState state;
    size_t used = 0;
    if (_GPSVehicleState::Read(data, size, &state, &used)) {
        if (used != state.Size() || used > size || memcmp(&state, data, used) != 0) std::abort();
        CheckText(state.GetDevIDNO(), _GPSVehicleState::kIdnoSize);
    }
    std::vector<_GPSVehicleState> states;
    const bool whole = _GPSVehicleState::Split(data, size, states);
    size_t at = 0;
    for (const _GPSVehicleState& s : states) {
        if (at + s.Size() > size || memcmp(s.Bytes(), data + at, s.Size()) != 0) std::abort();
        at += s.Size();
    }
    if (whole ? at != size : at >= size) std::abort();
    if (states.size() > size / _GPSVehicleState::kShortSize) std::abort();

    _tagGPSAlarmInfo alarm;
    CheckRead(data, size, _tagGPSAlarmInfo::kSize, &alarm);
    if (size >= _tagGPSAlarmInfo::kSize) {
        CheckText(alarm.GetGuid(), _tagGPSAlarmInfo::kGuidSize);
        CheckText(alarm.GetText1(), _tagGPSAlarmInfo::kTextSize);
        CheckText(alarm.GetText2(), _tagGPSAlarmInfo::kTextSize);
        const size_t offset = size > 1 ? data[0] * 3u : 0;
        CheckText(alarm.GetTextAt(offset, data[size - 1] * 4u), _tagGPSAlarmInfo::kSize);
    }
    _GPSVehicleAlarm vehicleAlarm;
    CheckRead(data, size, _GPSVehicleAlarm::kSize, &vehicleAlarm);
    if (size >= _GPSVehicleAlarm::kSize) CheckText(vehicleAlarm.GetDevIDNO(), _GPSVehicleAlarm::kIdnoSize);

    _tagGPSDEVGroup group;
    CheckRead(data, size, _tagGPSDEVGroup::kSize, &group);
    if (size >= _tagGPSDEVGroup::kSize) {
        CheckText(group.GetName(), 32);
        CheckText(group.GetNameCont(), 48);
    }
    _tagGPSDevInfo dev;
    CheckRead(data, size, _tagGPSDevInfo::kSize, &dev);
    _tagGPSVehiDevRelation rel;
    CheckRead(data, size, _tagGPSVehiDevRelation::kSize, &rel);
    _tagGPSVehicleStateExDataAlarm ex;
    CheckRead(data, size, _tagGPSVehicleStateExDataAlarm::kSize, &ex);
    return 0;
}
