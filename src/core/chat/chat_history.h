#pragma once
// The last lines of each chat room and private conversation, per user, in one SQLite file of
// the user's data folder. A pane that opens shows the lines of earlier runs, greyed.
#include "core/lobby/lobby_views.h"
#include "core/platform/sqlite_db.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::chat {

inline constexpr int kHistoryLinesPerConversation = 500;
inline constexpr const char* kHistoryFileName = "chat_history.sqlite";
// A peer's line is clamped to this many bytes before it is kept.
inline constexpr std::size_t kMaxHistoryText = 4096;

enum class Conversation { ChatRoom = 0, Private = 1 };

struct HistoryLine {
    std::string sender;
    std::string text;
    bool operator==(const HistoryLine&) const = default;
};

// A kept line as a pane draws it: the default fonts, greyed.
lobby::ChatLineFields HistoryChatLine(const HistoryLine& line);

class ChatHistory {
public:
    // Opens (creating when missing) the file, readable by the user only. A file that cannot be
    // opened gives a history that keeps nothing.
    explicit ChatHistory(const std::filesystem::path& file,
                         int linesPerConversation = kHistoryLinesPerConversation);

    bool Ok() const { return m_ok; }

    // Keeps the line and drops the oldest lines beyond the bound of its conversation.
    void Add(std::string_view owner, Conversation kind, std::string_view name,
             std::string_view sender, std::string_view text);
    // The conversation's kept lines from before this history was opened, oldest first: the
    // lines of this run are in the panes already.
    std::vector<HistoryLine> Earlier(std::string_view owner, Conversation kind,
                                     std::string_view name) const;
    // Every kept line of the conversation, this run's included.
    int Count(std::string_view owner, Conversation kind, std::string_view name) const;
    // Forgets every conversation of this user.
    void Clear(std::string_view owner);

private:
    platform::SqliteDb m_db;
    bool m_ok = false;
    int m_bound;
    // The first row id written by this run.
    std::int64_t m_firstOfRun = 0;
};

} // namespace qorsa::chat
