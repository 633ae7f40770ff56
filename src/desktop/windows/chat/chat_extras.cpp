/*
 * Ties the ignore list, the attention settings, the chat history and the line watch to the ports
 * it is given. The constructor loads the settings and publishes the watch in the lobby's windows;
 * the destructor withdraws it. Calls made through AttentionView go out through the ports, where a
 * callback that is not set is skipped.
 */
#include "desktop/windows/chat/chat_extras.h"

#include "core/platform/settings_store.h"
#include "desktop/platform/windows1252.h"

namespace qorsa::desktop {

ChatExtras::ChatExtras(ChatExtrasPorts ports)
    : m_ports(std::move(ports)), m_ignored(*m_ports.settings),
      m_attention(chat::LoadAttentionSettings(*m_ports.settings)), m_history(m_ports.historyFile),
      m_watch(*m_ports.session, m_ignored, m_attention, *this) {
    m_ports.windows->watch = &m_watch;
    // The lines of one round of the event loop are written together once it is over.
    m_history.SetCommitLater([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_history.Commit(); }, Qt::QueuedConnection);
    });
}

ChatExtras::~ChatExtras() {
    // Cleared only while it still points at this object's watch, so another watch put there since
    // stays in place.
    if (m_ports.windows->watch == &m_watch) {
        m_ports.windows->watch = nullptr;
    }
}

bool ChatExtras::SetIgnored(const std::string& name, bool ignored) {
    // Asking for the state the name already has succeeds without a signal.
    if (ignored == m_ignored.Ignores(name)) {
        return true;
    }
    if (ignored) {
        if (!m_ignored.Ignore(name, UserName())) {
            return false;
        }
    } else {
        m_ignored.Unignore(name);
    }
    emit IgnoredChanged(FromWire(name));
    return true;
}

void ChatExtras::SetAttention(const chat::AttentionSettings& values) {
    m_attention = values;
    chat::StoreAttentionSettings(*m_ports.settings, m_attention);
}

void ChatExtras::ClearHistory() {
    m_history.Clear(UserName());
}

chat::WindowState ChatExtras::State() const {
    return {m_ports.windowActive && m_ports.windowActive(), m_ports.session->Background()};
}

void ChatExtras::Notify(const chat::Notification& notification) {
    if (m_ports.notify) {
        m_ports.notify(FromWire(notification.title), FromWire(notification.text));
    }
}

void ChatExtras::Flash() {
    if (m_ports.flash) {
        m_ports.flash();
    }
}

} // namespace qorsa::desktop
