#pragma once
// The last lines of each chat room and private conversation, per user, in one SQLite file of
// the user's data folder. A pane that opens shows the lines of earlier runs, greyed.
#include "core/lobby/lobby_views.h"
#include "core/platform/sqlite_db.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qorsa::chat {

class IgnoreList;

inline constexpr int kHistoryLinesPerConversation = 500;
// A conversation is cut back to its bound once per this many new lines: between two cuts it
// holds fewer than this many lines beyond the bound, which reading and counting never show.
inline constexpr int kHistoryTrimEvery = 100;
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
                         int linesPerConversation = kHistoryLinesPerConversation,
                         int trimEvery = kHistoryTrimEvery);
    // Writes what is pending and cuts every conversation back to its bound.
    ~ChatHistory();
    ChatHistory(const ChatHistory&) = delete;
    ChatHistory& operator=(const ChatHistory&) = delete;

    bool Ok() const { return m_ok; }

    // Called by the first Add of a round: it arranges for Commit once the event loop's round
    // is over, so a burst of lines costs one transaction. Without it every line is written at
    // once.
    void SetCommitLater(std::function<void()> commitLater) {
        m_commitLater = std::move(commitLater);
    }

    // Keeps the line; the oldest lines beyond the bound of its conversation go at the next cut.
    void Add(std::string_view owner, Conversation kind, std::string_view name,
             std::string_view sender, std::string_view text);
    // Writes the lines added since the last commit in one transaction.
    void Commit();
    // The conversation's kept lines from before this history was opened, oldest first: the
    // lines of this run are in the panes already. The lines of drivers `ignored` holds stay out,
    // also those kept before he was ignored.
    std::vector<HistoryLine> Earlier(std::string_view owner, Conversation kind,
                                     std::string_view name,
                                     const IgnoreList* ignored = nullptr) const;
    // Every kept line of the conversation, this run's included (it is cut to its bound first).
    int Count(std::string_view owner, Conversation kind, std::string_view name);
    // Forgets every conversation of this user.
    void Clear(std::string_view owner);

private:
    struct Statements;
    struct Key {
        std::string owner;
        int kind;
        std::string name;
    };
    struct KeyOrder {
        using is_transparent = void;
        template <class A, class B> bool operator()(const A& a, const B& b) const {
            using Viewed = std::tuple<std::string_view, int, std::string_view>;
            return Viewed(a.owner, a.kind, a.name) < Viewed(b.owner, b.kind, b.name);
        }
    };
    struct KeyView {
        std::string_view owner;
        int kind;
        std::string_view name;
    };

    void Trim(std::string_view owner, int kind, std::string_view name);
    void TrimAll();

    platform::SqliteDb m_db;
    bool m_ok = false;
    int m_bound;
    int m_trimEvery;
    // The first row id written by this run.
    std::int64_t m_firstOfRun = 0;
    std::unique_ptr<Statements> m_sql;
    std::function<void()> m_commitLater;
    bool m_commitAsked = false;
    // Lines added per conversation since its last cut.
    std::map<Key, int, KeyOrder> m_sinceTrim;
};

} // namespace qorsa::chat
