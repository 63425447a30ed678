// Headless stand-ins for the host's controls: the libraries fill them, the
// host (or a test) reads them back. No window, no drawing.
#pragma once
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"
#include "platform/wintypes.h"

#ifndef CB_ERR
#define CB_ERR (-1)
#endif

// A combo box's list: texts with one data value each and the selection.
class WINPORT_API CComboBox {
public:
    void ResetContent();
    // -1 (or any negative index) appends; an index past the count is CB_ERR.
    // Returns the index of the new item.
    int InsertString(int index, const WCHAR* text);
    int AddString(const WCHAR* text);
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;  // CB_ERR for a bad index
    int GetCount() const;
    // A bad index clears the selection and returns CB_ERR.
    int SetCurSel(int index);
    int GetCurSel() const;
    // The item's text into rText; CB_ERR (rText left empty) for a bad index.
    int GetLBText(int index, CString& rText) const;

private:
    struct FLEET_HIDDEN Item {
        CString text;
        DWORD_PTR data = 0;
    };
    FLEET_HIDDEN bool Valid(int index) const;
    std::vector<Item> m_items;
    int m_cur = CB_ERR;
};
#include "platform/gdi.h"
