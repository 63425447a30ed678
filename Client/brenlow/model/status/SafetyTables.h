// The constant tables of the active-safety bits and the tyre block, built
// from their data files (SafetyTables.inc, TyreGroups.inc).
#pragma once
#include <cstddef>
#include <cstdint>

namespace safetytables {

enum class Table { ShortAdas, ShortDsm, LongAdas, LongDsm, Byte1, Byte2, Byte3 };

struct Row {
    Table table;
    uint16_t bit;
    uint16_t reserved;
    uint16_t codeA;
    uint16_t codeB;  // 0 in the long tables: their level-2 code is codeA + 1
    int Level2Code() const { return codeB ? codeB : codeA + 1; }
};

inline constexpr Row kRows[] = {
#define SAFETY_ROW(t, b, r, a, c) {Table::t, b, r, a, c},
#include "Client/brenlow/model/status/SafetyTables.inc"
#undef SAFETY_ROW
};

struct Rows {
    const Row* first;
    const Row* last;
    constexpr const Row* begin() const { return first; }
    constexpr const Row* end() const { return last; }
    constexpr size_t size() const { return static_cast<size_t>(last - first); }
};

// The rows of one table, in table order (each table's rows are one run).
constexpr Rows RowsOf(Table t) {
    const Row* first = kRows;
    const Row* const end = kRows + sizeof kRows / sizeof kRows[0];
    while (first != end && first->table != t) ++first;
    const Row* last = first;
    while (last != end && last->table == t) ++last;
    return {first, last};
}

constexpr bool EachTableOneRun() {
    size_t total = 0;
    for (Table t : {Table::ShortAdas, Table::ShortDsm, Table::LongAdas, Table::LongDsm, Table::Byte1, Table::Byte2,
                    Table::Byte3})
        total += RowsOf(t).size();
    return total == sizeof kRows / sizeof kRows[0];
}
static_assert(EachTableOneRun(), "the rows of a table stand together");

enum class TyreForm { Word, Byte };

struct TyreGroup {
    TyreForm form;
    int count;
    int label;  // language id
};

inline constexpr TyreGroup kTyreGroups[] = {
#define TYRE_GROUP(f, n, label) {TyreForm::f, n, label},
#include "Client/brenlow/model/status/TyreGroups.inc"
#undef TYRE_GROUP
};

}  // namespace safetytables
