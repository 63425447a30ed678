// The base of the vehicle model's list exporter: it holds the export's text
// and number, and asks its subclass for the sheet captions and for showing
// a message.
#pragma once
#include <cstdint>

#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"

class BRENLOW_API CExportDataBase {
public:
    // The caption codes of the exported sheet.
    enum enumSheetLangusge {
        SHEET_LANG_101 = 101,
        SHEET_LANG_102 = 102,
        SHEET_LANG_103 = 103,
        SHEET_LANG_104 = 104,
        SHEET_LANG_105 = 105,
    };

    CExportDataBase();
    CExportDataBase(const CExportDataBase& other);
    CExportDataBase& operator=(const CExportDataBase& other);

protected:
    // The first two virtual slots, in this order.
    virtual CString GetSheetLang(enumSheetLangusge code) = 0;
    // A message box with an OK button; its answer.
    virtual int ShowMessageTip(const WCHAR* text);

public:
    // After the two operations, so their slots stay first.
    virtual ~CExportDataBase();

protected:

    CString m_strText;
    int32_t m_nValue;
};
