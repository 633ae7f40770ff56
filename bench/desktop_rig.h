#pragma once
// The program's main window on in-memory settings, for the benchmarks that measure windows: the
// lobby core behind it sends nothing anywhere and fetches nothing.
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "desktop/app/main_frame_dlg.h"
#include "desktop/widgets/shell_context.h"
#include "desktop/widgets/skin.h"
#include "support/idle_lobby_ports.h"
#include "support/in_memory_settings.h"
#include "support/marking_protector.h"

#include <memory>
#include <string>

namespace qorsa::bench {

struct NoSender final : lobby::CommandSender {
    void SendCommand(std::string_view) override {}
};

struct DesktopRig {
    explicit DesktopRig(std::string news = "|First news|Second news|") {
        context.fade = false;
        desktop::MainFrameDeps deps;
        deps.urls.service = "http://127.0.0.1:9";
        deps.urls.partner = "http://127.0.0.1:9";
        deps.fetcher = &fetcher;
        deps.protector = &protector;
        deps.send = [](const std::string&) {};
        deps.connectToLobby = [] {};
        deps.messageBox = [](const std::string&) {};
        deps.commands = [this] { return &commands; };
        deps.trayAvailable = [] { return true; };
        deps.userLoggedIn = [this](const std::string& user) { session.UserName() = user; };
        deps.newsText = std::move(news);
        main = std::make_unique<desktop::CMainFrameDlg>(context, std::move(deps));
        main->Create();
        main->show();
    }

    test_support::InMemorySettings settings;
    desktop::SkinLibrary skin;
    desktop::ShellContext context{settings, skin};
    test::NoFetcher fetcher;
    test_support::MarkingProtector protector;
    NoSender sender;
    test::SilentPrompts prompts;
    test::NoProcesses processes;
    test::IdleHost host;
    lobby::LobbySession session;
    lobby::LobbyWindows windows;
    // Members are initialised in declaration order, so this must stay below the four it is built
    // from, and the dispatcher below this.
    lobby::LobbyCommands commands{sender, prompts, session, windows};
    lobby::LobbyDispatcher dispatcher{session, windows, commands, prompts, processes, host};
    // Declared last and therefore destroyed first, while the context, fetcher and session it was
    // given access to still exist.
    std::unique_ptr<desktop::CMainFrameDlg> main;
};

} // namespace qorsa::bench
