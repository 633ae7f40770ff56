#pragma once
// A thin owning layer over SQLite: one connection and its prepared statements. Values are
// always bound by position (from 1), never spliced into the SQL.
#include <sqlite3.h>

#include <string>
#include <string_view>

namespace qorsa::platform {

class SqliteDb {
public:
    // Opens (creating when missing) the database at `path` read-write; ":memory:" gives a
    // private one. Another process may be writing at the same moment, so busy waits are bounded
    // rather than failing at once. The handle is kept even when opening failed, for Error().
    explicit SqliteDb(const std::string& path);
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    bool Ok() const { return m_ok; }
    sqlite3* Handle() const { return m_db; }
    // SQLite's message for the last failure.
    std::string Error() const;
    // Runs one or more statements that bind nothing.
    bool Exec(const char* sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const;

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

class SqliteStatement {
public:
    SqliteStatement(const SqliteDb& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False when the SQL did not prepare; such a statement binds nothing and steps to an error.
    bool Ok() const { return m_stmt != nullptr; }

    // An empty text stays a text, never SQL NULL.
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, sqlite3_int64 value);
    SqliteStatement& BindBlob(int index, std::string_view bytes);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Steps a statement that returns no rows; true when it completed.
    bool Run() { return Step() == SQLITE_DONE; }
    // Makes a statement kept for reuse ready to step again; the bound values stay until bound
    // anew.
    SqliteStatement& Reset();

    int ColumnType(int column) const;
    // The column's bytes (text or blob); empty for NULL.
    std::string Column(int column) const;
    sqlite3_int64 ColumnInt(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace qorsa::platform
