// Combo-box items that carry a data value.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "platform/ui.h"

// Inserts text at position, then gives that position its data.
BRENLOW_API void InsertComboItem(CComboBox* box, int position, const WCHAR* text, DWORD_PTR data);
// Inserts at the end (the current count) with its data.
BRENLOW_API void AddComboItem(CComboBox* box, const WCHAR* text, DWORD_PTR data);
