#pragma once
// What the drivers, driver profile and teams windows need from the rest of the program.
#include "core/accounts/driver_private_chat.h"
#include "core/app/chat_fonts.h"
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

struct DriverWindowDeps {
    lobby::LobbySession* session = nullptr;
    // The lobby's commands (they exist once the main window is attached to the lobby).
    std::function<lobby::LobbyCommands*()> commands;
    // Lines held for drivers whose profile is not on screen.
    accounts::PendingPrivateLines* pending = nullptr;
    // The user's chat fonts, read at each send.
    const app::ChatFonts* fonts = nullptr;
    content::TextFetcher* fetcher = nullptr;
    // The partner site, without a trailing "/".
    std::string partnerUrl;
    // The sound played for pending private lines.
    QString ringFile;
    QColor chatBackground = QColor(200, 200, 200);
    std::function<void(const std::string&)> messageBox;
    std::function<void(const std::string&)> balloon;
    std::function<bool()> mainMinimised;
    std::function<void()> startAttention;
    // True while the user's game runs; no ring then.
    std::function<bool()> inGame;

    lobby::LobbyCommands* Commands() const { return commands ? commands() : nullptr; }
};

// The user's chat font as it travels in a chat line.
lobby::ChatFontFields ToFontFields(const app::ChatFont& font);

} // namespace qorsa::desktop
