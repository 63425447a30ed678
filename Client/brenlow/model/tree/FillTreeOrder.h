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
// the sort's comparator reads.
class FleetLevelKeys {
public:
    enum Kind : uint8_t { kGroup = 0, kOther = 1, kVehicle = 2 };
    struct Place {
        uint32_t kind;
        uint32_t index;  // of the key
    };

    void SetVehicle(LPARAM datum, int online, int type, const WCHAR* name, size_t length);
    void SetGroup(LPARAM datum, const WCHAR* name, size_t length);
    void Reserve(size_t n);
    size_t Size() const { return m_keys.size(); }
    // After the last Set*: builds the table. A later Set* needs another Finish.
    void Finish();
    // Keys i and j (of Get's places): negative when i goes first, 0 when
    // they are equal (names by character code, a prefix first).
    int Compare(uint32_t i, uint32_t j) const;
    // Other for a datum without a key.
    Place Get(LPARAM datum) const {
        if (m_mask == 0) return Place{kOther, 0};
        for (size_t at = Hash(datum) & m_mask;; at = (at + 1) & m_mask) {
            const Slot& s = m_table[at];
            if (s.datum == datum && s.used) return Place{s.kind, s.index};
            if (!s.used) return Place{kOther, 0};
        }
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
        uint32_t index;
        uint8_t kind;
        bool used;
    };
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
