#include "platform/ui.h"

bool CComboBox::Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_items.size(); }

void CComboBox::ResetContent() {
    m_items.clear();
    m_cur = CB_ERR;
}

int CComboBox::InsertString(int index, const WCHAR* text) {
    if (index < 0) index = static_cast<int>(m_items.size());
    if (static_cast<size_t>(index) > m_items.size()) return CB_ERR;
    m_items.insert(m_items.begin() + index, Item{CString(text), 0});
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
    return rText.GetLength();
}
