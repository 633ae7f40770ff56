/*
 * Builds databases in the schema version 1 layout, one way for SQLite and one for PostgreSQL, and
 * fills them with the accounts a test passes in. Each writer sends its schema text first and then
 * one INSERT per account, giving only the name, password hash and race total, so the other columns
 * take their defaults. The SQLite writer binds its values, while the PostgreSQL one joins
 * everything into a single SQL text. The teams table stays empty in both.
 */
#include "version1_lobby.h"

#include "core/common/text_fields.h"
#include "core/platform/sqlite_db.h"
#include "support/postgres_server.h"

namespace qorsa::lobbyd::testing {

namespace {

constexpr const char* kSqliteSchema = R"sql(
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    real_name TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    country INTEGER NOT NULL DEFAULT -1,
    upload_speed INTEGER NOT NULL DEFAULT 0,
    download_speed INTEGER NOT NULL DEFAULT 0,
    user_status TEXT NOT NULL DEFAULT '',
    profile_text TEXT NOT NULL DEFAULT '',
    total_laps INTEGER NOT NULL DEFAULT 0,
    total_races INTEGER NOT NULL DEFAULT 0,
    offline_races INTEGER NOT NULL DEFAULT 0,
    total_wins INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE teams (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    admin TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT ''
);
PRAGMA user_version = 1;
)sql";

// PostgreSQL has no NOCASE, so name_key carries the uniqueness, and the version sits in a table of
// its own.
constexpr const char* kPostgresSchema = R"sql(
CREATE TABLE qorsa_schema (version INTEGER NOT NULL);
INSERT INTO qorsa_schema (version) VALUES (1);
CREATE TABLE accounts (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    real_name TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    country INTEGER NOT NULL DEFAULT -1,
    upload_speed INTEGER NOT NULL DEFAULT 0,
    download_speed INTEGER NOT NULL DEFAULT 0,
    user_status TEXT NOT NULL DEFAULT '',
    profile_text TEXT NOT NULL DEFAULT '',
    total_laps INTEGER NOT NULL DEFAULT 0,
    total_races INTEGER NOT NULL DEFAULT 0,
    offline_races INTEGER NOT NULL DEFAULT 0,
    total_wins INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE teams (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    admin TEXT NOT NULL DEFAULT '',
    members TEXT NOT NULL DEFAULT ''
);
)sql";

// A fixture's text as an SQL literal; its texts hold no quote.
std::string Literal(const std::string& text) {
    // A text with a quote becomes NULL, which the NOT NULL columns reject, so it can't break out
    // of its literal.
    return text.find('\'') == std::string::npos ? "'" + text + "'" : "NULL";
}

} // namespace

bool WriteVersion1SqliteLobby(const std::string& path,
                              const std::vector<Version1Account>& accounts) {
    // The tables are created without IF NOT EXISTS, so a file that already has them makes this
    // return false.
    platform::SqliteDb db(path);
    if (!db.Ok() || !db.Exec(kSqliteSchema)) {
        return false;
    }
    platform::SqliteStatement insert(
        db, "INSERT INTO accounts (name, password_hash, total_races) VALUES (?1, ?2, ?3)");
    for (const auto& a : accounts) {
        // SQLite needs a statement reset before it takes new values; parameters count from 1.
        insert.Reset().Bind(1, a.name).Bind(2, a.passwordHash).Bind(3, a.totalRaces);
        if (!insert.Run()) {
            return false;
        }
    }
    return true;
}

bool WriteVersion1PostgresLobby(const std::string& uri,
                                const std::vector<Version1Account>& accounts) {
    std::string sql = kPostgresSchema;
    for (const auto& a : accounts) {
        // The key is the name in ASCII capitals: "Bob" is stored with the key "BOB".
        sql += "INSERT INTO accounts (name, name_key, password_hash, total_races) VALUES (" +
               Literal(a.name) + ", " + Literal(common::ToUpperAscii(a.name)) + ", " +
               Literal(a.passwordHash) + ", " + std::to_string(a.totalRaces) + ");\n";
    }
    // Names are single bytes of the client's code page, as the lobby's own connection sends them.
    return test::PostgresValue(uri + "&client_encoding=LATIN1", sql).has_value();
}

} // namespace qorsa::lobbyd::testing
