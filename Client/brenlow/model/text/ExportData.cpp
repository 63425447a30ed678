/*
 * Supplies the captions and messages that the exporter base asks its subclass for: captions go
 * from code to text id to language table, messages to the host's tip callback.
 */
#include "Client/brenlow/model/text/ExportData.h"

#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/text/CodeTextTable.h"

namespace {
constexpr CodeText kSheetCaptions[] = {{101, 35051}, {102, 35052}, {103, 35053}, {104, 35054}, {105, 35055}};
}  // namespace

CExportData::CExportData() = default;
CExportData::CExportData(const CExportData& other) = default;
CExportData& CExportData::operator=(const CExportData& other) = default;
CExportData::~CExportData() = default;

CString CExportData::GetSheetLang(enumSheetLangusge code) {
    int id = FindCodeText(kSheetCaptions, static_cast<int>(code));
    // Id 0 means the code has no row, so it is not looked up.
    return id ? objhelp::Text(id) : CString();
}

int CExportData::ShowMessageTip(const WCHAR* text) { return ShowMsgTipEx(text, u"", 0); }
