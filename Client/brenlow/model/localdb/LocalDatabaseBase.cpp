/*
 * Wraps SQLite for the table classes: prepared statements with bound values on one side, constant
 * statements run by table name on the other. SqlStatement remembers the first error of its prepare
 * or binds, and Step hands that back instead of running. The table base builds its texts from its
 * own name and uses the handle set by SetHandle, without ever closing it. CRowLimit sits on top
 * and uses GetCount and ExecSql to trim a table after inserts.
 */
#include "Client/brenlow/model/localdb/LocalDatabaseBase.h"

#include <sqlite3.h>

#include "platform/string.h"

CString CellToString(const char* cell) {
    if (!cell || !*cell) return CString();
    return CString(Utf8ToUtf16(cell));
}

namespace {
std::string ToUtf8(const CString& s) { return Utf16ToUtf8(s.View()); }
}  // namespace

SqlStatement::SqlStatement(sqlite3* db, const CString& sql) : SqlStatement(db, ToUtf8(sql)) {}

// Only the first statement of the text is compiled, since the tail pointer is not asked for.
SqlStatement::SqlStatement(sqlite3* db, const std::string& utf8Sql) {
    if (!db) {
        m_rc = SQLITE_MISUSE;
        return;
    }
    m_rc = sqlite3_prepare_v2(db, utf8Sql.c_str(), static_cast<int>(utf8Sql.size()), &m_stmt, nullptr);
    if (m_rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    } else if (!m_stmt) {
        // SQLite reports success with no statement here. Without this code Step would return
        // SQLITE_OK, which is neither a row, nor the end, nor an error.
        m_rc = SQLITE_MISUSE;  // an empty text
    }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(m_stmt); }

// Keeps the first error only. Step then refuses to run, because a parameter whose bind failed
// would otherwise go in as NULL.
void SqlStatement::Note(int rc) {
    if (rc != SQLITE_OK && m_rc == SQLITE_OK) m_rc = rc;
}

void SqlStatement::Bind(int index, int64_t value) {
    if (m_stmt) Note(sqlite3_bind_int64(m_stmt, index, value));
}

void SqlStatement::Bind(int index, const CString& text) {
    if (!m_stmt) return;
    std::string u8 = ToUtf8(text);
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because u8 ends with this
    // function. An empty text is bound as an empty string, not as NULL.
    Note(sqlite3_bind_text(m_stmt, index, u8.data(), static_cast<int>(u8.size()), SQLITE_TRANSIENT));
}

void SqlStatement::BindText(int index, const WCHAR* text) {
    if (!text) {
        BindNull(index);
        return;
    }
    Bind(index, CString(text));
}

void SqlStatement::BindNull(int index) {
    if (m_stmt) Note(sqlite3_bind_null(m_stmt, index));
}

int SqlStatement::Step() {
    if (!m_stmt) return m_rc;
    if (m_rc != SQLITE_OK) return m_rc;  // a bind failed
    return sqlite3_step(m_stmt);
}

// Rows are stepped over and dropped, so this suits statements whose result rows do not matter.
int SqlStatement::Run() {
    int rc;
    while ((rc = Step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Makes the statement ready for new values. Old bindings are cleared to NULL so that none slips
// into the next run, and a bind error is forgotten; the error of a failed prepare stays, as there
// is no statement to reuse.
void SqlStatement::Reset() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_rc = SQLITE_OK;
}

int SqlStatement::ColumnInt(int column) const { return m_stmt ? sqlite3_column_int(m_stmt, column) : 0; }

CString SqlStatement::ColumnText(int column) const {
    if (!m_stmt) return CString();
    return CellToString(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)));
}

// The 1 for a missing handle or text has the same value as SQLITE_ERROR, so callers can only tell
// success from failure by it.
int CLocalDatabaseBase::ExecSql(const WCHAR* sql, int /*utf8*/) {
    if (!m_db || !sql || !*sql) return 1;
    std::string u8 = Utf16ToUtf8(std::u16string_view(sql));
    if (u8.empty()) return 1;
    return sqlite3_exec(m_db, u8.c_str(), nullptr, nullptr, nullptr);
}

int CLocalDatabaseBase::DeleteWhere(const WCHAR* condition) {
    if (!m_db) return 1;
    CString sql;
    if (condition && *condition)
        sql.Format(u"DELETE FROM %s WHERE %s", m_name.GetString(), condition);
    else
        sql.Format(u"DELETE FROM %s;", m_name.GetString());
    return ExecSql(sql, 0);
}

int CLocalDatabaseBase::TableExists() {
    if (!m_db) return 0;
    // An empty name counts as existing, which keeps AttachTable from trying to create a table
    // without a name.
    if (m_name.IsEmpty()) return 1;
    SqlStatement q(m_db, std::string("SELECT COUNT(*) FROM SQLITE_MASTER WHERE TYPE='table' AND NAME=?"));
    q.Bind(1, m_name);
    if (q.Step() != SQLITE_ROW) return 0;
    return q.ColumnInt(0) > 0 ? 1 : 0;
}

int CLocalDatabaseBase::GetCount(int& count) {
    if (!m_db) return 1;
    CString sql;
    sql.Format(u"SELECT COUNT(*) FROM %s ", m_name.GetString());
    char** rows = nullptr;
    int n = 0;
    int columns = 0;
    int rc = QueryRows(sql, rows, n, columns);
    if (rc != 0) return rc;
    int result = 1;
    // The first row of the result holds the column names, so with one column the count is in
    // rows[1].
    if (n == 1 && columns >= 1 && rows[columns]) {
        count = atoi(rows[columns]);
        result = 0;
    }
    sqlite3_free_table(rows);
    return result;
}

// The outputs are cleared first, so on any failure the caller holds a null table and has nothing
// to free. An empty result is reported as 1, not as success.
int CLocalDatabaseBase::QueryRows(const WCHAR* sql, char**& rows, int& rowCount, int& columnCount) {
    rows = nullptr;
    rowCount = 0;
    columnCount = 0;
    if (!m_db || !sql || !*sql) return 1;
    std::string u8 = Utf16ToUtf8(std::u16string_view(sql));
    char** result = nullptr;
    int r = 0;
    int c = 0;
    int rc = sqlite3_get_table(m_db, u8.c_str(), &result, &r, &c, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_free_table(result);
        return rc;
    }
    if (r <= 0) {
        sqlite3_free_table(result);
        return 1;
    }
    rows = result;
    rowCount = r;
    columnCount = c;
    return 0;
}

int CLocalDatabaseBase::CreateFrom(const WCHAR* pattern) {
    CString sql;
    sql.Format(pattern, m_name.GetString());
    return ExecSql(sql, 0);
}

bool CRowLimit::Load(CLocalDatabaseBase& table) {
    int n = 0;
    if (table.GetCount(n) != 0) return false;
    m_count = n;
    return true;
}

// A negative count means unknown. With a limit of 100 and a count that reaches 101, the delete
// takes the one lowest ID; if a reload finds 105 rows, it takes five at once.
void CRowLimit::Added(CLocalDatabaseBase& table) {
    if (m_count < 0) {
        if (!Load(table)) return;  // the count includes the new row
    } else {
        ++m_count;
    }
    if (m_count <= m_limit) return;
    CString sql;
    sql.Format(u"DELETE FROM %s WHERE ID IN (SELECT ID FROM %s ORDER BY ID LIMIT %lld)", table.GetName().GetString(),
               table.GetName().GetString(), static_cast<long long>(m_count - m_limit));
    if (table.ExecSql(sql, 0) == 0)
        m_count = m_limit;
    else
        m_count = -1;  // count again next time
}
