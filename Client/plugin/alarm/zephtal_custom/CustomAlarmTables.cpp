/*
 * Constant tables that drive the registration and the texts of the custom alarms, each handed out
 * as a pointer and a count over a static array. Registration walks the sub-type rows, the name
 * formatter searches the name rows, and the detail formatter resolves codes through the rest.
 * Adding an alarm usually touches several tables, because being registered and having a name are
 * separate matters.
 */
#include "CustomAlarmTables.h"

namespace {
// N is deduced from the array, so the count follows when rows are added. The view owns nothing and
// points at static rows.
template <class T, size_t N>
CustomTable<T> Table(const T (&rows)[N]) {
    return {rows, N};
}

// A name id of 0 registers the sub-types without a catalogue entry. Row 54 covers 54, 59 and 62; a
// 0 in the extra pair is an unused place.
const CustomSubTypeRow kSubTypes[] = {
    {1, 1, {}, 1000},
    {2, 2, {}, 1001},
    {3, 9, {}, 0},
    {11, 33, {}, 0},
    {40, 42, {}, 0},
    {44, 44, {}, 1031},
    {45, 45, {}, 1032},
    {54, 54, {59, 62}, 0},
    {99, 99, {}, 1030},
};

using K = CustomNameKind;
// One row per sub-type, as the search stops at the first match. Sub-types 11 and 12 share their
// first text and differ in the second, and only 12 is an end. Sub-type 3 is registered but has no
// row, so it gets the unknown form.
const CustomNameRow kNames[] = {
    {1, 1000, 0, K::One},       {2, 1001, 0, K::One},       {5, 1003, 0, K::One},
    {7, 1004, 0, K::One},       {8, 1005, 0, K::One},       {9, 1006, 0, K::One},
    {11, 1021, 1103, K::Two},   {12, 1021, 1104, K::TwoEnd}, {13, 1022, 1103, K::Two},
    {14, 1022, 1104, K::TwoEnd}, {15, 84200, 0, K::One},     {16, 84201, 0, K::One},
    {17, 84202, 0, K::One},     {18, 84203, 0, K::One},     {19, 1011, 1100, K::ByP0},
    {20, 84255, 0, K::One},     {41, 1023, 0, K::One},      {42, 1027, 0, K::One},
    {44, 1031, 0, K::One},      {45, 1032, 0, K::One},      {54, 1028, 0, K::One},
    {59, 1033, 0, K::One},      {62, 1400, 0, K::One},      {99, 1030, 0, K::One},
};

// Parameter 0 being 3 and parameter 1 being 2 selects 1015.
const CustomVisitRow kVisit[] = {
    {2, {1014, 1012, 1013}},
    {3, {1017, 1015, 1016}},
    {4, {1020, 1018, 1019}},
};

const CustomCodeText kUpgradeResults[] = {
    {0, 1301, nullptr},   {12, 1302, nullptr},  {52, 1303, nullptr},  {100, 1304, nullptr},
    {101, 1305, nullptr}, {102, 1306, nullptr}, {103, 1307, nullptr},
};

const CustomCodeText kUpgradeStates[] = {
    {0, 1351, nullptr},  {1, 1352, nullptr},  {2, 1353, nullptr},  {16, 1354, nullptr},
    {17, 1355, nullptr}, {18, 1356, nullptr}, {19, 1357, nullptr},
};

const CustomCodeText kMediaTypes[] = {
    {0, 84256, nullptr},
    {1, 84257, nullptr},
    {2, 84258, nullptr},
};

const CustomCodeText kMediaFormats[] = {
    {0, 0, u"JPGE"}, {1, 0, u"TIF"}, {2, 0, u"MP3"}, {3, 0, u"WAV"}, {4, 0, u"WMV"},
};

const CustomCodeText kMediaEvents[] = {
    {0, 84259, nullptr},
    {1, 84260, nullptr},
    {2, 84261, nullptr},
    {3, 84262, nullptr},
    {4, 0, u"门开拍照"},
    {5, 0, u"门关拍照"},
    {6, 0, u"车门由开变关,时速从<20 公里到超过20 公里"},
    {7, 0, u"定距拍照"},
    {8, 0, u"人脸抓拍"},
    {100, 0, u"超载"},
    {101, 0, u"违规区域卸载"},
    {102, 0, u"重车行驶厢盖未关闭"},
    {120, 0, u"驾驶员身份验证或未进行身份验证启动车辆"},
    {121, 0, u"疲劳驾驶或违规驾驶"},
};
}  // namespace

CustomTable<CustomSubTypeRow> CustomSubTypes() { return Table(kSubTypes); }
CustomTable<CustomNameRow> CustomNames() { return Table(kNames); }
CustomTable<CustomVisitRow> CustomVisitTexts() { return Table(kVisit); }
CustomTable<CustomCodeText> CustomUpgradeResults() { return Table(kUpgradeResults); }
CustomTable<CustomCodeText> CustomUpgradeStates() { return Table(kUpgradeStates); }
CustomTable<CustomCodeText> CustomMediaTypes() { return Table(kMediaTypes); }
CustomTable<CustomCodeText> CustomMediaFormats() { return Table(kMediaFormats); }
CustomTable<CustomCodeText> CustomMediaEvents() { return Table(kMediaEvents); }

// Searches row by row because the codes have gaps and cannot serve as indexes. The result points
// into the static table and must not be freed.
const CustomCodeText* FindCustomCode(const CustomTable<CustomCodeText>& table, int32_t code) {
    for (const CustomCodeText& row : table)
        if (row.code == code) return &row;
    return nullptr;
}
