/*
 * Adds combo-box items in two steps, text first, since an item must exist before it can take data.
 */
#include "Client/brenlow/ui/ComboItems.h"

void InsertComboItem(CComboBox* box, int position, const WCHAR* text, DWORD_PTR data) {
    if (!box) return;
    box->InsertString(position, text);
    box->SetItemData(position, data);
}

void AddComboItem(CComboBox* box, const WCHAR* text, DWORD_PTR data) {
    if (!box) return;
    InsertComboItem(box, box->GetCount(), text, data);
}
