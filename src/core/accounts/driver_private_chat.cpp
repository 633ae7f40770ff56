#include "core/accounts/driver_private_chat.h"

#include "core/chat/chat_attention.h"
#include "core/chat/chat_format.h"
#include "core/chat/chat_history.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/wire_records.h"

namespace qorsa::accounts {

PrivateLine ParsePrivateLine(std::string_view keyword, std::string_view argument,
                             const std::string& userName) {
    lobby::PrivateChatLine received = lobby::PrivateChatLine::Parse(argument);
    PrivateLine out;
    out.back = keyword == "DRIVER_CHAT_BACK";
    out.line = lobby::ReadableChatLine(std::move(received.Line));
    // The partner is the other side of the talk: the sender, unless the user sent the line
    // himself, in which case the record's own partner field names him.
    out.partner = out.line.Sender == userName ? std::move(received.Partner) : out.line.Sender;
    // The text is routed again under the partner's name, so whatever route it arrived with is
    // replaced. A text without a colon has no route and becomes empty.
    out.line.Text = lobby::RoutedChatText{out.partner, UnroutedText(out.line.Text)}.Serialize();
    return out;
}

std::string UnroutedText(std::string_view routed) {
    const std::optional<lobby::RoutedChatText> text = lobby::RoutedChatText::Parse(routed);
    return text ? text->Text : std::string();
}

std::string DroppedLinesNotice(std::size_t dropped) {
    if (dropped == 0) {
        return {};
    }
    return std::to_string(dropped) + (dropped == 1 ? " earlier line was" : " earlier lines were") +
           " not kept: at most " + std::to_string(PendingPrivateLines::kMaxLinesPerSender) +
           " lines of a driver wait while his profile is closed.";
}

namespace {

// Counts the variable-length texts only. The result is stored with the line, so exactly what was
// added to m_bytes is later taken off.
std::size_t LineBytes(const lobby::ChatLineFields& line) {
    return line.Sender.size() + line.Text.size() + line.NameFont.Face.size() +
           line.TextFont.Face.size();
}

} // namespace

// Called when a sender joins or leaves the waiting list, not for further lines from one already on
// it.
void PendingPrivateLines::Changed() const {
    if (m_changed) {
        m_changed();
    }
}

std::string WaitingLinesSign(const std::vector<std::string>& senders) {
    switch (senders.size()) {
    case 0:
        return {};
    case 1:
        return "Private message waiting from " + senders[0];
    case 2:
        return "Private messages waiting from " + senders[0] + " and " + senders[1];
    default:
        // Five senders read as the first two names "and 3 more".
        return "Private messages waiting from " + senders[0] + ", " + senders[1] + " and " +
               std::to_string(senders.size() - 2) + " more";
    }
}

void PendingPrivateLines::Add(const std::string& sender, lobby::ChatLineFields line) {
    // Must be asked before the next line, because operator[] creates the entry.
    const bool fresh = m_entries.count(sender) == 0;
    Entry& entry = m_entries[sender];
    const std::size_t bytes = LineBytes(line);
    entry.lines.push_back({std::move(line), m_arrivals++, bytes});
    ++m_lines;
    m_bytes += bytes;
    // The sender's own limit is applied first, so one busy driver loses his own lines before the
    // shared limits push out anyone else's.
    while (entry.lines.size() > kMaxLinesPerSender) {
        DropOldest(entry);
    }
    // Over either limit at least one line is held, so OldestEntry finds an entry. A line larger
    // than kMaxBytes by itself pushes out everything, itself included.
    while (m_lines > kMaxLines || m_bytes > kMaxBytes) {
        DropOldest(*OldestEntry());
    }
    if (fresh) {
        Changed();
    }
}

// The entry stays even when its last line goes, so its sender is still listed and the dropped
// count reaches Take.
void PendingPrivateLines::DropOldest(Entry& entry) {
    --m_lines;
    m_bytes -= entry.lines.front().bytes;
    entry.lines.pop_front();
    ++entry.dropped;
}

PendingPrivateLines::Entry* PendingPrivateLines::OldestEntry() {
    Entry* oldest = nullptr;
    for (auto& [name, entry] : m_entries) {
        // Lines are appended in arrival order, so comparing the front line of each sender is
        // enough to find the oldest of all.
        if (!entry.lines.empty() &&
            (oldest == nullptr || entry.lines.front().order < oldest->lines.front().order)) {
            oldest = &entry;
        }
    }
    return oldest;
}

HeldPrivateLines PendingPrivateLines::Take(const std::string& sender) {
    const auto it = m_entries.find(sender);
    if (it == m_entries.end()) {
        return {};
    }
    HeldPrivateLines held;
    held.dropped = it->second.dropped;
    for (Held& h : it->second.lines) {
        m_bytes -= h.bytes;
        held.lines.push_back(std::move(h.line));
    }
    m_lines -= held.lines.size();
    // Erasing the entry also forgets its ring count, so the sender's next line starts again from
    // 0. Changed comes after this, so a listener no longer finds him among the senders.
    m_entries.erase(it);
    Changed();
    return held;
}

std::vector<std::string> PendingPrivateLines::Senders() const {
    std::vector<std::string> senders;
    for (const auto& [name, entry] : m_entries) {
        senders.push_back(name);
    }
    return senders;
}

int PendingPrivateLines::Rings(const std::string& sender) const {
    const auto it = m_entries.find(sender);
    return it == m_entries.end() ? 0 : it->second.rings;
}

void PendingPrivateLines::CountRing(const std::string& sender) {
    // Looked up with find, since operator[] would add a sender who has no lines waiting.
    const auto it = m_entries.find(sender);
    if (it != m_entries.end()) {
        ++it->second.rings;
    }
}

// Stands in while no view is attached. It reports a closed profile, so incoming lines go to the
// pending store instead of being drawn.
class PrivateChat::DetachedView final : public PrivateChatView {
public:
    bool IsProfileOpen() const override { return false; }
    bool HasPane(const std::string&) const override { return false; }
    void DrawPrivateLine(const lobby::ChatLineFields&) override {}
    void ShowBalloon(const std::string&) override {}
    void ScrollDriverIntoView(const std::string&) override {}
    bool IsMainMinimised() const override { return false; }
    void StartAttentionTimer() override {}
};

PrivateChat::PrivateChat(const lobby::LobbySession& session, PendingPrivateLines& pending,
                         PrivateChatView* view)
    : m_session(session), m_pending(pending), m_detached(std::make_unique<DetachedView>()),
      m_view(m_detached.get()) {
    AttachView(view);
}

// Defined here because the unique_ptr needs the complete DetachedView to delete it.
PrivateChat::~PrivateChat() = default;

void PrivateChat::AttachView(PrivateChatView* view) {
    m_view = view != nullptr ? view : m_detached.get();
}

void PrivateChat::PrivateLine(const std::string& keyword, const std::string& argument) {
    // The type needs its namespace here, because inside this class the plain name means the
    // method.
    const accounts::PrivateLine received =
        ParsePrivateLine(keyword, argument, m_session.UserName());
    const std::string text = UnroutedText(received.line.Text);
    // An ignored driver's line is not drawn, held, rung for or answered.
    if (m_watch != nullptr &&
        !m_watch->AdmitPrivateLine(received.line.Sender, text, received.back)) {
        return;
    }
    // Recorded before the choice between drawing and holding, so the history also has lines that
    // are later dropped from the pending store.
    if (m_history != nullptr) {
        m_history->Add(m_session.UserName(), chat::Conversation::Private, received.partner,
                       received.line.Sender, text);
    }
    // A line from the driver just clicked whose career has not come yet has no pane to go to:
    // it is held like any other until the pane exists.
    const bool drawn = (received.back || (received.line.Sender == m_session.SelectedDriver() &&
                                          m_view->HasPane(received.line.Sender))) &&
                       m_view->IsProfileOpen();
    if (drawn) {
        m_view->DrawPrivateLine(received.line);
    }
    if (m_session.Background() && (m_watch == nullptr || m_watch->PrivateLinesOn())) {
        m_view->ShowBalloon(received.line.Text);
    }
    // A DRIVER_CHAT_BACK line is never held, even when it was not drawn, and a line without a
    // sender has no entry to wait under.
    if (!received.back && !drawn && !received.line.Sender.empty()) {
        m_pending.Add(received.line.Sender, received.line);
        m_view->ScrollDriverIntoView(received.line.Sender);
    }
    // Applies to drawn and held lines alike, but not to those refused above.
    if (m_view->IsMainMinimised()) {
        m_view->StartAttentionTimer();
    }
}

} // namespace qorsa::accounts
