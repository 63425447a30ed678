// The administrative regions: the four read-only tables of "app.db" and the
// picked cities, kept in AdminRegion_Sel of the per-user database. Ids are
// bound; the language column number is one of 1, 2, 3.
#pragma once
#include <map>

#include "Client/brenlow/model/localdb/LocalDatabaseBase.h"

class CLocalDatabaseAdminRegion : public CLocalDatabaseBase {
public:
    // The language folder name picks the column: "chinese" 1, "chinese
    // traditional" 3, any other 2 (without case).
    CLocalDatabaseAdminRegion(sqlite3* app, const CString& languageFolder);
    int CreateTable() override;
    int Language() const { return m_language; }
    static int LanguageOf(const CString& languageFolder);

    void ProvinceNames(std::map<int, CString>& out);
    void CityNames(int provinceId, std::map<int, CString>& out);
    void ProvinceIds(std::map<int, int>& out);
    void CityIds(int provinceId, std::map<int, int>& out);  // 0: every city
    void DistrictIdsOfCity(int cityId, std::map<int, int>& out);
    void DistrictIdsOfProvince(int provinceId, std::map<int, int>& out);  // 0: every district
    // Leave text unchanged when no row is found.
    void DistrictName(int districtId, CString& text);
    void DistrictMapName(int districtId, CString& text);
    void JingDu(int id, CString& text);
    void WeiDu(int id, CString& text);
    void GetSel(CString& text);
    void SetSel(const WCHAR* text);

private:
    void Names(const CString& sql, int bind, std::map<int, CString>& out);
    void Ids(const CString& sql, int bind, std::map<int, int>& out);
    void Text(const CString& sql, int bind, CString& text);
    sqlite3* m_app;
    int m_language;
};
