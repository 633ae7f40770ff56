#pragma once
// A main window on in-memory settings with recorders for everything it sends and shows.
#include "core/accounts/login.h"
#include "core/content/text_fetcher.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "desktop/app/main_frame_dlg.h"
#include "desktop/widgets/shell_context.h"
#include "desktop/widgets/skin.h"
#include "support/in_memory_settings.h"
#include "support/marking_protector.h"
#include "support/recording_prompts.h"

#include <QApplication>

#include <functional>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

namespace qorsa::desktop::test {

class ClientRig;

QApplication& App();

// Runs the event loop until `done` holds or `ms` have passed; whether it holds.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000);
// Runs the event loop until no browser view of the program is loading anything.
bool PagesLoaded(int ms = 10000);

// Pages from memory. The browser views call it from their worker threads, so a test reads
// `requests` only once the views have finished loading (CBrowserView::IsLoading).
class PageFetcher : public content::TextFetcher {
public:
    content::FetchResult FetchText(const std::string& url) override {
        const std::lock_guard lock(m_mutex);
        requests.push_back(url);
        auto it = pages.find(url);
        if (it == pages.end()) {
            return {};
        }
        return {true, it->second};
    }
    // The service's address file names a lobby on this machine's `port`.
    void ServeLobbyAt(int port) {
        pages["http://svc/server_ip.txt"] = "127.0.0.1:" + std::to_string(port) + "\r\n";
    }

    std::map<std::string, std::string> pages;
    std::vector<std::string> requests;

private:
    std::mutex m_mutex;
};

using MarkingProtector = test_support::MarkingProtector;

// The lobby's command sender, recording what would go out.
class RecordingSender : public lobby::CommandSender {
public:
    explicit RecordingSender(std::vector<std::string>& sent) : m_sent(sent) {}
    void SendCommand(std::string_view command) override { m_sent.emplace_back(command); }

private:
    std::vector<std::string>& m_sent;
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh main window over the same settings, as at the next start of the program.
    CMainFrameDlg& StartMain();
    void CloseMain();
    // Logs in through the panel and answers as the lobby would.
    void LogIn(const std::string& name = "Ann");

    // The main window of `rig`'s client, made by its factory as the program makes it; the
    // fixture's notification area, news, message box recorder and (unless the rig names one)
    // password protector stay, and `customise` may change the rest.
    void UseClient(ClientRig& rig, std::function<void(MainFrameDeps&)> customise = {});

    // Hooks for fixtures that wire the window to more of the program.
    std::function<void(MainFrameDeps&)> m_customise;
    std::function<void(CMainFrameDlg&)> m_beforeCreate;
    std::function<void(CMainFrameDlg&)> m_afterCreate;

    test_support::InMemorySettings m_settings;
    SkinLibrary m_skin;
    std::unique_ptr<ShellContext> m_context;
    PageFetcher m_fetcher;
    MarkingProtector m_protector;
    std::vector<std::string> m_sent;
    std::vector<std::string> m_messages;
    // The lobby's command catalogue over the same record of sent commands.
    RecordingSender m_sender{m_sent};
    test_support::RecordingPrompts m_lobbyPrompts;
    lobby::LobbySession m_session;
    lobby::LobbyWindows m_windows;
    lobby::LobbyCommands m_commands{m_sender, m_lobbyPrompts, m_session, m_windows};
    int m_connects = 0;
    std::unique_ptr<CMainFrameDlg> m_main;
};

} // namespace qorsa::desktop::test
