/*
 * Wraps SQLite's C calls so that destructors release the connection and its prepared statements. A
 * statement is prepared on an open connection, bound, stepped and then read column by column. It
 * borrows the connection, so it must be destroyed first: sqlite3_close refuses to close while
 * statements remain. Failed preparation leaves a null statement, which the later calls check, so a
 * chain of binds still ends in SQLITE_ERROR from Step.
 */
#include "core/platform/sqlite_db.h"

#include <utility>

namespace qorsa::platform {

SqliteDb::SqliteDb(const std::string& path) {
    m_ok = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr) == SQLITE_OK;
    if (m_ok) {
        sqlite3_busy_timeout(m_db, 2000);
    }
}

SqliteDb::~SqliteDb() {
    sqlite3_close(m_db);
}

// The source is left with a null handle, which its destructor can pass to sqlite3_close as a
// no-op.
SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_ok(std::exchange(other.m_ok, false)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    // Without this test, self-assignment would close the handle and then keep the dangling
    // pointer.
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_ok = std::exchange(other.m_ok, false);
    }
    return *this;
}

std::string SqliteDb::Error() const {
    return m_db ? sqlite3_errmsg(m_db) : "out of memory";
}

bool SqliteDb::Exec(const char* sql) {
    // Stops at the first statement that fails; earlier ones stay applied unless the SQL opened a
    // transaction.
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int SqliteDb::Changes() const {
    return sqlite3_changes(m_db);
}

SqliteStatement::SqliteStatement(const SqliteDb& db, const char* sql) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    if (m_stmt) {
        // A null pointer would bind SQL NULL.
        sqlite3_bind_text(m_stmt, index, text.data() ? text.data() : "",
                          static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, sqlite3_int64 value) {
    if (m_stmt) {
        sqlite3_bind_int64(m_stmt, index, value);
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view bytes) {
    if (!m_stmt) {
        return *this;
    }
    // An empty view may hold a null pointer, which would bind SQL NULL; a zero-length zeroblob
    // stays a blob.
    if (bytes.empty()) {
        sqlite3_bind_zeroblob(m_stmt, index, 0);
    } else {
        sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

int SqliteStatement::Step() {
    return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR;
}

SqliteStatement& SqliteStatement::Reset() {
    if (m_stmt) {
        // The result only repeats the last step's error, so it is ignored.
        sqlite3_reset(m_stmt);
    }
    return *this;
}

int SqliteStatement::ColumnType(int column) const {
    return m_stmt ? sqlite3_column_type(m_stmt, column) : SQLITE_NULL;
}

std::string SqliteStatement::Column(int column) const {
    if (!m_stmt) {
        return {};
    }
    const void* data = sqlite3_column_blob(m_stmt, column);
    // Asked after the blob call, since fetching the value may convert it and change its size.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
}

sqlite3_int64 SqliteStatement::ColumnInt(int column) const {
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

} // namespace qorsa::platform
