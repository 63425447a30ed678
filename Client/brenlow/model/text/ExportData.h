// The library's list exporter: sheet captions from the language table, and
// messages through the host's message-tip callback.
#pragma once
#include "Client/brenlow/brenlow_api.h"
#include "Client/brenlow/model/text/ExportDataBase.h"

class BRENLOW_API CExportData : public CExportDataBase {
public:
    CExportData();
    CExportData(const CExportData& other);
    CExportData& operator=(const CExportData& other);
    ~CExportData() override;

    // Codes 101 to 105; any other code gives an empty text.
    CString GetSheetLang(enumSheetLangusge code) override;
    // The host's answer; 2 when it registered no callback.
    int ShowMessageTip(const WCHAR* text) override;
};
