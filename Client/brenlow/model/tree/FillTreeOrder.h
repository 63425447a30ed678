// The sibling order of the fleet tree: groups by name, other items, then the
// online and the offline vehicles, each by device type and display name.
// Item data count as a group or a vehicle only when the registry holds an
// object at that address; nothing is read through the data themselves.
#pragma once
#include "Client/brenlow/model/tree/FillTree.h"

#include <cstdint>
#include <vector>

namespace filltree {

// The keys of one level by item datum, read once; data without a key are
// other. The keys sit in one array and their names in one text buffer, so
// comparing them reads no object and the level makes no allocation per
// item. Finish builds a small open-addressed table from datum to key, which
// the sort's comparator reads; each slot holds its key's order in two words
// (kind, online state and type; the four name units after the level's
// common prefix), so most comparisons end there without a branch on the
// fields or a walk of the names.
class FleetLevelKeys {
public:
    enum Kind : uint8_t { kGroup = 0, kOther = 1, kVehicle = 2 };

    void SetVehicle(LPARAM datum, int online, int type, const WCHAR* name, size_t length);
    void SetGroup(LPARAM datum, const WCHAR* name, size_t length);
    void Reserve(size_t n);
    size_t Size() const { return m_keys.size(); }
    // After the last Set*: builds the table. A later Set* needs another Finish.
    void Finish();
    // The keys of two item data (a datum without one is other): negative
    // when the first goes first; other against other is +1 both ways, which
    // a stable sort reads as equal.
    int CompareData(LPARAM d1, LPARAM d2) const {
        const Slot* a = Find(d1);
        const Slot* b = Find(d2);
        const uint32_t ka = a ? a->kind : uint32_t{kOther}, kb = b ? b->kind : uint32_t{kOther};
        if (ka != kb) return ka < kb ? -1 : 1;
        if (ka == kOther) return 1;
        if (a->order[0] != b->order[0]) return a->order[0] < b->order[0] ? -1 : 1;
        if (a->order[1] != b->order[1]) return a->order[1] < b->order[1] ? -1 : 1;
        return Compare(a->index, b->index);
    }

private:
    struct Key {
        LPARAM datum;
        Kind kind;
        bool online;
        int type;
        uint32_t name;  // offset in m_text
        uint32_t length;
    };
    struct Slot {
        LPARAM datum;
        uint64_t order[2];  // the key's order as far as these words tell
        uint32_t index;
        uint8_t kind;
        bool used;
    };
    const Slot* Find(LPARAM datum) const {
        if (m_mask == 0) return nullptr;
        for (size_t at = Hash(datum) & m_mask;; at = (at + 1) & m_mask) {
            const Slot& s = m_table[at];
            if (s.datum == datum && s.used) return &s;
            if (!s.used) return nullptr;
        }
    }
    // Keys i and j: negative when i goes first, 0 when they are equal
    // (names by character code, a prefix first).
    int Compare(uint32_t i, uint32_t j) const;
    // The first word: kind, then online before offline, then type (signed).
    static uint64_t FieldsWord(const Key& k);
    // Four units of a name from unit at on, the first highest; units past
    // the end count as 0, so a prefix orders first (equal words go on to
    // the whole compare, which tells a 0 unit from the end).
    uint64_t NameWord(const Key& k, uint32_t at) const;
    static size_t Hash(LPARAM datum) {
        return static_cast<size_t>((static_cast<uint64_t>(datum) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void Add(LPARAM datum, Kind kind, bool online, int type, const WCHAR* name, size_t length);

    std::vector<Key> m_keys;
    std::vector<WCHAR> m_text;
    std::vector<Slot> m_table;
    size_t m_mask = 0;
};

// Classifies parent's children once through the registry, then sorts them;
// FALSE for a null control or an unknown parent.
BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent);
// Sorts with keys the caller took (a fill, from the objects it inserted);
// the keys must be finished.
BOOL SortFleetLevel(CTreeCtrl* tree, HTREEITEM parent, const FleetLevelKeys& keys);

}  // namespace filltree
