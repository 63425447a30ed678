/*
 * Keeps the contents of a combo box, a tree, an owned bitmap and an image list in plain vectors,
 * with no window behind them. In the tree an item handle is a number that Place turns, through a
 * hash index, into a place in one node array, and the parent, child and sibling links are places
 * too. Inserting an item gives it a place, an id and an index entry together; deleting unlinks it
 * first and then frees its whole subtree. Texts share one buffer, compacted when much of it is
 * dead. Only the id counter is atomic, so a control needs one thread at a time.
 */
#include "platform/ui.h"

#include <algorithm>
#include <atomic>

// With three items, 0 to 2 pass, while CB_ERR (-1) and 3 do not.
bool CComboBox::Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_items.size(); }

void CComboBox::ResetContent() {
    m_items.clear();
    m_cur = CB_ERR;
}

int CComboBox::InsertString(int index, const WCHAR* text) {
    // An append becomes an insertion at the count, so it shares the path of every other insertion.
    if (index < 0) index = static_cast<int>(m_items.size());
    if (static_cast<size_t>(index) > m_items.size()) return CB_ERR;
    m_items.insert(m_items.begin() + index, Item{CString(text), 0});
    // Keeps the selection on the same item: with item 2 selected, inserting at 1 or at 2 moves it
    // to 3. With nothing selected m_cur is -1 and index is at least 0 here, so it stays unset.
    if (m_cur >= index) ++m_cur;
    return index;
}

int CComboBox::AddString(const WCHAR* text) { return InsertString(-1, text); }

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    if (!Valid(index)) return CB_ERR;
    m_items[static_cast<size_t>(index)].data = data;
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    // CB_ERR turns into a value with all bits set, so an item that stores this value looks like a
    // bad index.
    return Valid(index) ? m_items[static_cast<size_t>(index)].data : static_cast<DWORD_PTR>(CB_ERR);
}

int CComboBox::GetCount() const { return static_cast<int>(m_items.size()); }

int CComboBox::SetCurSel(int index) {
    if (!Valid(index)) {
        m_cur = CB_ERR;
        return CB_ERR;
    }
    m_cur = index;
    return index;
}

int CComboBox::GetCurSel() const { return m_cur; }

int CComboBox::GetLBText(int index, CString& rText) const {
    if (!Valid(index)) {
        rText.Empty();
        return CB_ERR;
    }
    rText = m_items[static_cast<size_t>(index)].text;
    // An empty text gives 0, which differs from the CB_ERR of a bad index.
    return rText.GetLength();
}

namespace {
intptr_t Id(HTREEITEM item) { return reinterpret_cast<intptr_t>(item); }
HTREEITEM Item(intptr_t id) { return reinterpret_cast<HTREEITEM>(id); }
// Ids are never reused in the process; each control takes them in runs.
std::atomic<intptr_t> g_nextTreeItem{1};
constexpr intptr_t kIdRun = 256;
}  // namespace

// The first control to insert gets ids 1 to 256, the next one 257 to 512, and each comes back for
// a new run when its own is used up.
intptr_t CTreeCtrl::NextId() {
    if (m_idsLeft == 0) {
        // fetch_add hands back the value before the addition, so controls on different threads get
        // separate runs.
        m_nextId = g_nextTreeItem.fetch_add(kIdRun);
        m_idsLeft = kIdRun;
    }
    --m_idsLeft;
    return m_nextId++;
}

uint32_t CTreeCtrl::Place(HTREEITEM item) const {
    const intptr_t id = Id(item);
    // Null and the TVI_ values, which are negative, stop here, as does an index without entries,
    // for which the mask below would be meaningless.
    if (id <= 0 || m_index.empty()) return kNone;
    const size_t mask = m_index.size() - 1;
    // The index size is a power of two, so the mask wraps the probe to the start. The loop ends
    // because IndexAdd keeps at least half of the entries empty.
    for (size_t at = static_cast<size_t>(id) & mask;; at = (at + 1) & mask) {
        const IndexEntry& e = m_index[at];
        if (e.id == id) return e.place;
        if (e.id == 0) return kNone;
    }
}

void CTreeCtrl::IndexAdd(intptr_t id, uint32_t place) {
    // Grows before the index is more than half full: 64 entries hold 32 ids, and the 33rd (66 >
    // 64) doubles it to 128. The nested calls that put the old ids back stay below the limit and
    // do not grow it again.
    if ((m_indexCount + 1) * 2 > m_index.size()) {
        std::vector<IndexEntry> old;
        old.swap(m_index);
        m_index.assign(old.empty() ? 64 : old.size() * 2, IndexEntry{0, 0});
        m_indexCount = 0;
        for (const IndexEntry& e : old)
            if (e.id) IndexAdd(e.id, e.place);
    }
    const size_t mask = m_index.size() - 1;
    size_t at = static_cast<size_t>(id) & mask;
    while (m_index[at].id) at = (at + 1) & mask;
    m_index[at] = IndexEntry{id, place};
    ++m_indexCount;
}

// Linear probing's deletion: later entries of the run move back into the gap.
void CTreeCtrl::IndexErase(intptr_t id) {
    const size_t mask = m_index.size() - 1;
    size_t gap = static_cast<size_t>(id) & mask;
    while (m_index[gap].id != id) {
        if (m_index[gap].id == 0) return;
        gap = (gap + 1) & mask;
    }
    for (size_t at = (gap + 1) & mask; m_index[at].id; at = (at + 1) & mask) {
        // With the gap at 6, an entry at 7 whose home is 5 is 2 steps from home and 1 from the
        // gap, so it moves. One at 7 whose home is 7 stays, since a probe starting at 7 would
        // never look at 6.
        const size_t home = static_cast<size_t>(m_index[at].id) & mask;
        // The entry may fill the gap when its home is not within (gap, at].
        if (((at - home) & mask) >= ((at - gap) & mask)) {
            m_index[gap] = m_index[at];
            gap = at;
        }
    }
    m_index[gap].id = 0;
    --m_indexCount;
}

void CTreeCtrl::SetText(Node& n, const WCHAR* text) {
    m_textDead += n.textLength;
    size_t length = 0;
    if (text)
        while (text[length]) ++length;
    // Both limits must be passed: 5000 dead units of 9000 lead to a copy, 5000 of 12000 do not.
    // This spreads the cost of copying over many changes.
    if (m_textDead > 4096 && m_textDead * 2 > m_text.size()) {
        // Mostly dead: copy the live texts to a new buffer.
        std::vector<WCHAR> live;
        live.reserve(m_text.size() - m_textDead + length);
        for (Node& other : m_nodes) {
            // The old text of n is already counted as dead, and its new one is appended below.
            if (!other.id || &other == &n) continue;
            const uint32_t at = static_cast<uint32_t>(live.size());
            live.insert(live.end(), m_text.begin() + other.text, m_text.begin() + other.text + other.textLength);
            other.text = at;
        }
        m_text.swap(live);
        m_textDead = 0;
    }
    n.text = static_cast<uint32_t>(m_text.size());
    n.textLength = static_cast<uint32_t>(length);
    m_text.insert(m_text.end(), text, text + length);
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, const WCHAR* text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM data, HTREEITEM parent, HTREEITEM /*after*/) {
    uint32_t parentPlace = kNone;
    if (parent && parent != TVI_ROOT) {
        parentPlace = Place(parent);
        // Refused before a place or an id is taken, so a failed insertion changes nothing.
        if (parentPlace == kNone) return nullptr;
    }
    uint32_t place;
    if (!m_free.empty()) {
        place = m_free.back();
        m_free.pop_back();
        m_nodes[place] = Node();
    } else {
        place = static_cast<uint32_t>(m_nodes.size());
        m_nodes.emplace_back();
    }
    // Taken only after emplace_back, which may move the whole array.
    Node& n = m_nodes[place];
    n.id = NextId();
    if (mask & TVIF_TEXT) SetText(n, text);
    if (mask & TVIF_IMAGE) n.image = image;
    if (mask & TVIF_SELECTEDIMAGE) n.selectedImage = selectedImage;
    if (mask & TVIF_STATE) n.state = state & stateMask;
    if (mask & TVIF_PARAM) n.data = data;
    n.parent = parentPlace;
    uint32_t& first = parentPlace == kNone ? m_topFirst : m_nodes[parentPlace].first;
    uint32_t& last = parentPlace == kNone ? m_topLast : m_nodes[parentPlace].last;
    n.prev = last;
    if (last != kNone)
        m_nodes[last].next = place;
    else
        first = place;
    last = place;
    // Copied out because the observer may insert items itself and so move m_nodes under n. It is
    // called last, when the item is linked, indexed and counted, so the readers already find it.
    const intptr_t id = n.id;
    IndexAdd(id, place);
    ++m_count;
    if (m_onInsert) m_onInsert(this, Item(id));
    return Item(id);
}

HTREEITEM CTreeCtrl::InsertItem(const WCHAR* text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

BOOL CTreeCtrl::SetItem(HTREEITEM item, UINT mask, const WCHAR* text, int image, int selectedImage, UINT state,
                        UINT stateMask, LPARAM data) {
    const uint32_t place = Place(item);
    if (place == kNone) return FALSE;
    Node& n = m_nodes[place];
    if (mask & TVIF_TEXT) SetText(n, text);
    if (mask & TVIF_IMAGE) n.image = image;
    if (mask & TVIF_SELECTEDIMAGE) n.selectedImage = selectedImage;
    // Bits outside stateMask survive: state 0x1020 with mask 0xF000 and new state 0x2000 becomes
    // 0x2020, still expanded.
    if (mask & TVIF_STATE) n.state = (n.state & ~stateMask) | (state & stateMask);
    if (mask & TVIF_PARAM) n.data = data;
    return TRUE;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask) {
    return SetItem(item, TVIF_STATE, nullptr, 0, 0, state, stateMask, 0);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    const uint32_t place = Place(item);
    if (place == kNone) return FALSE;
    m_nodes[place].data = static_cast<LPARAM>(data);
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    const uint32_t place = Place(item);
    return place == kNone ? 0 : static_cast<DWORD_PTR>(m_nodes[place].data);
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    const uint32_t place = Place(item);
    if (place == kNone || code != TVE_EXPAND) return FALSE;
    m_nodes[place].state |= TVIS_EXPANDED;
    return TRUE;
}

// The places stay allocated for the next fill; the ids are gone for good.
BOOL CTreeCtrl::DeleteAllItems() {
    m_nodes.clear();
    m_free.clear();
    // The index keeps its size, and m_nextId is left alone, so handles from before stay unknown.
    std::fill(m_index.begin(), m_index.end(), IndexEntry{0, 0});
    m_indexCount = 0;
    m_text.clear();
    m_textDead = 0;
    m_topFirst = m_topLast = kNone;
    m_count = 0;
    m_selected = 0;
    return TRUE;
}

void CTreeCtrl::Unlink(uint32_t place) {
    Node& n = m_nodes[place];
    // Needs the node's links intact, so it has to run before Free, which resets them.
    uint32_t& first = n.parent == kNone ? m_topFirst : m_nodes[n.parent].first;
    uint32_t& last = n.parent == kNone ? m_topLast : m_nodes[n.parent].last;
    if (n.prev != kNone)
        m_nodes[n.prev].next = n.next;
    else
        first = n.next;
    if (n.next != kNone)
        m_nodes[n.next].prev = n.prev;
    else
        last = n.prev;
    n.prev = n.next = kNone;
}

// The item and its subtree, without recursion.
void CTreeCtrl::Free(uint32_t place) {
    std::vector<uint32_t> todo{place};
    while (!todo.empty()) {
        const uint32_t at = todo.back();
        todo.pop_back();
        Node& n = m_nodes[at];
        // The children are queued before the node is reset, because the reset drops the link to
        // the first of them.
        for (uint32_t c = n.first; c != kNone; c = m_nodes[c].next) todo.push_back(c);
        if (m_selected == n.id) m_selected = 0;
        IndexErase(n.id);
        m_textDead += n.textLength;
        n = Node();
        m_free.push_back(at);
        --m_count;
    }
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    if (item == TVI_ROOT) return DeleteAllItems();
    const uint32_t place = Place(item);
    if (place == kNone) return FALSE;
    Unlink(place);
    Free(place);
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    if (!item) {
        m_selected = 0;
        return TRUE;
    }
    if (Place(item) == kNone) return FALSE;
    // The selection is held as an id, so it cannot slip to another item when a place is reused.
    m_selected = Id(item);
    return TRUE;
}

BOOL CTreeCtrl::SortChildrenCB(const TVSORTCB* sort) {
    if (!sort || !sort->lpfnCompare) return FALSE;
    uint32_t parent = kNone;
    if (sort->hParent && sort->hParent != TVI_ROOT) {
        parent = Place(sort->hParent);
        if (parent == kNone) return FALSE;
    }
    std::vector<std::pair<uint32_t, LPARAM>> keyed;
    // Collects the direct children with copies of their data; their own subtrees move along
    // untouched, as only sibling links change.
    for (uint32_t c = parent == kNone ? m_topFirst : m_nodes[parent].first; c != kNone; c = m_nodes[c].next)
        keyed.emplace_back(c, m_nodes[c].data);
    if (keyed.empty()) return TRUE;
    std::stable_sort(keyed.begin(), keyed.end(), [sort](const auto& a, const auto& b) {
        return sort->lpfnCompare(a.second, b.second, sort->lParam) < 0;
    });
    // Taken after the comparator ran: no reference into the array lives across it.
    uint32_t& first = parent == kNone ? m_topFirst : m_nodes[parent].first;
    uint32_t& last = parent == kNone ? m_topLast : m_nodes[parent].last;
    uint32_t prev = kNone;
    for (const auto& k : keyed) {
        m_nodes[k.first].prev = prev;
        if (prev != kNone) m_nodes[prev].next = k.first;
        prev = k.first;
    }
    // The list is not empty here, so prev is a real place. Without this line the new last child
    // would keep its old successor and the chain could run in a circle.
    m_nodes[prev].next = kNone;
    first = keyed.front().first;
    last = prev;
    return TRUE;
}

void CTreeCtrl::SetInsertObserver(std::function<void(CTreeCtrl*, HTREEITEM)> observer) {
    m_onInsert = std::move(observer);
}

HTREEITEM CTreeCtrl::GetRootItem() const { return m_topFirst == kNone ? nullptr : Item(m_nodes[m_topFirst].id); }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    // Null and TVI_ROOT keep this value and so give the first top-level item.
    uint32_t first = m_topFirst;
    if (item && item != TVI_ROOT) {
        const uint32_t place = Place(item);
        if (place == kNone) return nullptr;
        first = m_nodes[place].first;
    }
    return first == kNone ? nullptr : Item(m_nodes[first].id);
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    const uint32_t place = Place(item);
    if (place == kNone) return nullptr;
    const uint32_t next = m_nodes[place].next;
    return next == kNone ? nullptr : Item(m_nodes[next].id);
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    const uint32_t place = Place(item);
    if (place == kNone) return nullptr;
    const uint32_t parent = m_nodes[place].parent;
    return parent == kNone ? nullptr : Item(m_nodes[parent].id);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    const uint32_t place = Place(item);
    if (place == kNone) return CString();
    const Node& n = m_nodes[place];
    // The length is passed because texts lie end to end without terminators.
    return CString(m_text.data() + n.text, static_cast<int>(n.textLength));
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT stateMask) const {
    const uint32_t place = Place(item);
    return place == kNone ? 0 : (m_nodes[place].state & stateMask);
}

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(m_count); }

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(item);
    case TVGN_PARENT: return GetParentItem(item);
    case TVGN_CHILD: return GetChildItem(item);
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
    }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const { return m_selected ? Item(m_selected) : nullptr; }

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    const uint32_t place = Place(item);
    if (place == kNone) return FALSE;
    image = m_nodes[place].image;
    selectedImage = m_nodes[place].selectedImage;
    return TRUE;
}

// --- bitmaps and image lists ----------------------------------------------------

CBitmap::~CBitmap() { DeleteObject(); }

BOOL CBitmap::Attach(HBITMAP bitmap) {
    // Refusing while one is held keeps the held handle from being overwritten and lost.
    if (!bitmap || m_bitmap) return FALSE;
    m_bitmap = bitmap;
    return TRUE;
}

HBITMAP CBitmap::Detach() {
    HBITMAP b = m_bitmap;
    m_bitmap = nullptr;
    return b;
}

BOOL CBitmap::DeleteObject() {
    // Below, Detach clears the member before the free, so the destructor finds nothing to free a
    // second time.
    if (!m_bitmap) return FALSE;
    ::DeleteObject(Detach());
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    const HBITMAP b = bitmap ? bitmap->GetSafeHandle() : nullptr;
    if (!b) return -1;
    // Copies the fields, so the entry outlives the bitmap.
    m_images.push_back(Image{b->file, b->width, b->height, mask});
    return static_cast<int>(m_images.size()) - 1;
}

const CImageList::Image* CImageList::GetImage(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_images.size()) return nullptr;
    // Points into the vector, so the next Add may invalidate it.
    return &m_images[static_cast<size_t>(index)];
}
