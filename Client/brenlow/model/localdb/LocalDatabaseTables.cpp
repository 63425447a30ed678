/*
 * Builds and runs the SQL for the tables of the local databases: captured images, server images,
 * key/value texts, the text-message history and the address cache. Table names are spliced into
 * the SQL because they can't be parameters, while values from callers are bound through
 * SqlStatement. Image and history inserts report a newly added row to a row limiter, so the tables
 * stay bounded. Times are stored as fixed-width text, which is cut at fixed positions again on
 * reading. Nothing here takes a lock; the manager must hold the one that guards the table during a
 * call.
 */
#include "Client/brenlow/model/localdb/LocalDatabaseTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "Client/brenlow/model/text/DisplayFormat.h"
#include "platform/string.h"

namespace {

// The number of characters pos..pos+len-1 of a time text.
int Digits(const CString& text, int pos, int len) {
    // A text that ends early yields 0 for the missing parts: "2024-05-01" has length 10, so the
    // hour at position 11 becomes 0.
    if (text.GetLength() < pos) return 0;
    return Wtoi(text.Mid(pos, len));
}

// The size counts characters, not bytes, and must be at least 1, since size - 1 would wrap at 0.
// The end mark takes one place, so a buffer of 260 keeps at most 259 characters.
void CopyCut(WCHAR* dest, size_t size, const CString& text) {
    size_t n = std::min(static_cast<size_t>(text.GetLength()), size - 1);
    std::memcpy(dest, text.GetString(), n * sizeof(WCHAR));
    dest[n] = 0;
}

// Stops at the size as well as at the zero, so a record buffer filled to its last character is not
// read past its end.
CString FromBuffer(const WCHAR* buf, size_t size) {
    size_t n = 0;
    while (n < size && buf[n]) ++n;
    return CString(buf, static_cast<int>(n));
}

// Whether a row holds the path: its insert replaces that row, adding none.
bool HasPath(sqlite3* db, const CString& table, const CString& path) {
    SqlStatement q(db, u"SELECT 1 FROM " + table + u" WHERE Path=?");
    q.Bind(1, path);
    return q.Step() == SQLITE_ROW;
}

}  // namespace

CString CaptureTimeText(const _tagGPSTime& time) { return FormatGpsTime(time); }

// Expects the layout "2024-05-01 08:30:00": year at 0, month at 5, day at 8, hour at 11, minute at
// 14, second at 17. The separators are skipped without being checked.
_tagGPSTime ParseGpsTimeText(const CString& text) {
    _tagGPSTime t{};
    t.Set(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2), Digits(text, 11, 2), Digits(text, 14, 2),
          Digits(text, 17, 2));
    return t;
}

// Same positions as ParseGpsTimeText. Day of week and milliseconds are not in the text and stay 0.
SYSTEMTIME ParseSystemTimeText(const CString& text) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(Digits(text, 0, 4));
    st.wMonth = static_cast<WORD>(Digits(text, 5, 2));
    st.wDay = static_cast<WORD>(Digits(text, 8, 2));
    st.wHour = static_cast<WORD>(Digits(text, 11, 2));
    st.wMinute = static_cast<WORD>(Digits(text, 14, 2));
    st.wSecond = static_cast<WORD>(Digits(text, 17, 2));
    return st;
}

// ---- client images

CLocalDatabaseClientImage::CLocalDatabaseClientImage(int rowLimit)
    : CLocalDatabaseBase(u"TableClientImage"), m_limit(rowLimit) {}

// The UNIQUE ... REPLACE rule on Path lets InsertData use a plain INSERT: storing a known path
// drops the old row and adds one with a new ID.
int CLocalDatabaseClientImage::CreateTable() {
    return CreateFrom(
        u"CREATE TABLE %s ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, [MediaType] INT, "
        u"[Union_Type] INT, [AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE, [NOTE] TEXT);");
}

int CLocalDatabaseClientImage::InsertData(const _tagCaptureImage_S& image) {
    if (!m_db) return 1;
    CString path = FromBuffer(image.szPath, 260);
    // Must be asked before the insert; afterwards the path would be found every time and no row
    // would count as new.
    const bool known = HasPath(m_db, m_name, path);
    SqlStatement s(m_db, u"INSERT INTO " + m_name +
                             u" (VehiID, Channel, MediaType, Union_Type, AlarmInfo, Time, Path, NOTE) "
                             u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, image.nVehiID);
    s.Bind(2, image.nChannel);
    s.Bind(3, image.nMediaType);
    s.Bind(4, image.nUnionType);
    s.Bind(5, image.nAlarmInfo);
    s.Bind(6, CaptureTimeText(image.Time));
    s.Bind(7, path);
    s.Bind(8, FromBuffer(image.szNote, 1024));
    int rc = s.Run();
    // A replaced path leaves the row count unchanged, so only a new path is reported to the
    // limiter.
    if (rc == SQLITE_OK && !known) m_limit.Added(*this);
    return rc;
}

int CLocalDatabaseClientImage::UpdateData(const WCHAR* path, const WCHAR* note) {
    if (!m_db) return 1;
    SqlStatement s(m_db, u"UPDATE " + m_name + u" SET NOTE=? WHERE Path=?");
    s.BindText(1, note);
    s.BindText(2, path);
    return s.Run();
}

int CLocalDatabaseClientImage::DeleteData(const WCHAR* path) {
    if (!m_db) return 1;
    SqlStatement s(m_db, u"DELETE FROM " + m_name + u" WHERE Path=?");
    s.BindText(1, path);
    return s.Run();
}

// Builds the WHERE clause from the filters that are set, then binds values in the same order as
// the question marks, so both halves must change together. A vehicle list takes precedence over a
// single vehicle. A unionMode other than 0 or 1 adds no condition. Without a database the result
// is empty.
std::vector<_tagCaptureImage_S> CLocalDatabaseClientImage::Search(const Query& query) {
    std::vector<_tagCaptureImage_S> out;
    if (!m_db) return out;
    CString sql = u"SELECT VehiID, Channel, MediaType, Union_Type, AlarmInfo, Time, Path, NOTE FROM " + m_name +
                  u" WHERE MediaType = 0";
    if (query.byVehicleList) {
        sql += u" AND VehiID IN (";
        // One mark per id: three ids give "?,?,?". An empty list gives "IN ()", which SQLite
        // accepts and which matches no row.
        for (size_t i = 0; i < query.vehicleIds.size(); ++i) sql += i ? u",?" : u"?";
        sql += u")";
    } else if (query.byVehicle) {
        sql += u" AND VehiID = ?";
    }
    if (query.byChannel) sql += u" AND Channel = ?";
    if (query.unionMode == 1)
        sql += u" AND Union_Type = ?";
    else if (query.unionMode == 0)
        sql += u" AND (Union_Type = -1 OR Union_Type = 0)";
    // Both ends are included. The comparison is by text, which follows time order only because the
    // fields are zero-padded and run from year to second; the bounds need the same layout.
    sql += u" AND Time >= ? AND Time <= ?";

    SqlStatement q(m_db, sql);
    int n = 1;
    if (query.byVehicleList) {
        for (int id : query.vehicleIds) q.Bind(n++, id);
    } else if (query.byVehicle) {
        q.Bind(n++, query.vehicleId);
    }
    if (query.byChannel) q.Bind(n++, query.channel);
    if (query.unionMode == 1) q.Bind(n++, query.unionType);
    q.Bind(n++, query.timeFrom);
    q.Bind(n++, query.timeTo);
    while (q.Step() == SQLITE_ROW) {
        _tagCaptureImage_S r;
        // Leaves zeros rather than stack remains behind the texts copied in below.
        std::memset(&r, 0, sizeof r);
        r.nVehiID = q.ColumnInt(0);
        r.nChannel = q.ColumnInt(1);
        r.nMediaType = q.ColumnInt(2);
        r.nUnionType = q.ColumnInt(3);
        r.nAlarmInfo = q.ColumnInt(4);
        r.Time = ParseGpsTimeText(q.ColumnText(5));
        CopyCut(r.szPath, 260, q.ColumnText(6));
        CopyCut(r.szNote, 1024, q.ColumnText(7));
        out.push_back(r);
    }
    return out;
}

// ---- server images

CLocalDatabaseServerImage::CLocalDatabaseServerImage(int rowLimit)
    : CLocalDatabaseBase(u"TableServerImage"), m_limit(rowLimit) {}

int CLocalDatabaseServerImage::CreateTable() {
    return CreateFrom(
        u"CREATE TABLE %s ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [VehiID] INT, [Channel] INT, [FileType] INT, "
        u"[AlarmInfo] INT, [Time] DATETIME, [Path] TEXT UNIQUE ON CONFLICT REPLACE );");
}

int CLocalDatabaseServerImage::InsertData(int vehicleId, const _tagGPSFile& file, const WCHAR* path) {
    if (!m_db) return 1;
    CString time;
    // The date ends in a space so the time of day can follow directly: 2024, 5, 1 gives
    // "2024-05-01 ".
    time.Format(u"%04d-%02d-%02d ", static_cast<int>(file.nYear), static_cast<int>(file.nMonth),
                static_cast<int>(file.nDay));
    time += FormatSecond(static_cast<int>(file.nBegTime));
    const bool known = HasPath(m_db, m_name, CString(path));
    SqlStatement s(m_db, u"INSERT INTO " + m_name +
                             u" (VehiID, Channel, FileType, AlarmInfo, Time, Path) VALUES (?, ?, ?, ?, ?, ?)");
    s.Bind(1, vehicleId);
    s.Bind(2, static_cast<int32_t>(file.nChn));
    s.Bind(3, static_cast<int32_t>(file.nFileType));
    s.Bind(4, static_cast<int32_t>(file.nAlarmInfo));
    s.Bind(5, time);
    s.BindText(6, path);
    int rc = s.Run();
    if (rc == SQLITE_OK && !known) m_limit.Added(*this);
    return rc;
}

// ---- settings and common texts

int CLocalDatabaseKeyValue::CreateTable() {
    // REPLACE on the primary key is what makes the plain INSERT in Set overwrite an existing key.
    return CreateFrom(
        u"CREATE TABLE %s ([Key] CHAR(64) NOT NULL ON CONFLICT REPLACE, [Value] TEXT, CONSTRAINT [] PRIMARY KEY "
        u"([Key]) ON CONFLICT REPLACE);");
}

// Returns 0 only for exactly one row, 1 without a database or row, and otherwise the code of the
// failed step. The caller's value is written only on 0, so a default put there beforehand
// survives.
int CLocalDatabaseKeyValue::Get(const CString& key, CString& value) {
    if (!m_db) return 1;
    SqlStatement q(m_db, u"SELECT [Value] FROM " + m_name + u" WHERE [Key]=?");
    q.Bind(1, key);
    int rc = q.Step();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? 1 : rc;
    // Taken before the second step, because SQLite's column text is valid only until the statement
    // moves on.
    CString v = q.ColumnText(0);
    if (q.Step() != SQLITE_DONE) return 1;  // not exactly one row
    value = v;
    return 0;
}

int CLocalDatabaseKeyValue::Set(const CString& key, const WCHAR* value) {
    if (!m_db) return 1;
    // Null removes the key, so a later Get returns 1 for it.
    if (!value) {
        SqlStatement s(m_db, u"DELETE FROM " + m_name + u" WHERE [Key]=?");
        s.Bind(1, key);
        return s.Run();
    }
    SqlStatement s(m_db, u"INSERT INTO " + m_name + u" ([Key], [Value]) VALUES (?, ?)");
    s.Bind(1, key);
    s.BindText(2, value);
    return s.Run();
}

// ---- text-message history

CLocalDatabaseJTSendTextResult::CLocalDatabaseJTSendTextResult(int rowLimit)
    : CLocalDatabaseBase(u"TableJTSendTextHistory"), m_limit(rowLimit) {}

int CLocalDatabaseJTSendTextResult::CreateTable() {
    return CreateFrom(
        u"CREATE TABLE %s ([ID] INTEGER PRIMARY KEY ON CONFLICT REPLACE AUTOINCREMENT, [Lable] INT, [Text] TEXT, "
        u"[DevIDNO] TEXT, [Success] TEXT, [Fail] TEXT, [Time] DATETIME);");
}

int CLocalDatabaseJTSendTextResult::InsertData(const _tagQueryJTSendTextTask_S& task) {
    if (!m_db) return 1;
    SqlStatement s(m_db, u"INSERT INTO " + m_name +
                             u" (Lable, Text, DevIDNO, Success, Fail, Time) VALUES (?, ?, ?, ?, ?, ?)");
    s.Bind(1, task.nLable);
    s.Bind(2, task.strText);
    s.Bind(3, task.strDevIDNO);
    s.Bind(4, task.strSuccess);
    s.Bind(5, task.strFail);
    s.Bind(6, FormatSystemTime(task.Time));
    int rc = s.Run();
    // Every insert adds a row here, as no column but the generated ID is unique, so there is no
    // check for a known row.
    if (rc == SQLITE_OK) m_limit.Added(*this);
    return rc;
}

// Appends up to 100 records in ascending ID, which is the order of insertion. The list isn't
// cleared first; that is up to the caller.
void CLocalDatabaseJTSendTextResult::GetAllData(std::vector<_tagQueryJTSendTextTask_S>& out) {
    if (!m_db) return;
    SqlStatement q(m_db, u"SELECT Lable, Text, DevIDNO, Success, Fail, Time FROM " + m_name +
                             u" ORDER BY ID LIMIT 100");
    while (q.Step() == SQLITE_ROW) {
        _tagQueryJTSendTextTask_S t;
        t.nLable = q.ColumnInt(0);
        t.strText = q.ColumnText(1);
        t.strDevIDNO = q.ColumnText(2);
        t.strSuccess = q.ColumnText(3);
        t.strFail = q.ColumnText(4);
        t.Time = ParseSystemTimeText(q.ColumnText(5));
        out.push_back(std::move(t));
    }
}

// ---- address cache

namespace {
// Map type 2 with language 1 gives "TableAddressMap_2_1", so addresses of different maps or
// languages never mix.
CString AddressTableName(int mapType, int language) {
    CString name;
    name.Format(u"TableAddressMap_%d_%d", mapType, language);
    return name;
}
}  // namespace

CLocalDatabaseMapAddress::CLocalDatabaseMapAddress(int mapType, int language)
    : CLocalDatabaseBase(AddressTableName(mapType, language)), m_mapType(mapType) {}

int CLocalDatabaseMapAddress::CreateTable() {
    int rc = CreateFrom(
        u"CREATE TABLE %s ([JingDu] INT, [WeiDu] INT, [Address] TEXT, [City] TEXT, [Flag] INT, UNIQUE([JingDu], "
        u"[WeiDu]) ON CONFLICT IGNORE);");
    if (rc != 0) return rc;
    CString index;
    index.Format(u"CREATE UNIQUE INDEX [JWD_%s] ON [%s] ([JingDu], [WeiDu]);", m_name.GetString(),
                 m_name.GetString());
    return ExecSql(index, 0);
}

// OR REPLACE overrides the table's own ON CONFLICT IGNORE, so a newer address for the same cell
// wins. Coordinates pass through RoundCell exactly as in Find; if the two differed, stored cells
// would no longer be found.
int CLocalDatabaseMapAddress::InsertData(int lng, int lat, const WCHAR* address, const WCHAR* city) {
    if (!m_db) return 1;
    SqlStatement s(m_db, u"INSERT OR REPLACE INTO " + m_name +
                             u" (JingDu, WeiDu, Address, City, Flag) VALUES (?, ?, ?, ?, ?)");
    s.Bind(1, RoundCell(lng));
    s.Bind(2, RoundCell(lat));
    s.BindText(3, address ? address : u"");
    s.BindText(4, city ? city : u"");
    s.Bind(5, kAddressFlag);
    return s.Run();
}

// Writes all items or none: multi-row inserts run in one transaction, and a null item or failed
// statement ends the loop and rolls everything back.
int CLocalDatabaseMapAddress::BatchInsert(_tagGPSAddressInfoEx_S* const* items, int count) {
    if (!m_db || !items || count <= 0) return 1;
    // Each row binds five values, so SQLite's parameter limit also caps the rows; -1 reads that
    // limit without changing it. If it were 999 and the cap lay above 199, 450 items would go in
    // as 199, 199 and 52.
    int perStatement = std::min(kAddressBatchRows, sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / 5);
    if (perStatement < 1) return 1;
    // IMMEDIATE takes the write lock now, so a busy database fails here, before any row is written
    // and with nothing to roll back.
    int rc = ExecSql(u"BEGIN IMMEDIATE;", 0);
    if (rc != 0) return rc;
    for (int first = 0; first < count && rc == 0; first += perStatement) {
        int rows = std::min(perStatement, count - first);
        CString sql = u"INSERT OR REPLACE INTO " + m_name + u" (JingDu, WeiDu, Address, City, Flag) VALUES ";
        for (int i = 0; i < rows; ++i) sql += i ? u",(?,?,?,?,?)" : u"(?,?,?,?,?)";
        SqlStatement s(m_db, sql);
        int n = 1;
        for (int i = 0; i < rows; ++i) {
            const _tagGPSAddressInfoEx_S* item = items[first + i];
            if (!item) {
                rc = SQLITE_MISUSE;
                break;
            }
            s.Bind(n++, RoundCell(item->nJingDu));
            s.Bind(n++, RoundCell(item->nWeiDu));
            s.Bind(n++, item->strAddress);
            s.Bind(n++, item->strCity);
            s.Bind(n++, kAddressFlag);
        }
        if (rc == 0) rc = s.Run();
    }
    if (rc == 0) rc = ExecSql(u"COMMIT;", 0);
    // Also reached when COMMIT itself fails, so the connection isn't left inside a transaction.
    if (rc != 0) ExecSql(u"ROLLBACK;", 0);
    return rc;
}

int CLocalDatabaseMapAddress::Find(int lng, int lat, CString& address, CString& city) {
    if (!m_db) return 1;
    // Prepared once; its callers hold the address lock alone.
    if (!m_find || !m_find->Ok()) m_find.reset(new SqlStatement(m_db, FindSql()));
    return Find(*m_find, lng, lat, address, city);
}

// Works only on the statement passed in, so it can serve a statement prepared on another
// connection. Returns 0 for a single row whose flag is at least kAddressFlag; in other cases it
// returns 1 and leaves both texts untouched.
int CLocalDatabaseMapAddress::Find(SqlStatement& q, int lng, int lat, CString& address, CString& city) {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    q.Reset();
    q.Bind(1, RoundCell(lng));
    q.Bind(2, RoundCell(lat));
    if (q.Step() != SQLITE_ROW) {
        q.Reset();
        return 1;
    }
    // Both texts are copied before the next step, which would invalidate them.
    CString a = q.ColumnText(0);
    CString c = q.ColumnText(1);
    int flag = q.ColumnInt(2);
    const int next = q.Step();
    q.Reset();  // ends the read at once
    if (next != SQLITE_DONE || flag < kAddressFlag) return 1;
    address = a;
    city = c;
    return 0;
}
