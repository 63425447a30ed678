// The custom-alarm plug-in's tables as data: the registered sub-types, the
// names, and the code texts of the details. Language ids are keys of the
// plug-in's own language file.
#pragma once
#include <cstddef>
#include <cstdint>

// A run of registered sub-types (from..to) and up to two more; the name id
// of a catalogue entry, 0 for none.
struct CustomSubTypeRow {
    int16_t from, to;
    int16_t more[2];
    int32_t nameId;
};

enum class CustomNameKind : uint8_t {
    One,     // first
    Two,     // "%s %s" of first and second
    TwoEnd,  // as Two, and the alarm is an end
    ByP0,    // first when parameter 0 is 1, second when it is 2
};

struct CustomNameRow {
    int16_t subType;
    int32_t first, second;
    CustomNameKind kind;
};

// A code and its text: a language id, or a fixed text when the id is 0.
struct CustomCodeText {
    int32_t code;
    int32_t textId;
    const char16_t* text;
};

// Sub-type 19: by parameter 0, the texts of parameter 1 being 1, 2, 3.
struct CustomVisitRow {
    int32_t p0;
    int32_t byP1[3];
};

template <class T>
struct CustomTable {
    const T* rows;
    size_t count;
    const T* begin() const { return rows; }
    const T* end() const { return rows + count; }
};

CustomTable<CustomSubTypeRow> CustomSubTypes();
CustomTable<CustomNameRow> CustomNames();
CustomTable<CustomVisitRow> CustomVisitTexts();
// Sub-type 59: the two codes.
CustomTable<CustomCodeText> CustomUpgradeResults();
CustomTable<CustomCodeText> CustomUpgradeStates();
// Sub-type 20: media type, media format and event item.
CustomTable<CustomCodeText> CustomMediaTypes();
CustomTable<CustomCodeText> CustomMediaFormats();
CustomTable<CustomCodeText> CustomMediaEvents();

// The row of the code, or null.
const CustomCodeText* FindCustomCode(const CustomTable<CustomCodeText>& table, int32_t code);
