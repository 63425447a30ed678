// The packed 4-byte date and time of the GPS, state and alarm records.
#pragma once
#include <cstdint>

#include "Client/brenlow/model/records/RecordBytes.h"

#pragma pack(push, 1)
// One little-endian 32-bit word: bits 0-5 year minus 2000, 6-9 month,
// 10-14 day, 15-19 hour, 20-25 minute, 26-31 second.
struct _tagGPSTime {
    uint8_t bytes[4];

    uint32_t GetWord() const { return rec::LoadLe32(bytes); }
    void SetWord(uint32_t w) { rec::StoreLe32(bytes, w); }

    // Year minus 2000 (0-63).
    int GetYearField() const { return static_cast<int>(rec::Bits(GetWord(), 0, 6)); }
    int GetYear() const { return 2000 + GetYearField(); }
    int GetMonth() const { return static_cast<int>(rec::Bits(GetWord(), 6, 4)); }
    int GetDay() const { return static_cast<int>(rec::Bits(GetWord(), 10, 5)); }
    int GetHour() const { return static_cast<int>(rec::Bits(GetWord(), 15, 5)); }
    int GetMinute() const { return static_cast<int>(rec::Bits(GetWord(), 20, 6)); }
    int GetSecond() const { return static_cast<int>(rec::Bits(GetWord(), 26, 6)); }
    // A year field or month field of 0 means "no time".
    bool IsNoTime() const { return GetYearField() == 0 || GetMonth() == 0; }

    // Packs a calendar time; each field is cut to its bit width.
    void Set(int year, int month, int day, int hour, int minute, int second) {
        uint32_t w = 0;
        w = rec::WithBits(w, 0, 6, static_cast<uint32_t>(year - 2000));
        w = rec::WithBits(w, 6, 4, static_cast<uint32_t>(month));
        w = rec::WithBits(w, 10, 5, static_cast<uint32_t>(day));
        w = rec::WithBits(w, 15, 5, static_cast<uint32_t>(hour));
        w = rec::WithBits(w, 20, 6, static_cast<uint32_t>(minute));
        w = rec::WithBits(w, 26, 6, static_cast<uint32_t>(second));
        SetWord(w);
    }
};
#pragma pack(pop)
static_assert(sizeof(_tagGPSTime) == 4, "_tagGPSTime is 4 bytes");
