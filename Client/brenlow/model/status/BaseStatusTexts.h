// Data of the base status list: the two-state equipment rows (language ids)
// and the literal texts the system shows in its own words
// (BaseStatusTexts.cpp, UTF-8).
#pragma once

namespace basestatus {

enum Equipment : int { kRun, kEncipher, kOil, kElectric, kDoorLock };

// One two-state equipment text: status word 2 bit, language id when set
// and when clear.
struct EquipmentRow {
    Equipment op;
    unsigned bit;
    int setText;
    int clearText;
};

constexpr EquipmentRow kEquipment[] = {
    {kRun, 20, 84142, 84141},
    {kEncipher, 21, 84144, 84143},
    {kOil, 22, 84146, 84145},
    {kElectric, 23, 84148, 84147},
    {kDoorLock, 24, 84150, 84149},
};

struct DoorTexts {
    const char16_t* open;
    const char16_t* closed;
};

extern const char16_t* const kLoadStates[4];
extern const DoorTexts kBusDoors[5];
extern const char16_t kControlOn[];
extern const char16_t kControlOff[];
extern const char16_t* const kControlTypes[8];
extern const char16_t* const kControlReasons[11];
// Formats: battery percent; MCC, LAC and cell id.
extern const char16_t kStandbyBattery[];
extern const char16_t kStandbyModeVibration[];
extern const char16_t kStandbyModeFixed[];
extern const char16_t kStandbyCell[];

}  // namespace basestatus
