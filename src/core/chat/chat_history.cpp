/*
 * Stores chat lines in an SQLite file by owner, kind and name, and gives back those written before
 * this run. Added lines gather in an open transaction, which Commit ends at once or when the
 * deferred round comes. After a set number of inserts a conversation is trimmed to its newest
 * lines; a map counts the inserts since the last trim, and the destructor trims what is left there
 * before the final commit. The public operations test m_ok first, so a database that could not be
 * prepared leaves them without effect.
 */
#include "core/chat/chat_history.h"

#include "core/chat/ignore_list.h"

#include "core/chat/chat_format.h"

#include <system_error>
#include <utility>

namespace qorsa::chat {

namespace {

// The limit counts bytes, and substr accepts a count past the end, so shorter text comes back
// whole.
std::string_view Clamp(std::string_view text) {
    return text.substr(0, kMaxHistoryText);
}

// Grey 140, as the drivers list greys its dimmed rows.
constexpr int kHistoryColour = 0x008C8C8C;

} // namespace

lobby::ChatLineFields HistoryChatLine(const HistoryLine& line) {
    lobby::ChatLineFields fields;
    fields.NameFont = ToFields(DefaultChatFormat());
    // Set before the copy below, so that name and text both turn grey.
    fields.NameFont.Colour = kHistoryColour;
    fields.TextFont = fields.NameFont;
    fields.Sender = line.sender;
    fields.Text = line.text;
    fields.Look = lobby::LineLook::History;
    return fields;
}

// Kept for the life of the history: a line costs no SQL parsing.
struct ChatHistory::Statements {
    // For the trim, take a bound of 3 and ids 1 to 5: OFFSET 3 from the newest lands on id 2, so 1
    // and 2 go. With three lines or fewer the subquery finds no row, the comparison is with NULL
    // and nothing is deleted.
    explicit Statements(const platform::SqliteDb& db)
        : begin(db, "BEGIN"), commit(db, "COMMIT"),
          insert(db, "INSERT INTO lines(owner, kind, name, sender, text) VALUES(?, ?, ?, ?, ?)"),
          // Everything at or below the newest line that falls outside the bound goes.
          trim(db, "DELETE FROM lines WHERE owner = ?1 AND kind = ?2 AND name = ?3 AND id <= "
                   "(SELECT id FROM lines WHERE owner = ?1 AND kind = ?2 AND name = ?3 "
                   "ORDER BY id DESC LIMIT 1 OFFSET ?4)") {}

    bool Ok() const { return begin.Ok() && commit.Ok() && insert.Ok() && trim.Ok(); }

    platform::SqliteStatement begin;
    platform::SqliteStatement commit;
    platform::SqliteStatement insert;
    platform::SqliteStatement trim;
};

ChatHistory::ChatHistory(const std::filesystem::path& file, int linesPerConversation, int trimEvery)
    : m_db([&] {
          // Done inside the initialiser of m_db because the folder must exist before the database
          // is opened. The error code is not examined here; the test of m_db.Ok() follows.
          std::error_code ec;
          std::filesystem::create_directories(file.parent_path(), ec);
          return file.string();
      }()),
      m_bound(linesPerConversation > 0 ? linesPerConversation : 1),
      m_trimEvery(trimEvery > 0 ? trimEvery : 1) {
    if (!m_db.Ok()) {
        return;
    }
    std::error_code ec;
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
    // Write-ahead logging without a sync per commit: a burst of chat costs no disk waits, and a
    // crash loses at most the lines of the last round.
    m_ok = m_db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS lines(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                     " owner TEXT NOT NULL, kind INTEGER NOT NULL, name TEXT NOT NULL,"
                     " sender TEXT NOT NULL, text TEXT NOT NULL);"
                     "CREATE INDEX IF NOT EXISTS lines_by_conversation"
                     " ON lines(owner, kind, name, id);");
    if (!m_ok) {
        return;
    }
    // Prepared after the table is created, since SQLite cannot compile a statement on a table it
    // does not know.
    m_sql = std::make_unique<Statements>(m_db);
    m_ok = m_sql->Ok();
    platform::SqliteStatement last(m_db, "SELECT COALESCE(MAX(id), 0) FROM lines");
    // Divides earlier runs from this one: with 41 as the highest id, Earlier reads ids below 42.
    // AUTOINCREMENT keeps new ids above old ones even after deletions. If the query fails, 0
    // leaves Earlier with nothing to return.
    m_firstOfRun = last.Step() == SQLITE_ROW ? last.ColumnInt(0) + 1 : 0;
}

ChatHistory::~ChatHistory() {
    if (m_ok) {
        // Trimming comes first so that its deletions go into the open transaction, if there is
        // one, and are committed with it.
        TrimAll();
        Commit();
    }
}

void ChatHistory::Add(std::string_view owner, Conversation kind, std::string_view name,
                      std::string_view sender, std::string_view text) {
    if (!m_ok || owner.empty() || name.empty()) {
        return;
    }
    // Non-zero means that no transaction is open. Asking SQLite instead of keeping a flag stays
    // right after a failed commit or a rollback made by SQLite itself.
    if (sqlite3_get_autocommit(m_db.Handle()) != 0) {
        m_sql->begin.Reset().Run();
    }
    const int k = static_cast<int>(kind);
    m_sql->insert.Reset()
        .Bind(1, owner)
        .Bind(2, static_cast<sqlite3_int64>(k))
        .Bind(3, name)
        .Bind(4, Clamp(sender))
        .Bind(5, Clamp(text));
    if (m_sql->insert.Run()) {
        // The lookup by view spares building strings for each line; an owned key is made only for
        // the first line since the conversation's last trim.
        auto it = m_sinceTrim.find(KeyView{owner, k, name});
        if (it == m_sinceTrim.end()) {
            it = m_sinceTrim.emplace(Key{std::string(owner), k, std::string(name)}, 0).first;
        }
        // With a bound of 100 and a trim every 10 inserts, a conversation grows to 109 lines and
        // the tenth insert brings it back to 100. Trim erases the entry, so `it` must not be used
        // afterwards.
        if (++it->second >= m_trimEvery) {
            Trim(owner, k, name);
        }
    }
    if (!m_commitLater) {
        Commit();
    } else if (!m_commitAsked) {
        // Set before the call: a callback that commits right away clears the flag, and setting it
        // afterwards would keep later lines from asking again.
        m_commitAsked = true;
        m_commitLater();
    }
}

void ChatHistory::Commit() {
    // Cleared even if the commit then fails, so that the next Add asks for another round.
    m_commitAsked = false;
    if (m_ok && sqlite3_get_autocommit(m_db.Handle()) == 0) {
        // A commit that finds the file busy keeps the transaction for the next round.
        m_sql->commit.Reset().Run();
    }
}

void ChatHistory::Trim(std::string_view owner, int kind, std::string_view name) {
    m_sql->trim.Reset()
        .Bind(1, owner)
        .Bind(2, static_cast<sqlite3_int64>(kind))
        .Bind(3, name)
        .Bind(4, static_cast<sqlite3_int64>(m_bound));
    m_sql->trim.Run();
    // The entry goes whether or not the delete succeeded, because TrimAll loops until the map is
    // empty.
    if (const auto it = m_sinceTrim.find(KeyView{owner, kind, name}); it != m_sinceTrim.end()) {
        m_sinceTrim.erase(it);
    }
}

void ChatHistory::TrimAll() {
    while (!m_sinceTrim.empty()) {
        // A copy, since Trim erases the entry and views into its key would not outlive that.
        const Key key = m_sinceTrim.begin()->first;
        Trim(key.owner, key.kind, key.name);
    }
}

std::vector<HistoryLine> ChatHistory::Earlier(std::string_view owner, Conversation kind,
                                              std::string_view name,
                                              const IgnoreList* ignored) const {
    std::vector<HistoryLine> lines;
    if (!m_ok) {
        return lines;
    }
    // The inner query picks the newest lines up to the bound, and the outer one puts them oldest
    // first. Ignored senders are dropped after the limit, so the result can be shorter without
    // older lines filling the gap.
    platform::SqliteStatement select(
        m_db, "SELECT sender, text FROM (SELECT id, sender, text FROM lines WHERE owner = ? AND "
              "kind = ? AND name = ? AND id < ? ORDER BY id DESC LIMIT ?) ORDER BY id");
    select.Bind(1, owner)
        .Bind(2, static_cast<sqlite3_int64>(kind))
        .Bind(3, name)
        .Bind(4, static_cast<sqlite3_int64>(m_firstOfRun))
        .Bind(5, static_cast<sqlite3_int64>(m_bound));
    while (select.Step() == SQLITE_ROW) {
        std::string sender = select.Column(0);
        if (ignored == nullptr || !ignored->Ignores(sender)) {
            lines.push_back({std::move(sender), select.Column(1)});
        }
    }
    return lines;
}

int ChatHistory::Count(std::string_view owner, Conversation kind, std::string_view name) {
    if (!m_ok) {
        return 0;
    }
    // Lines waiting for a trim would be counted beyond the bound, so the trim runs first; asking
    // for the count can therefore write to the database.
    if (m_sinceTrim.find(KeyView{owner, static_cast<int>(kind), name}) != m_sinceTrim.end()) {
        Trim(owner, static_cast<int>(kind), name);
    }
    platform::SqliteStatement count(
        m_db, "SELECT COUNT(*) FROM lines WHERE owner = ? AND kind = ? AND name = ?");
    count.Bind(1, owner).Bind(2, static_cast<sqlite3_int64>(kind)).Bind(3, name);
    return count.Step() == SQLITE_ROW ? static_cast<int>(count.ColumnInt(0)) : 0;
}

void ChatHistory::Clear(std::string_view owner) {
    if (!m_ok) {
        return;
    }
    platform::SqliteStatement clear(m_db, "DELETE FROM lines WHERE owner = ?");
    clear.Bind(1, owner);
    clear.Run();
    // The counted lines are gone, and counters left behind would bring the owner's next trims too
    // early.
    std::erase_if(m_sinceTrim, [&](const auto& pending) { return pending.first.owner == owner; });
}

} // namespace qorsa::chat
