// The table layer under the local databases: one object a table, holding
// its name and the borrowed handle of the file it lives in. Statements that
// carry values go through SqlStatement, which prepares them and binds every
// value; ExecSql, DeleteWhere and QueryRows take constant texts only (table
// names and numbers the library made itself). Statement and stored text are
// UTF-8. No lock here: the manager guards the table objects, and SQLite runs
// in its serialized mode, so one handle may be shared between threads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Client/brenlow/brenlow_api.h"
#include "platform/cstring.h"

struct sqlite3;
struct sqlite3_stmt;

// A text of a result cell: UTF-8 decoded, a null or empty cell is empty.
CString CellToString(const char* cell);

// One prepared statement; every value goes in as a parameter (1-based).
// A failed prepare leaves Result() with the SQLite code and makes the binds
// and Step no-ops that return it.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const CString& sql);
    SqlStatement(sqlite3* db, const std::string& utf8Sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    int Result() const { return m_rc; }
    void Bind(int index, int64_t value);
    void Bind(int index, const CString& text);
    void BindText(int index, const WCHAR* text);  // null binds NULL
    void BindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Runs to the end: 0 (SQLITE_OK) when it finished, else the error.
    int Run();
    void Reset();
    int ColumnInt(int column) const;
    CString ColumnText(int column) const;

private:
    void Note(int rc);
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = 0;
};

class CLocalDatabaseBase {
public:
    explicit CLocalDatabaseBase(const CString& name) : m_name(name) {}
    virtual ~CLocalDatabaseBase() = default;
    CLocalDatabaseBase(const CLocalDatabaseBase&) = delete;
    CLocalDatabaseBase& operator=(const CLocalDatabaseBase&) = delete;

    // Runs one constant statement. 1 without a handle or for an empty text,
    // else the SQLite code. The statement is UTF-8 whatever utf8 says: the
    // texts the tables build are ASCII, and values never enter them.
    int ExecSql(const WCHAR* sql, int utf8);
    // "DELETE FROM t WHERE condition", or every row for a null or empty
    // condition. The condition must be a constant of the library.
    int DeleteWhere(const WCHAR* condition);
    // 0 without a handle, 1 for an empty name, else whether sqlite_master
    // lists a table of that name.
    int TableExists();
    // 0 and the count, 1 when not exactly one row came back, else the code.
    int GetCount(int& count);
    // sqlite3_get_table on the table's handle: the code on error, 1 (table
    // freed) for no row, 0 with the result the caller frees with
    // sqlite3_free_table. Cell (r, c) is rows[(r + 1) * columns + c].
    int QueryRows(const WCHAR* sql, char**& rows, int& rowCount, int& columnCount);
    virtual int CreateTable() = 0;

    const CString& GetName() const { return m_name; }
    sqlite3* GetHandle() const { return m_db; }
    void SetHandle(sqlite3* db) { m_db = db; }

protected:
    // The creation statement made from a pattern with "%s" for the name.
    int CreateFrom(const WCHAR* pattern);
    CString m_name;
    sqlite3* m_db = nullptr;
};

// Keeps a table at its newest rows by ID rank. The count is taken once when
// the table is attached and kept up to date by the inserts, so no insert
// scans the table; a trim deletes the lowest IDs past the limit in one
// statement (IDs may have gaps, so MAX(ID) - N would keep too few).
class CRowLimit {
public:
    explicit CRowLimit(int limit) : m_limit(limit) {}
    int Limit() const { return m_limit; }
    // Counts the rows (once); false when the count failed.
    bool Load(CLocalDatabaseBase& table);
    // After a successful insert that added a row.
    void Added(CLocalDatabaseBase& table);

private:
    int m_limit;
    int64_t m_count = -1;
};
