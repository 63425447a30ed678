// What a device asks of its vehicle: the registry finds the vehicle by the
// device's id or IDNO and answers from it. Until the registry holds
// vehicles, every question answers empty (or 0), and the device falls back
// to its own forms.
#pragma once
#include "platform/cstring.h"

namespace vehiclelookup {
// By device id: the vehicle's channel, IO-input and sensor name i.
CString ChnName(int devId, int i);
CString IOInName(int devId, int i);
CString SensorName(int devId, int i);
// By device IDNO: the vehicle's shown name and its people-kind-5 test.
CString ShowName(const char* devIdno);
int IsPeopleKind5(const char* devIdno);
}  // namespace vehiclelookup
