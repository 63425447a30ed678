// Running states for model tests: a time, the short or the long form, and a
// marker byte in the GPS record (and in the extension of a long one), so a
// test sees which record a status kept.
#pragma once
#include <cstdint>
#include <cstring>

#include "Client/brenlow/model/records/GPSRecords.h"

inline _GPSVehicleState MakeState(const _tagGPSTime& time, bool longForm, uint8_t marker, const char* idno = "D1") {
    _GPSVehicleState st;
    std::memset(static_cast<void*>(&st), 0, sizeof st);
    st.SetDevIDNO(idno);
    st.GetGps().Time = time;
    st.GetGps().SetRecordForm(longForm ? 2 : 0);
    uint8_t* b = reinterpret_cast<uint8_t*>(&st);
    b[60] = marker;  // inside the GPS record, after its time (the sensor block)
    if (longForm) b[150] = marker;
    return st;
}

inline _tagGPSTime GpsTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    _tagGPSTime t;
    t.Set(y, mo, d, h, mi, s);
    return t;
}

inline uint8_t StateByte(const _GPSVehicleState& st, size_t i) { return reinterpret_cast<const uint8_t*>(&st)[i]; }
