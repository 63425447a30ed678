/*
 * Sets up the exporter's shared state with its number at 0, and shows messages in an ownerless box
 * that blocks until answered.
 */
#include "Client/brenlow/model/text/ExportDataBase.h"

#include "platform/ui.h"

CExportDataBase::CExportDataBase() : m_nValue(0) {}
CExportDataBase::CExportDataBase(const CExportDataBase& other) = default;
CExportDataBase& CExportDataBase::operator=(const CExportDataBase& other) = default;
CExportDataBase::~CExportDataBase() = default;

int CExportDataBase::ShowMessageTip(const WCHAR* text) { return MessageBoxW(nullptr, text, u"", MB_OK); }
