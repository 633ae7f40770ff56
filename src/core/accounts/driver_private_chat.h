#pragma once
// Private chat between two drivers: the lines of DRIVER_CHAT and DRIVER_CHAT_BACK, the lines held
// for drivers whose profile is not on screen, and what happens to each received line.
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::chat {
class ChatHistory;
class ChatWatch;
} // namespace qorsa::chat

namespace qorsa::accounts {

struct PrivateLine {
    // DRIVER_CHAT_BACK: the server's copy of a line the user sent.
    bool back = false;
    // The other driver of the conversation.
    std::string partner;
    // Its text is routed: the partner's name, a colon and the typed text.
    lobby::ChatLineFields line;
};

// Eleven fields: the partner, then the ten-field chat line whose text loses its prefix. The
// partner is the sender, or field 1 when the sender is the user. Faces are cut to 31 characters.
PrivateLine ParsePrivateLine(std::string_view keyword, std::string_view argument,
                             const std::string& userName);

// The text of a routed line without the partner's name in front.
std::string UnroutedText(std::string_view routed);

// What is held of one sender when his profile is shown: his lines in arrival order, and how many
// older ones were dropped to stay within the caps.
struct HeldPrivateLines {
    std::vector<lobby::ChatLineFields> lines;
    std::size_t dropped = 0;
};

// The pane's line about lines that were dropped; empty when none were.
std::string DroppedLinesNotice(std::size_t dropped);

// Lines from drivers whose profile was not shown when they arrived, per sender in ascending name,
// each sender's lines in arrival order, with the number of rings made for him. Bounded per sender
// and in all, by lines and by bytes: a new line beyond a cap drops the oldest held line (the
// sender's own for his cap, anyone's for the total), so a flood of drivers cannot grow it.
class PendingPrivateLines {
public:
    static constexpr std::size_t kMaxLinesPerSender = 100;
    static constexpr std::size_t kMaxLines = 1000;
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    void Add(const std::string& sender, lobby::ChatLineFields line);
    bool Has(const std::string& sender) const { return m_entries.count(sender) != 0; }
    // Removes the sender's entry and hands back what was held of him.
    HeldPrivateLines Take(const std::string& sender);
    std::vector<std::string> Senders() const;
    bool Empty() const { return m_entries.empty(); }
    std::size_t Lines() const { return m_lines; }
    std::size_t Bytes() const { return m_bytes; }

    int Rings(const std::string& sender) const;
    void CountRing(const std::string& sender);

    // Called after a sender is added or his lines are taken (the main window's sign follows).
    void SetOnChange(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    struct Held {
        lobby::ChatLineFields line;
        std::uint64_t order = 0; // arrival across all senders
        std::size_t bytes = 0;
    };
    struct Entry {
        std::deque<Held> lines;
        std::size_t dropped = 0;
        int rings = 0;
    };
    void DropOldest(Entry& entry);
    // The entry whose first line came first of all; null when nothing is held.
    Entry* OldestEntry();
    void Changed() const;

    std::map<std::string, Entry> m_entries;
    std::uint64_t m_arrivals = 0;
    std::size_t m_lines = 0;
    std::size_t m_bytes = 0;
    std::function<void()> m_changed;
};

// The sign on the main window's title and the tray icon's tooltip while lines wait: empty when
// none do; else "Private message waiting from Bob", "Private messages waiting from Bob and Cid",
// or the first two names and "and N more".
std::string WaitingLinesSign(const std::vector<std::string>& senders);

// What the windows do for a received private line.
class PrivateChatView {
public:
    virtual ~PrivateChatView() = default;
    virtual bool IsProfileOpen() const = 0;
    // Whether the profile window has the partner's pane yet; it is made when his career arrives.
    virtual bool HasPane(const std::string& partner) const = 0;
    // Draws the line in its partner's pane (the pane is chosen by the routed text's prefix).
    virtual void DrawPrivateLine(const lobby::ChatLineFields& line) = 0;
    // A balloon of the notification icon, titled "QORSA", for 10 seconds.
    virtual void ShowBalloon(const std::string& text) = 0;
    // Scrolls the driver's row into view when the drivers window is open.
    virtual void ScrollDriverIntoView(const std::string& name) = 0;
    virtual bool IsMainMinimised() const = 0;
    virtual void StartAttentionTimer() = 0;
};

// The lobby's private lines for the whole session; the driver profile window attaches as the
// view. Without it nothing is drawn and every partner's line is held.
class PrivateChat final : public lobby::PrivateChatHandler {
public:
    PrivateChat(const lobby::LobbySession& session, PendingPrivateLines& pending,
                PrivateChatView* view = nullptr);
    ~PrivateChat() override;
    PrivateChat(const PrivateChat&) = delete;
    PrivateChat& operator=(const PrivateChat&) = delete;

    // Null detaches the view.
    void AttachView(PrivateChatView* view);
    // `watch` drops the lines of ignored drivers and calls the user; `history` keeps every line
    // that is not dropped. Either may be null.
    void SetWatch(chat::ChatWatch* watch, chat::ChatHistory* history) {
        m_watch = watch;
        m_history = history;
    }

    void PrivateLine(const std::string& keyword, const std::string& argument) override;

private:
    class DetachedView;

    const lobby::LobbySession& m_session;
    PendingPrivateLines& m_pending;
    std::unique_ptr<PrivateChatView> m_detached;
    PrivateChatView* m_view;
    chat::ChatWatch* m_watch = nullptr;
    chat::ChatHistory* m_history = nullptr;
};

} // namespace qorsa::accounts
