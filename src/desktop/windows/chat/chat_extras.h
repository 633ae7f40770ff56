#pragma once
// The ignore list, the notification settings and the chat history of the program, with the
// watch that the lobby asks about every line first. The windows reach them through this object;
// the rules are chat::IgnoreList, chat::ChatWatch and chat::ChatHistory.
#include "core/chat/chat_attention.h"
#include "core/chat/chat_history.h"
#include "core/chat/ignore_list.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::desktop {

struct ChatExtrasPorts {
    platform::Settings* settings = nullptr;
    // The chat history's file, in the user's data folder.
    std::filesystem::path historyFile;
    lobby::LobbySession* session = nullptr;
    // Where the lobby finds the watch.
    lobby::LobbyWindows* windows = nullptr;
    // Whether the main window has the focus.
    std::function<bool()> windowActive;
    // A desktop notification, and the flash of the taskbar entry.
    std::function<void(const QString& title, const QString& text)> notify;
    std::function<void()> flash;
};

class ChatExtras final : public QObject, private chat::AttentionView {
    Q_OBJECT
public:
    explicit ChatExtras(ChatExtrasPorts ports);
    ~ChatExtras() override;

    const chat::IgnoreList& Ignored() const { return m_ignored; }
    // Ignores or forgives the driver; false when he cannot be ignored (the user himself).
    bool SetIgnored(const std::string& name, bool ignored);

    const chat::AttentionSettings& Attention() const { return m_attention; }
    void SetAttention(const chat::AttentionSettings& values);

    chat::ChatHistory& History() { return m_history; }
    // Forgets every kept line of the logged-in user.
    void ClearHistory();
    chat::ChatWatch& Watch() { return m_watch; }
    const std::string& UserName() const { return m_ports.session->UserName(); }

signals:
    void IgnoredChanged(const QString& name);

private:
    // chat::AttentionView
    chat::WindowState State() const override;
    void Notify(const chat::Notification& notification) override;
    void Flash() override;

    ChatExtrasPorts m_ports;
    chat::IgnoreList m_ignored;
    chat::AttentionSettings m_attention;
    chat::ChatHistory m_history;
    chat::ChatWatch m_watch;
};

} // namespace qorsa::desktop
