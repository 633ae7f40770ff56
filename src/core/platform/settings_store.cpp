/*
 * Maps typed values under backslash paths onto two SQLite tables, one row per key and one per
 * value. Callers get a Settings object from OpenSettingsFile, which checks and prepares the
 * database before handing over its connection. Each path is split and folded before it reaches
 * SQL, so reads and writes meet on the same folded text while the spelling first written is kept
 * beside it. Setting a value and deleting a tree each run in their own transaction, which Finish
 * commits or rolls back.
 */
#include "core/platform/settings_store.h"

#include "core/common/text_fields.h"

#include "core/platform/sqlite_db.h"

#include <system_error>

namespace qorsa::platform {
namespace fs = std::filesystem;

namespace {

// Lookups go through folded columns so that comparisons stay byte-exact in SQL (no collation,
// which would not cope with single-byte texts that are not UTF-8).
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  folded TEXT PRIMARY KEY NOT NULL, -- full path, ASCII letters lower-cased
  path TEXT NOT NULL,               -- full path as first written
  parent TEXT NOT NULL,             -- folded path of the parent, '' at the top
  name TEXT NOT NULL                -- last part as first written
);
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);
CREATE TABLE IF NOT EXISTS vals(
  key TEXT NOT NULL,                -- folded path of the key
  folded TEXT NOT NULL,             -- value name, ASCII letters lower-cased
  name TEXT NOT NULL,               -- value name as first written
  type TEXT NOT NULL CHECK(type IN ('string', 'dword', 'binary')),
  data,
  PRIMARY KEY(key, folded)
);
)sql";

constexpr int kFormatVersion = 1;

std::string Fold(std::string_view text) {
    return common::ToLowerAscii(text);
}

// A key path as its non-empty parts in the spelling given. No parts means the root, whose folded
// path is the empty string.
struct KeyPath {
    std::vector<std::string> parts;
    // `count` must not exceed parts.size(). For QORSA\Login, Joined(0) is empty, Joined(1) is
    // QORSA and Joined(2) is the whole path; Write uses the shorter ones to name each parent.
    std::string Joined(std::size_t count) const {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                text += '\\';
            }
            text += parts[i];
        }
        return text;
    }
    std::string Folded() const { return Fold(Joined(parts.size())); }
};

KeyPath ParseKey(std::string_view key) {
    KeyPath path;
    std::size_t pos = 0;
    while (pos <= key.size()) {
        std::size_t end = key.find('\\', pos);
        if (end == std::string_view::npos) {
            end = key.size();
        }
        // Leading, doubled and trailing backslashes leave empty stretches that are dropped here:
        // for A\\B the scan takes 0 to 1, skips the empty stretch at 2 and takes 3 to 4, giving A
        // and B.
        if (end > pos) {
            path.parts.emplace_back(key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return path;
}

class SqliteSettings final : public Settings {
public:
    explicit SqliteSettings(SqliteDb db) : m_db(std::move(db)) {}

    std::optional<std::string> GetString(std::string_view key,
                                         std::string_view name) const override {
        return Read(key, name, "string", SQLITE_TEXT);
    }
    std::optional<std::uint32_t> GetDword(std::string_view key,
                                          std::string_view name) const override {
        SqliteStatement query(m_db, "SELECT data FROM vals WHERE key = ?1 AND folded = ?2 AND "
                                    "type = 'dword'");
        query.Bind(1, ParseKey(key).Folded()).Bind(2, Fold(name));
        // The storage type is checked before converting, because SQLite would turn a text into a
        // number instead of reporting a mismatch.
        if (query.Step() != SQLITE_ROW || query.ColumnType(0) != SQLITE_INTEGER) {
            return std::nullopt;
        }
        const sqlite3_int64 value = query.ColumnInt(0);
        // SQLite integers are signed 64-bit, so the column can hold more than a dword: 4294967295
        // is returned, while -1 and 4294967296 read as missing instead of being cut to 32 bits.
        if (value < 0 || value > 0xFFFFFFFFLL) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(value);
    }
    std::optional<std::string> GetBinary(std::string_view key,
                                         std::string_view name) const override {
        return Read(key, name, "binary", SQLITE_BLOB);
    }

    bool SetString(std::string_view key, std::string_view name, std::string_view value) override {
        return Write(key, name, "string", [&](SqliteStatement& s) { s.Bind(5, value); });
    }
    bool SetDword(std::string_view key, std::string_view name, std::uint32_t value) override {
        return Write(key, name, "dword", [&](SqliteStatement& s) { s.Bind(5, value); });
    }
    bool SetBinary(std::string_view key, std::string_view name, std::string_view bytes) override {
        return Write(key, name, "binary", [&](SqliteStatement& s) { s.BindBlob(5, bytes); });
    }

    std::vector<std::string> SubKeys(std::string_view key) const override {
        // Sorting uses the stored spelling, not the folded one, so "Zeta" comes before "alpha".
        return Names("SELECT name FROM keys WHERE parent = ?1 ORDER BY name", key);
    }
    std::vector<std::string> ValueNames(std::string_view key) const override {
        return Names("SELECT name FROM vals WHERE key = ?1 ORDER BY name", key);
    }

    bool DeleteValue(std::string_view key, std::string_view name) override {
        SqliteStatement del(m_db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
        del.Bind(1, ParseKey(key).Folded()).Bind(2, Fold(name));
        // Run is tested first because Changes keeps the count of an earlier statement when this
        // one fails.
        return del.Run() && m_db.Changes() > 0;
    }

    bool DeleteTree(std::string_view key) override {
        const std::string folded = ParseKey(key).Folded();
        // The root has no row in keys, but values can be stored directly under it; returning here
        // keeps those too.
        if (folded.empty()) {
            return false;
        }
        // Everything below "a\b" sorts between "a\b\" and "a\b]" ("]" follows "\").
        const std::string low = folded + "\\";
        // The range leaves siblings alone: "a\bc" sorts after "a\b]", and "a\b-x" sorts before
        // "a\b\".
        const std::string high = folded + "]";
        // Takes the write lock up front, so any wait for another process happens before the first
        // row is touched.
        if (!m_db.Exec("BEGIN IMMEDIATE")) {
            return false;
        }
        SqliteStatement vals(m_db, "DELETE FROM vals WHERE key = ?1 OR (key >= ?2 AND key < ?3)");
        vals.Bind(1, folded).Bind(2, low).Bind(3, high);
        bool ok = vals.Run();
        int removedKeys = 0;
        if (ok) {
            SqliteStatement keys(
                m_db, "DELETE FROM keys WHERE folded = ?1 OR (folded >= ?2 AND folded < ?3)");
            keys.Bind(1, folded).Bind(2, low).Bind(3, high);
            ok = keys.Run();
            // Must be read straight after the keys statement, since the next DELETE would replace
            // the count. Only key rows decide the result, not removed values.
            removedKeys = m_db.Changes();
        }
        return Finish(ok) && removedKeys > 0;
    }

private:
    std::optional<std::string> Read(std::string_view key, std::string_view name, const char* type,
                                    int columnType) const {
        SqliteStatement query(m_db,
                              "SELECT data FROM vals WHERE key = ?1 AND folded = ?2 AND type = ?3");
        query.Bind(1, ParseKey(key).Folded()).Bind(2, Fold(name)).Bind(3, type);
        // The data column has no declared type, so SQLite stores what was bound without converting
        // it. A row whose data does not match its type label reads as missing.
        if (query.Step() != SQLITE_ROW || query.ColumnType(0) != columnType) {
            return std::nullopt;
        }
        return query.Column(0);
    }

    // Creates the missing keys and stores the value in one transaction, so a failure leaves
    // neither. `bindData` fills parameter 5, the only one whose SQL type differs between the
    // setters. A root path skips the loop and stores the value under the empty key.
    template <typename BindData>
    bool Write(std::string_view key, std::string_view name, const char* type, BindData bindData) {
        const KeyPath path = ParseKey(key);
        if (!m_db.Exec("BEGIN IMMEDIATE")) {
            return false;
        }
        bool ok = true;
        // Each missing key on the way is created; an existing one keeps its stored case.
        for (std::size_t depth = 1; ok && depth <= path.parts.size(); ++depth) {
            // The new path is built on the parent's stored spelling: with "Qorsa" present, writing
            // "QORSA\Login" records "Qorsa\Login". Parents must therefore be inserted first. At
            // depth 1 no parent row is found and COALESCE supplies an empty prefix.
            SqliteStatement insert(m_db, "INSERT OR IGNORE INTO keys(folded, path, parent, name) "
                                         "SELECT ?1, COALESCE((SELECT path || '\\' FROM keys WHERE "
                                         "folded = ?2), '') || ?3, ?2, ?3");
            insert.Bind(1, Fold(path.Joined(depth)))
                .Bind(2, Fold(path.Joined(depth - 1)))
                .Bind(3, path.parts[depth - 1]);
            ok = insert.Run();
        }
        if (ok) {
            // On conflict the name column is left out of the update, which is what preserves its
            // first spelling; type and data change together so that they keep matching.
            SqliteStatement upsert(m_db,
                                   "INSERT INTO vals(key, folded, name, type, data) "
                                   "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key, folded) "
                                   "DO UPDATE SET type = excluded.type, data = excluded.data");
            upsert.Bind(1, path.Folded()).Bind(2, Fold(name)).Bind(3, name).Bind(4, type);
            bindData(upsert);
            ok = upsert.Run();
        }
        return Finish(ok);
    }

    // Ends the transaction on either path. A failed COMMIT is rolled back as well, because a
    // transaction left open would make the next BEGIN fail.
    bool Finish(bool ok) {
        if (ok && m_db.Exec("COMMIT")) {
            return true;
        }
        m_db.Exec("ROLLBACK");
        return false;
    }

    std::vector<std::string> Names(const char* sql, std::string_view key) const {
        std::vector<std::string> names;
        SqliteStatement query(m_db, sql);
        query.Bind(1, ParseKey(key).Folded());
        while (query.Step() == SQLITE_ROW) {
            names.push_back(query.Column(0));
        }
        return names;
    }

    SqliteDb m_db;
};

// Reads the connection's current message, so call it before another statement on `db` replaces
// that message.
std::string Describe(const SqliteDb& db, const std::string& what) {
    return what + ": " + db.Error();
}

} // namespace

std::unique_ptr<Settings> OpenSettingsFile(const fs::path& file, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Settings> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    std::error_code ec;
    if (file.has_parent_path()) {
        // The result in `ec` is not examined: if the folder is still missing, opening the database
        // below fails and reports it.
        fs::create_directories(file.parent_path(), ec);
    }
    SqliteDb db(file.string());
    if (!db.Ok()) {
        return fail(Describe(db, "cannot open " + file.string()));
    }
    {
        // SQLite does not read the file's content on opening, so a file that is no database shows
        // up here. The block finalizes the statement, ending its read before the write transaction
        // starts.
        SqliteStatement check(db, "PRAGMA quick_check");
        if (!check.Ok() || check.Step() != SQLITE_ROW || check.Column(0) != "ok") {
            return fail(Describe(db, file.string() + " is damaged"));
        }
    }
    {
        SqliteStatement version(db, "PRAGMA user_version");
        if (version.Step() != SQLITE_ROW || version.ColumnInt(0) > kFormatVersion) {
            return fail(file.string() + " was written by a newer version of the program");
        }
    }
    if (!db.Exec("BEGIN IMMEDIATE")) {
        return fail(Describe(db, "cannot use " + file.string()));
    }
    const bool ready =
        db.Exec(kSchema) &&
        db.Exec(("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str()) &&
        db.Exec("COMMIT");
    if (!ready) {
        // Taken before the ROLLBACK, which would overwrite SQLite's message.
        const std::string why = Describe(db, "cannot use " + file.string());
        db.Exec("ROLLBACK");
        return fail(why);
    }
    // A table of the same name but another shape would only fail later; refuse it now.
    SqliteStatement keys(db, "SELECT folded, path, parent, name FROM keys LIMIT 0");
    SqliteStatement vals(db, "SELECT key, folded, name, type, data FROM vals LIMIT 0");
    if (!keys.Ok() || !vals.Ok()) {
        return fail(Describe(db, file.string() + " is not a settings file"));
    }
    // The move passes on the same open handle, so `keys` and `vals`, finalized on return, still
    // belong to a live connection.
    return std::make_unique<SqliteSettings>(std::move(db));
}

fs::path DefaultSettingsFile() {
    return DefaultSettingsFile(UserEnvironment::FromProcess());
}

fs::path DefaultSettingsFile(const UserEnvironment& env) {
    return env.ConfigHome() / "qorsa" / "settings.sqlite";
}

} // namespace qorsa::platform
