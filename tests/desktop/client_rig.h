#pragma once
// One client of the program as the tests run it: the client object on its lobby link and the
// factory that builds its windows, made as the program makes them, over test ports.
#include "core/app/client.h"
#include "core/platform/clock.h"
#include "core/platform/event_pump.h"
#include "desktop/app/lobby_link.h"
#include "desktop/app/shell_factory.h"
#include "support/marking_protector.h"
#include "support/recording_prompts.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorsa::desktop::test {

class ClientRig {
public:
    struct Ports {
        Ports(content::TextFetcher* f, platform::Settings* s, platform::ProcessRunner* p,
              lobby::LobbyTransport* t = nullptr)
            : fetcher(f), settings(s), processes(p), transport(t) {}

        content::TextFetcher* fetcher = nullptr;
        platform::Settings* settings = nullptr;
        platform::ProcessRunner* processes = nullptr;
        content::ServiceUrls urls{"http://svc", "http://partner"};
        lobby::BackoffPolicy reconnectPolicy;
        // Null: the program's socket.
        lobby::LobbyTransport* transport = nullptr;
    };

    explicit ClientRig(Ports ports);
    ~ClientRig();

    // Racing with a journal and physics scratch below `root`, and the shell's paths unless set;
    // `race` may move the probe.
    void SetUpRacing(const platform::PathResolver& paths, const std::filesystem::path& root,
                     app::RacePorts race = {});

    app::Client& Client() { return m_link->Client(); }
    LobbyLink& Link() { return *m_link; }
    // Made at the first call from `shell`.
    ShellFactory& Factory();
    // The program's main window over `context`, made by the factory as the program makes it,
    // its message boxes handed to `messageBox`; created and shown at 1000x700.
    std::unique_ptr<CMainFrameDlg>
    ShowMainWindow(ShellContext& context, std::function<void(const std::string&)> messageBox);

    // The shell's ports, which a test may change until the factory is made; fetcher, processes
    // and urls come from the rig's ports, message boxes and questions (answered No) are recorded
    // in `messages`, and the saved password is protected by a marking test protector.
    ShellPorts shell;

    // Message boxes and questions (answered No) of the shell, and what the client told before a
    // window took over its prompts.
    std::vector<std::string> messages;
    test_support::RecordingPrompts prompts;
    // Run after the events of each round of a waited download.
    std::function<void()> onEvents;

private:
    class Pump final : public platform::EventPump {
    public:
        explicit Pump(ClientRig& rig) : m_rig(rig) {}
        void ProcessPendingEvents() override {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (m_rig.onEvents) {
                m_rig.onEvents();
            }
        }

    private:
        ClientRig& m_rig;
    };

    Pump m_pump{*this};
    test_support::MarkingProtector m_protector;
    platform::SteadyClock m_clock;
    std::unique_ptr<LobbyLink> m_link;
    std::unique_ptr<ShellFactory> m_factory;
};

} // namespace qorsa::desktop::test
