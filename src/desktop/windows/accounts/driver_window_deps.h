#pragma once
// What the drivers, driver profile and teams windows need from the rest of the program.
#include "core/accounts/driver_private_chat.h"
#include "core/chat/chat_format.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"

#include <QColor>
#include <QString>

#include <functional>
#include <string>

namespace qorsa::content {
class TextFetcher;
}

namespace qorsa::desktop {

class ChatExtras;

struct DriverWindowDeps {
    lobby::LobbySession* session = nullptr;
    // The lobby's commands (they exist once the main window is attached to the lobby).
    std::function<lobby::LobbyCommands*()> commands;
    // Lines held for drivers whose profile is not on screen.
    accounts::PendingPrivateLines* pending = nullptr;
    // The client's private lines, which the driver profile window attaches to.
    accounts::PrivateChat* privateChat = nullptr;
    // The user's chat formats and background, read at each use.
    const chat::ChatAppearance* appearance = nullptr;
    content::TextFetcher* fetcher = nullptr;
    // The partner site, without a trailing "/".
    std::string partnerUrl;
    // The sound played for pending private lines.
    QString ringFile;
    // Opens a link from a chat pane in the program's browser panel.
    std::function<void(const QString&)> openLink;
    std::function<void(const std::string&)> messageBox;
    std::function<void(const std::string&)> balloon;
    std::function<bool()> mainMinimised;
    std::function<void()> startAttention;
    // True while the user's game runs; no ring then.
    std::function<bool()> inGame;
    // The ignore list, notifications and chat history; may be null.
    ChatExtras* extras = nullptr;

    lobby::LobbyCommands* Commands() const { return commands ? commands() : nullptr; }
    // The chat background behind list rows and chat panes.
    QColor Background() const;
};

} // namespace qorsa::desktop
