/*
 * Builds the client's lobby, chat, download and racing objects, connects them to each other and
 * forwards calls between them and the shell. The constructor makes the lobby and chat part; the
 * racing part is added by SetUpRacing, which needs LoadGameProfiles to have run, which in turn
 * works on the catalogue filled by LoadCatalogue. Until then the racing members are null, so the
 * methods that use them test first and otherwise do nothing or answer false. The session, the
 * window pointers and the routed prompts are shared by most of these objects.
 */
#include "core/app/client.h"

#include "core/accounts/game_profiles_window.h"
#include "core/app/startup.h"
#include "core/content/budgeted_fetcher.h"

#include <stdexcept>

namespace qorsa::app {

// Called while m_ports is initialised, because the initialisers listed after it dereference these
// pointers. Ports left out of the test are optional or handled where they are used, such as
// endProcess and runTimeFolder.
ClientPorts Client::Checked(ClientPorts ports) {
    if (ports.transport == nullptr || ports.fetcher == nullptr || ports.settings == nullptr ||
        ports.processes == nullptr || ports.pump == nullptr || ports.clock == nullptr ||
        ports.prompts == nullptr || !ports.wakeIn || !ports.postToUi) {
        throw std::invalid_argument("the client needs every one of its ports");
    }
    return ports;
}

Client::Client(ClientPorts ports)
    : m_ports(Checked(std::move(ports))),
      m_forwarded(app::ForwardedArguments(m_ports.urls, m_ports.httpTimeoutSeconds)),
      m_connection(*m_ports.transport, *m_ports.fetcher, m_ports.urls),
      m_downloads(m_prompts, *m_ports.pump, *m_ports.clock, m_ports.httpLimits),
      m_watch(*m_ports.processes, nullptr) {
    // Creation follows the dependencies: the dispatcher takes the commands, and the reconnector
    // takes the commands too. The dispatcher learns of the reconnector afterwards through
    // SetSessionKeeper, since it is made first.
    m_commands =
        std::make_unique<lobby::LobbyCommands>(m_connection, m_prompts, m_session, m_windows);
    m_dispatcher = std::make_unique<lobby::LobbyDispatcher>(m_session, m_windows, *m_commands,
                                                            m_prompts, *m_ports.processes, *this);
    m_connection.SetListener(m_dispatcher.get());
    m_reconnect = std::make_unique<lobby::Reconnector>(m_session, *m_commands,
                                                       static_cast<lobby::ReconnectShell&>(*this),
                                                       *m_ports.clock, m_ports.reconnectPolicy);
    m_dispatcher->SetSessionKeeper(m_reconnect.get());
    m_commands->SetPasswordListener(
        [this](const std::string& password) { m_reconnect->PasswordChanged(password); });
    m_chat = std::make_unique<chat::ChatSender>(*m_commands, m_session, m_appearance);
    m_chatRooms = std::make_unique<chat::ChatRooms>(*m_commands, m_session, m_windows, m_prompts,
                                                    m_appearance);
    m_windows.chat = m_chatRooms.get();
    m_windows.privateChat = &m_privateChat;
    // The launcher and the visit do not exist yet, so the step goes through ReturnFromGame, which
    // looks for them when a game ends.
    m_watch.SetReturnStep([this] { ReturnFromGame(); });
}

Client::~Client() {
    // No worker may outlive what it reports to, and no lobby event may reach a half-gone client.
    m_echo.reset();
    m_downloads.CancelAll();
    m_dispatcher->SetSessionKeeper(nullptr);
    m_connection.SetListener(nullptr);
    // These point to objects this client owns; they are cleared before the members are destroyed,
    // so that nothing follows them to a destroyed object.
    m_windows.room = nullptr;
    m_windows.chat = nullptr;
    m_windows.privateChat = nullptr;
}

// Chosen at each call, so objects that were given m_prompts in the constructor follow a later
// AttachPrompts. With nothing attached, the prompts from the ports answer.
platform::Prompts& Client::RoutedPrompts::Target() const {
    return m_client.m_attachedPrompts != nullptr ? *m_client.m_attachedPrompts
                                                 : *m_client.m_ports.prompts;
}

// The object is not owned. Pass null before it goes away; the prompts from the ports then take
// over again.
void Client::AttachPrompts(platform::Prompts* prompts) {
    m_attachedPrompts = prompts;
}

void Client::LoggedIn(const std::string& userName) {
    m_session.UserName() = userName;
}

// Uses the session's user name, so LoggedIn has to come first. Before LoadGameProfiles there is
// nothing to announce.
void Client::AnnounceGameProfiles() {
    if (m_profiles) {
        m_profiles->AnnounceGames(m_session.UserName(),
                                  [this](const std::string& command) { Send(command); });
    }
}

void Client::Close() {
    m_downloads.CancelAll();
}

std::string Client::LoadCatalogue(std::int64_t budgetMs) {
    // The wrapper lives only for this call: it holds the whole load to budgetMs and collects the
    // failures that the returned text is made from.
    content::BudgetedFetcher fetcher(*m_ports.fetcher, *m_ports.clock, budgetMs);
    m_catalogue = content::Catalogue::Load(fetcher, m_ports.urls, m_prompts);
    return content::StartupFetchFailureText(fetcher.Failures());
}

// Has to run before SetUpRacing, which gives up without profiles and builds the race lookup on
// this very object.
void Client::LoadGameProfiles(games::MarkerCheck markers) {
    m_profiles = std::make_unique<games::GameProfiles>(m_catalogue, *m_ports.settings, m_prompts,
                                                       std::move(markers));
    m_profiles->LoadGameProfiles();
}

void Client::SetUpRacing(RacePorts ports) {
    // m_visit is the last object made below, so it doubles as the mark that racing is already set
    // up; a second call changes nothing.
    if (ports.paths == nullptr || ports.journalFile.empty() || !m_profiles || m_visit) {
        return;
    }
    // Moved into the member first, because the objects below are built from m_racePorts and the
    // caller's struct ends with this call.
    m_racePorts = std::move(ports);
    if (!m_racePorts.download) {
        m_racePorts.download = [this](const std::string& servicePath,
                                      const std::filesystem::path& target) {
            // The caller expects a finished result, so the request waits, and Done() tells whether
            // the file arrived.
            const content::DownloadRequest request{
                .url = m_ports.urls.service + servicePath, .destination = target, .wait = true};
            return m_downloads.DownloadFile(request).Done();
        };
    }
    const platform::PathResolver& paths = *m_racePorts.paths;
    m_race = std::make_unique<games::CatalogueRaceLookup>(m_catalogue, *m_profiles);
    m_journal = std::make_unique<games::RaceJournal>(m_racePorts.journalFile);
    m_launcher = std::make_unique<games::GameLauncher>(*m_race, paths, *m_journal, m_prompts,
                                                       m_racePorts.download,
                                                       m_racePorts.physicsScratch, m_watch);
    // A callable rather than a value, so the table is looked at when the question is asked, not at
    // setup.
    m_join = std::make_unique<rooms::GameJoinLookup>(
        *m_race, paths, m_prompts, [this] { return !m_profiles->Table().empty(); });
    m_roomsList =
        std::make_unique<rooms::RoomsList>(m_session, *m_commands, m_prompts, *m_join, nullptr);
    m_echo = std::make_unique<rooms::EchoTimes>(m_racePorts.measureEcho, m_ports.postToUi);
    // Read from the settings at each call, so a change made after setup counts.
    const rooms::HostPortsDeps hostPorts{m_racePorts.portMapper, m_ports.clock, [this] {
                                             return rooms::PortMappingEnabled(*m_ports.settings);
                                         }};
    m_visit = std::make_unique<rooms::RoomVisit>(m_session, *m_commands, m_windows, m_prompts,
                                                 nullptr, *m_race, *m_launcher, m_racePorts.probe,
                                                 m_racePorts.openProbeSocket, hostPorts);
    m_windows.room = m_visit.get();
}

// A launch still under way counts as being in the game.
bool Client::InGame() const {
    return m_visit && (m_visit->InGame() || m_visit->Launching());
}

// An existing visit handles the return itself; the launcher is told directly only when there is no
// visit. Before racing is set up, neither exists and nothing happens.
void Client::ReturnFromGame() {
    if (m_visit) {
        m_visit->ReturnFromGame();
    } else if (m_launcher) {
        m_launcher->RestoreFiles();
    }
}

void Client::LobbyInFront() {
    if (m_launcher) {
        m_launcher->RestoreDeferredFiles();
    }
}

void Client::SendRoomChat(const std::string& typed) {
    m_chat->Send(chat::ChatMode::Room, typed);
}

std::filesystem::path Client::RunTimeFolder() const {
    // With no folder given, the program's own is used: for C:\Qorsa\qorsa.exe that is C:\Qorsa.
    return m_ports.runTimeFolder.empty() ? m_ports.programFile.parent_path()
                                         : m_ports.runTimeFolder;
}

// Without the port this simply returns and the process keeps running, so callers cannot count on
// it to end here.
void Client::EndProcess(int exitCode) {
    if (m_ports.endProcess) {
        m_ports.endProcess(exitCode);
    }
}

bool Client::ReconnectAllowed() const {
    return lobby::ReconnectEnabled(*m_ports.settings);
}

void Client::ShowReconnectState(const std::string& status, bool cancellable) {
    // An empty status also resets the timer, and does so before the view is tested, so it happens
    // with no view attached. WakeIn does not pass negative delays on, so this -1 cannot be
    // mistaken for one.
    if (status.empty()) {
        m_ports.wakeIn(-1);
    }
    if (m_reconnectView != nullptr) {
        m_reconnectView->ShowReconnectState(status, cancellable);
    }
}

void Client::WakeIn(std::int64_t ms) {
    // An overdue delay, say -5, becomes 0 and so stays distinct from the -1 above.
    m_ports.wakeIn(ms < 0 ? 0 : ms);
}

bool Client::TrackDownloadRunning() const {
    return m_roomsList && m_roomsList->TrackDownloadOpen();
}

void Client::JoinRaceRoom(const std::string& roomName) {
    if (m_roomsList) {
        m_roomsList->Rejoin(roomName);
    }
}

void Client::CloseRoomWindow() {
    // The visit outlives its window, so its existence alone does not mean a room is open.
    if (m_visit && m_visit->IsOpen()) {
        m_visit->CloseWindow();
    }
}

bool Client::ShowChatRoom(const std::string& chatRoom) {
    return m_chatRooms->ShowChatRoom(chatRoom);
}

// The profiles are announced anew for the new login, under the name held in the session.
void Client::LoggedInAgain() {
    AnnounceGameProfiles();
    // The server starts every login in the foreground.
    if (m_session.Background()) {
        m_commands->Background(true);
    }
}

void Client::ShowServerLine(const std::string& text) {
    m_chatRooms->ShowServerLine(text);
}

void Client::LostForGood() {
    if (m_visit) {
        m_visit->LobbyLostForGood();
    }
}

} // namespace qorsa::app
