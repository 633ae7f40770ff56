#pragma once
// The client of one program run: every long-lived piece of a session. The lobby connection with
// its session, directory, commands, dispatcher and reconnect; the chat rooms and the private
// lines; the downloads, the catalogue and the game profiles; and, once racing is set up, the race
// journal, the launcher, the game process watch, the join lookup, the rooms list with its echo
// times and the room visit. Windows attach their views to it and detach when they go; no window
// owns session state, and whether a race is on is asked here.
#include "core/accounts/driver_private_chat.h"
#include "core/chat/chat_format.h"
#include "core/chat/chat_line.h"
#include "core/chat/chat_rooms.h"
#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/content/http_client.h"
#include "core/content/text_fetcher.h"
#include "core/games/game_launcher.h"
#include "core/games/game_launcher_lookup.h"
#include "core/games/game_process_watch.h"
#include "core/games/game_profile.h"
#include "core/games/race_journal.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "core/lobby/reconnect.h"
#include "core/platform/clock.h"
#include "core/platform/event_pump.h"
#include "core/platform/path_resolver.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"
#include "core/platform/settings_store.h"
#include "core/rooms/echo_times.h"
#include "core/rooms/join_lookup.h"
#include "core/rooms/room_visit.h"
#include "core/rooms/rooms_list.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::app {

// The adapters a client runs on. Every pointer is required: a missing one fails at
// construction, not at its first use.
struct ClientPorts {
    lobby::LobbyTransport* transport = nullptr;
    content::TextFetcher* fetcher = nullptr;
    platform::Settings* settings = nullptr;
    platform::ProcessRunner* processes = nullptr;
    platform::EventPump* pump = nullptr;
    const platform::Clock* clock = nullptr;
    // Message boxes, questions and the status line until a window attaches its own.
    platform::Prompts* prompts = nullptr;
    content::ServiceUrls urls;
    content::HttpLimits httpLimits;
    // The running program file, and where run-time files go when its folder cannot be written.
    std::filesystem::path programFile;
    std::filesystem::path runTimeFolder;
    // This run was started by an update copy that installed nothing, and why.
    bool lastUpdateFailed = false;
    std::string lastUpdateFailure;
    // "--http-timeout" as given, for the update copy and the client it starts.
    std::optional<int> httpTimeoutSeconds;
    std::function<void(int)> endProcess;
    // Calls ReconnectTick after about this many milliseconds, replacing an earlier call; a
    // negative value cancels it.
    std::function<void(std::int64_t)> wakeIn;
    // Runs a call from a worker thread on the user-interface thread, queued.
    rooms::EchoTimes::PostToUi postToUi;
    lobby::BackoffPolicy reconnectPolicy;
};

// What racing needs beyond the lobby; tests move the probe's ports.
struct RacePorts {
    const platform::PathResolver* paths = nullptr;
    std::filesystem::path journalFile;
    // Where the physics archive is unpacked for a launch.
    std::filesystem::path physicsScratch;
    rooms::ProbeSettings probe;
    rooms::ProbeSocketFactory openProbeSocket;
    // A service file fetched with the event loop running; empty: through the downloads.
    games::DownloadFile download;
    // Asks the router for the host's game ports; null: nothing is mapped. It outlives the
    // client, so that the last removal reaches the router as the program ends.
    platform::AsyncPortMapper* portMapper = nullptr;
    // One echo to a room's host for the rooms list; null: the system's ICMP echo.
    rooms::EchoTimes::Measure measureEcho;
};

// The reconnect's status as the main window shows it.
class ReconnectView {
public:
    virtual ~ReconnectView() = default;
    // An empty status: the lobby is back; `cancellable` shows the cancel control.
    virtual void ShowReconnectState(const std::string& status, bool cancellable) = 0;
};

class Client final : public lobby::LobbyHost, private lobby::ReconnectShell {
public:
    explicit Client(ClientPorts ports);
    ~Client() override;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The lobby.
    void Connect() { m_connection.ConnectToLobby(); }
    void Send(const std::string& command) { m_connection.SendCommand(command); }
    lobby::LobbyConnection& Connection() { return m_connection; }
    lobby::LobbySession& Session() { return m_session; }
    lobby::LobbyWindows& Windows() { return m_windows; }
    lobby::LobbyCommands& Commands() { return *m_commands; }
    lobby::LobbyDispatcher& Dispatcher() { return *m_dispatcher; }
    lobby::Reconnector& Reconnect() { return *m_reconnect; }
    // The reconnect's timer, as asked for through ClientPorts::wakeIn.
    void ReconnectTick() { m_reconnect->Tick(); }
    void AttachReconnectView(ReconnectView* view) { m_reconnectView = view; }
    // A window's message boxes and status line take over from the ports' until detached (null).
    void AttachPrompts(platform::Prompts* prompts);
    platform::Prompts& Prompts() { return m_prompts; }
    platform::EventPump& Pump() { return *m_ports.pump; }
    const platform::Clock& Clock() const { return *m_ports.clock; }
    platform::Settings& Settings() { return *m_ports.settings; }
    const content::ServiceUrls& Urls() const { return m_ports.urls; }

    // What follows a login, and a login made again: the session's name and the game profiles'
    // announcement.
    void LoggedIn(const std::string& userName);
    void AnnounceGameProfiles();
    // The first steps of closing the program: every download stops.
    void Close();

    // Content and profiles.
    content::Downloads& Downloads() { return m_downloads; }
    const content::Catalogue& Catalogue() const { return m_catalogue; }
    // Loads the catalogue and the news within `budgetMs`; what could not be loaded, as the text
    // told to the user (empty when everything came).
    std::string LoadCatalogue(std::int64_t budgetMs);
    void SetCatalogue(content::Catalogue catalogue) { m_catalogue = std::move(catalogue); }
    void LoadGameProfiles(games::MarkerCheck markers);
    games::GameProfiles* GameProfiles() const { return m_profiles.get(); }
    chat::ChatAppearance& Appearance() { return m_appearance; }
    // The chat rooms with their panes' lines; the chat window attaches to them.
    chat::ChatRooms& ChatRooms() { return *m_chatRooms; }
    // Lines held for drivers whose profile is not on screen.
    accounts::PendingPrivateLines& PendingPrivateLines() { return m_pending; }
    // The private lines; the driver profile window attaches to them.
    accounts::PrivateChat& PrivateChat() { return m_privateChat; }

    // Racing, set up once the catalogue and the game profiles are loaded; without paths or a
    // journal there is no race to run.
    void SetUpRacing(RacePorts ports);
    bool RacingSetUp() const { return m_visit != nullptr; }
    // Launching or in the game.
    bool InGame() const override;
    games::GameProcessWatch& GameWatch() { return m_watch; }
    // Run by the game watch once the game has ended, before the lobby comes back.
    void ReturnFromGame();
    // The user is back at the lobby window: the originals a full disk kept from the last race
    // go back now if there is room (quietly while there is none).
    void LobbyInFront();
    // Valid once racing is set up.
    games::RaceJournal* Journal() const { return m_journal.get(); }
    games::GameLauncher* Launcher() const { return m_launcher.get(); }
    const games::CatalogueRaceLookup* RaceLookup() const { return m_race.get(); }
    rooms::GameJoinLookup* JoinLookup() const { return m_join.get(); }
    rooms::RoomsList* RoomsList() const { return m_roomsList.get(); }
    rooms::EchoTimes* EchoTimes() const { return m_echo.get(); }
    rooms::RoomVisit* Visit() const { return m_visit.get(); }
    // The room's chat line as the user typed it.
    void SendRoomChat(const std::string& typed);

    // LobbyHost.
    std::filesystem::path ProgramFile() const override { return m_ports.programFile; }
    std::filesystem::path RunTimeFolder() const override;
    void EndProcess(int exitCode) override;
    std::string ForwardedArguments() const override { return m_forwarded; }
    bool LastUpdateFailed() const override { return m_ports.lastUpdateFailed; }
    std::string LastUpdateFailure() const override { return m_ports.lastUpdateFailure; }

private:
    // Prompts that go to the attached window, else to the ports'.
    class RoutedPrompts final : public platform::Prompts {
    public:
        explicit RoutedPrompts(Client& client) : m_client(client) {}
        void MessageBox(const std::string& text) override { Target().MessageBox(text); }
        bool AskYesNo(const std::string& text) override { return Target().AskYesNo(text); }
        void SetStatusText(const std::string& text) override { Target().SetStatusText(text); }

    private:
        platform::Prompts& Target() const;
        Client& m_client;
    };

    // ReconnectShell.
    bool ReconnectAllowed() const override;
    void ShowReconnectState(const std::string& status, bool cancellable) override;
    void WakeIn(std::int64_t ms) override;
    void ConnectToLobby() override { Connect(); }
    bool TrackDownloadRunning() const override;
    void JoinRaceRoom(const std::string& roomName) override;
    void CloseRoomWindow() override;
    bool ShowChatRoom(const std::string& chatRoom) override;
    void LoggedInAgain() override;
    void ShowServerLine(const std::string& text) override;
    void LostForGood() override;
    std::string CurrentLobby() const override {
        return lobby::LobbyIdentity(m_connection.Server());
    }

    static ClientPorts Checked(ClientPorts ports);

    ClientPorts m_ports;
    std::string m_forwarded;
    platform::Prompts* m_attachedPrompts = nullptr;
    RoutedPrompts m_prompts{*this};
    ReconnectView* m_reconnectView = nullptr;

    lobby::LobbyConnection m_connection;
    lobby::LobbySession m_session;
    lobby::LobbyWindows m_windows;
    std::unique_ptr<lobby::LobbyCommands> m_commands;
    std::unique_ptr<lobby::LobbyDispatcher> m_dispatcher;
    std::unique_ptr<lobby::Reconnector> m_reconnect;

    content::Downloads m_downloads;
    content::Catalogue m_catalogue;
    std::unique_ptr<games::GameProfiles> m_profiles;
    chat::ChatAppearance m_appearance{chat::DefaultChatFormat(), chat::DefaultChatFormat()};
    accounts::PendingPrivateLines m_pending;
    accounts::PrivateChat m_privateChat{m_session, m_pending};
    std::unique_ptr<chat::ChatSender> m_chat;
    std::unique_ptr<chat::ChatRooms> m_chatRooms;

    games::GameProcessWatch m_watch;
    RacePorts m_racePorts;
    std::unique_ptr<games::CatalogueRaceLookup> m_race;
    std::unique_ptr<games::RaceJournal> m_journal;
    std::unique_ptr<games::GameLauncher> m_launcher;
    std::unique_ptr<rooms::GameJoinLookup> m_join;
    std::unique_ptr<rooms::RoomsList> m_roomsList;
    std::unique_ptr<rooms::EchoTimes> m_echo;
    std::unique_ptr<rooms::RoomVisit> m_visit;
};

} // namespace qorsa::app
