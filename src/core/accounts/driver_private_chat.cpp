#include "core/accounts/driver_private_chat.h"

#include "core/chat/chat_attention.h"
#include "core/chat/chat_format.h"
#include "core/chat/chat_history.h"
#include "core/common/text_fields.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/wire_records.h"

namespace qorsa::accounts {

PrivateLine ParsePrivateLine(std::string_view keyword, std::string_view argument,
                             const std::string& userName) {
    lobby::PrivateChatLine received = lobby::PrivateChatLine::Parse(argument);
    PrivateLine out;
    out.back = keyword == "DRIVER_CHAT_BACK";
    out.line = lobby::ReadableChatLine(std::move(received.Line));
    out.partner = out.line.Sender == userName ? std::move(received.Partner) : out.line.Sender;
    const std::string text = common::SplitField(out.line.Text, ':').rest;
    out.line.Text = out.partner + ":" + text;
    return out;
}

std::string_view UnroutedText(std::string_view routed) {
    return common::SplitFieldView(routed, ':').rest;
}

void PendingPrivateLines::Add(const std::string& sender, lobby::ChatLineFields line) {
    m_entries[sender].lines.push_back(std::move(line));
}

std::vector<lobby::ChatLineFields> PendingPrivateLines::Take(const std::string& sender) {
    const auto it = m_entries.find(sender);
    if (it == m_entries.end()) {
        return {};
    }
    std::vector<lobby::ChatLineFields> lines = std::move(it->second.lines);
    m_entries.erase(it);
    return lines;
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
    const auto it = m_entries.find(sender);
    if (it != m_entries.end()) {
        ++it->second.rings;
    }
}

void PrivateChat::PrivateLine(const std::string& keyword, const std::string& argument) {
    const accounts::PrivateLine received =
        ParsePrivateLine(keyword, argument, m_session.UserName());
    const std::string text(UnroutedText(received.line.Text));
    // An ignored driver's line is not drawn, held, rung for or answered.
    if (m_watch != nullptr &&
        !m_watch->AdmitPrivateLine(received.line.Sender, text, received.back)) {
        return;
    }
    if (m_history != nullptr) {
        m_history->Add(m_session.UserName(), chat::Conversation::Private, received.partner,
                       received.line.Sender, text);
    }
    // A line from the driver just clicked whose career has not come yet has no pane to go to:
    // it is held like any other until the pane exists.
    const bool drawn = (received.back || (received.line.Sender == m_session.SelectedDriver() &&
                                          m_view.HasPane(received.line.Sender))) &&
                       m_view.IsProfileOpen();
    if (drawn) {
        m_view.DrawPrivateLine(received.line);
    }
    if (m_session.Background() && (m_watch == nullptr || m_watch->PrivateLinesOn())) {
        m_view.ShowBalloon(received.line.Text);
    }
    if (!received.back && !drawn && !received.line.Sender.empty()) {
        m_pending.Add(received.line.Sender, received.line);
        m_view.ScrollDriverIntoView(received.line.Sender);
    }
    if (m_view.IsMainMinimised()) {
        m_view.StartAttentionTimer();
    }
}

} // namespace qorsa::accounts
