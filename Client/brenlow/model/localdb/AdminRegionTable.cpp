/*
 * Looks up provinces, cities and districts in one database and keeps the user's selection in
 * another. The region queries go through m_app and three small helpers that bind at most one id
 * and collect rows; the selection uses m_db and the table created here. The language is settled at
 * construction and picks the name column of the queries.
 */
#include "Client/brenlow/model/localdb/AdminRegionTable.h"

#include <sqlite3.h>

namespace {
// Marks a statement without a parameter. Zero would not do, because it could be a real id to bind.
constexpr int kNoBind = -0x7fffffff;
}  // namespace

CLocalDatabaseAdminRegion::CLocalDatabaseAdminRegion(sqlite3* app, const CString& languageFolder)
    : CLocalDatabaseBase(u"AdminRegion_Sel"), m_app(app), m_language(LanguageOf(languageFolder)) {}

// The result is a column suffix: "Chinese" selects Name1, "chinese traditional" Name3, and any
// other folder, an empty one included, Name2.
int CLocalDatabaseAdminRegion::LanguageOf(const CString& folder) {
    if (folder.CompareNoCase(u"chinese") == 0) return 1;
    if (folder.CompareNoCase(u"chinese traditional") == 0) return 3;
    return 2;
}

int CLocalDatabaseAdminRegion::CreateTable() {
    // The REPLACE rule on ID lets SetSel use a plain INSERT: a second row with the same ID takes
    // the place of the first.
    return CreateFrom(u"CREATE TABLE %s ([ID] INT NOT NULL ON CONFLICT REPLACE UNIQUE ON CONFLICT REPLACE, [SelID] TEXT );");
}

void CLocalDatabaseAdminRegion::Names(const CString& sql, int bind, std::map<int, CString>& out) {
    out.clear();
    SqlStatement q(m_app, sql);
    if (bind != kNoBind) q.Bind(1, bind);
    while (q.Step() == SQLITE_ROW) out[q.ColumnInt(0)] = q.ColumnText(1);
}

// Each id is both key and value. The map is emptied first, so no rows means an empty map, not old
// content.
void CLocalDatabaseAdminRegion::Ids(const CString& sql, int bind, std::map<int, int>& out) {
    out.clear();
    SqlStatement q(m_app, sql);
    if (bind != kNoBind) q.Bind(1, bind);
    while (q.Step() == SQLITE_ROW) {
        int id = q.ColumnInt(0);
        out[id] = id;
    }
}

// Without a matching row the caller's text stays as it was, so set it beforehand.
void CLocalDatabaseAdminRegion::Text(const CString& sql, int bind, CString& text) {
    SqlStatement q(m_app, sql);
    q.Bind(1, bind);
    if (q.Step() == SQLITE_ROW) text = q.ColumnText(0);
}

void CLocalDatabaseAdminRegion::ProvinceNames(std::map<int, CString>& out) {
    CString sql;
    // A column name cannot be bound as a parameter, so it is formatted in; the number is one of 1,
    // 2 or 3.
    sql.Format(u"SELECT ID, Name%d FROM AdminRegion_Province", m_language);
    Names(sql, kNoBind, out);
}

void CLocalDatabaseAdminRegion::CityNames(int provinceId, std::map<int, CString>& out) {
    CString sql;
    sql.Format(u"SELECT ID, Name%d FROM AdminRegion_City WHERE ProvinceID=?", m_language);
    Names(sql, provinceId, out);
}

void CLocalDatabaseAdminRegion::ProvinceIds(std::map<int, int>& out) {
    Ids(u"SELECT ID FROM AdminRegion_Province", kNoBind, out);
}

void CLocalDatabaseAdminRegion::CityIds(int provinceId, std::map<int, int>& out) {
    // Id 0 stands for all provinces and drops the filter.
    if (provinceId == 0)
        Ids(u"SELECT ID FROM AdminRegion_City", kNoBind, out);
    else
        Ids(u"SELECT ID FROM AdminRegion_City WHERE ProvinceID=?", provinceId, out);
}

void CLocalDatabaseAdminRegion::DistrictIdsOfCity(int cityId, std::map<int, int>& out) {
    // ?1 is bound once and used twice: city 5 gives the row with ID 5 and the rows whose CityID is
    // 5.
    Ids(u"SELECT ID FROM AdminRegion_District WHERE ID=?1 OR CityID=?1", cityId, out);
}

// Also finds districts attached directly to the province. For province 10 with cities 11 and 12,
// rows with CityID 10, 11 or 12 match.
void CLocalDatabaseAdminRegion::DistrictIdsOfProvince(int provinceId, std::map<int, int>& out) {
    if (provinceId == 0)
        Ids(u"SELECT ID FROM AdminRegion_District", kNoBind, out);
    else
        Ids(u"SELECT ID FROM AdminRegion_District WHERE CityID=?1 OR CityID IN "
            u"(SELECT ID FROM AdminRegion_City WHERE ProvinceID=?1)",
            provinceId, out);
}

void CLocalDatabaseAdminRegion::DistrictName(int districtId, CString& text) {
    CString sql;
    sql.Format(u"SELECT Name%d FROM AdminRegion_District WHERE ID=?", m_language);
    Text(sql, districtId, text);
}

void CLocalDatabaseAdminRegion::DistrictMapName(int districtId, CString& text) {
    CString sql;
    sql.Format(u"SELECT MapName%d FROM AdminRegion_District WHERE ID=?", m_language);
    Text(sql, districtId, text);
}

void CLocalDatabaseAdminRegion::JingDu(int id, CString& text) {
    Text(u"SELECT JingDu FROM AdminRegion_JWD WHERE ID=?", id, text);
}

void CLocalDatabaseAdminRegion::WeiDu(int id, CString& text) {
    Text(u"SELECT WeiDu FROM AdminRegion_JWD WHERE ID=?", id, text);
}

void CLocalDatabaseAdminRegion::GetSel(CString& text) {
    // No WHERE is needed, as SetSel writes just the row with ID 1.
    SqlStatement q(m_db, u"SELECT SelID FROM " + m_name);
    if (q.Step() == SQLITE_ROW) text = q.ColumnText(0);
}

void CLocalDatabaseAdminRegion::SetSel(const WCHAR* text) {
    SqlStatement s(m_db, u"INSERT INTO " + m_name + u" (ID, SelID) VALUES (1, ?)");
    s.BindText(1, text);
    s.Run();
}
