/*
 * Wires one client and its window factory together over ports supplied by a test. The constructor
 * fills two port sets, the client's and `shell`, from the same fetcher, processes and urls.
 * Factory() builds from `shell` on its first call, so changes to `shell` belong before it, and
 * ShowMainWindow counts as such a call.
 */
#include "client_rig.h"

namespace qorsa::desktop::test {

ClientRig::ClientRig(Ports ports) {
    app::ClientPorts client;
    client.fetcher = ports.fetcher;
    client.settings = ports.settings;
    client.processes = ports.processes;
    client.pump = &m_pump;
    client.clock = &m_clock;
    client.prompts = &prompts;
    client.urls = ports.urls;
    client.programFile = "/nonexistent/qorsa";
    // A request to end the process does nothing, so the test run survives it.
    client.endProcess = [](int) {};
    client.reconnectPolicy = ports.reconnectPolicy;
    client.transport = ports.transport;
    // The client keeps pointers to members declared before m_link, which therefore outlive it.
    m_link = std::make_unique<LobbyLink>(std::move(client));

    shell.fetcher = ports.fetcher;
    shell.processes = ports.processes;
    shell.urls = ports.urls;
    shell.protector = &m_protector;
    shell.messageBox = [this](const std::string& text) { messages.push_back(text); };
    shell.askYesNo = [this](const std::string& text) {
        messages.push_back(text);
        return false;
    };
}

ShellFactory& ClientRig::Factory() {
    if (!m_factory) {
        m_factory = std::make_unique<ShellFactory>(*m_link, shell);
    }
    return *m_factory;
}

std::unique_ptr<CMainFrameDlg>
ClientRig::ShowMainWindow(ShellContext& context,
                          std::function<void(const std::string&)> messageBox) {
    MainFrameDeps deps = Factory().MainWindowDeps();
    deps.messageBox = std::move(messageBox);
    auto main = std::make_unique<CMainFrameDlg>(context, std::move(deps));
    // The factory sees the window twice: before Create() and again once its controls exist.
    Factory().AttachMainWindow(*main);
    main->Create();
    Factory().MainWindowCreated(*main);
    main->resize(1000, 700);
    main->show();
    return main;
}

ClientRig::~ClientRig() = default;

void ClientRig::SetUpRacing(const platform::PathResolver& paths, const std::filesystem::path& root,
                            app::RacePorts race) {
    race.paths = &paths;
    // A resolver the test set earlier stays in place.
    if (shell.paths == nullptr) {
        shell.paths = &paths;
    }
    race.journalFile = root / "race-journal";
    race.physicsScratch = root / "physics-scratch";
    // Without a download of the caller's own, every race download fails at once.
    if (!race.download) {
        race.download = [](const std::string&, const std::filesystem::path&) { return false; };
    }
    Client().SetUpRacing(std::move(race));
}

} // namespace qorsa::desktop::test
