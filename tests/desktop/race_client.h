/*
 * Builds a desktop client inside the test process and gives tests handles on its windows, its
 * outgoing commands and its game files. Commands pass through a recording transport to a real
 * socket, and the socket is tied to the client's connection for the way back. Login and
 * registration results land in a small view object whose flags the login helper polls. A test
 * constructs the client under a root folder, calls the login helper, then works through the rooms
 * list. Destruction asks the games to quit before it takes the windows down.
 */
#pragma once
// One lobby client as the race tests run it: its drive C with the sample games and the game
// stand-in, the client object on a lobby socket whose commands are tapped, and its rooms list as
// the program makes it.
#include "client_rig.h"
#include "desktop_fixture.h"
#include "list_rows.h"
#include "test_game_window.h"

#include "core/content/catalogue.h"
#include "core/games/game_profile.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/platform/posix_process_runner.h"
#include "core/platform/udp_socket.h"
#include "desktop/platform/qt_lobby_socket.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/room_dlg.h"
#include "desktop/windows/rooms/room_drivers_dlg.h"
#include "desktop/windows/rooms/rooms_dlg.h"
#include "desktop/windows/shell/empty_panel_dlg.h"
#include "support/fake_settings.h"
#include "support/game_files.h"
#include "support/idle_lobby_ports.h"
#include "support/lobbyd_process.h"
#include "support/recording_prompts.h"
#include "support/sample_catalogue.h"

#include <QTreeView>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <optional>

namespace qorsa::desktop::test {

namespace fs = std::filesystem;

// The game numbers key the profile map filled in the Client constructor and serve as a room's
// RoomGame; the class numbers key the class map inside a profile and serve as a room's Class. Both
// uses must agree.
constexpr int kF12002 = 12;
constexpr int kF1Class = 121;
constexpr int kRs3 = 3;
constexpr int kRs3Class = 31;

using ::qorsa::test::Differences;
using ::qorsa::test::ReadFile;
using ::qorsa::test::SampleWebFile;
using ::qorsa::test::TakeSnapshot;
using ::qorsa::test::WriteFile;
using Snapshot = ::qorsa::test::GameFilesSnapshot;

// A port no one listens on now, for the host game's probe answer.
inline std::uint16_t FreeUdpPort() {
    // Binding to port 0 lets the system pick an unused port. The socket is gone once the function
    // returns, so that the host's game can bind the number; 0 means that no socket could be
    // opened.
    auto socket = platform::OpenUdpSocket(0);
    return socket ? platform::BoundPort(*socket) : 0;
}

// Every command a client sends, in order (without its line end), then on to the server.
struct TapSender final : lobby::LobbyTransport {
    explicit TapSender(lobby::LobbyTransport& next) : next(next) {}
    bool Connect(const lobby::ServerAddress& server) override { return next.Connect(server); }
    void Send(std::string_view bytes) override {
        // One Send may carry several commands. "A\r\nB\r\n" gives "A", leaves "B\r\n", then gives
        // "B" and ends. A last piece without a line end is recorded whole, as find returns npos
        // and substr then takes the rest.
        for (std::string_view rest = bytes; !rest.empty();) {
            const auto end = rest.find("\r\n");
            sent.emplace_back(rest.substr(0, end));
            // Grows in step with `sent`: entry i of both belongs to the same command, which
            // FirstAt relies on.
            at.push_back(std::chrono::steady_clock::now());
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
        next.Send(bytes);
    }
    void Close() override { next.Close(); }
    // When the first command with the prefix went out.
    std::optional<std::chrono::steady_clock::time_point> FirstAt(const std::string& prefix) const {
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // With start position 0, rfind can match at the beginning alone, so this is a prefix
            // test that doesn't search the whole command.
            if (sent[i].rfind(prefix, 0) == 0) {
                return at[i];
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> Sent(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : sent) {
            // A short prefix gathers a family in sending order: "RACE_" returns both RACE_STARTED
            // and RACE_ENDED.
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }
    // Not owned; the wrapped transport must outlive the tap.
    lobby::LobbyTransport& next;
    std::vector<std::string> sent;
    std::vector<std::chrono::steady_clock::time_point> at;
};

// Takes the lobby's answers in place of the login and register panels. A refusal fails the running
// test with its reason and sets `failed`, so that a wait ends at once instead of timing out. The
// flags are never cleared, so one account serves one login.
struct Account final : lobby::LoginView, lobby::RegisterView {
    std::string UserNameField() const override { return name; }
    void LoginSucceeded() override { loggedIn = true; }
    void LoginFailed(const std::string& why) override {
        failed = true;
        ADD_FAILURE() << why;
    }
    void RegisterSucceeded() override { registered = true; }
    void RegisterFailed(const std::string& why) override {
        failed = true;
        ADD_FAILURE() << why;
    }
    std::string name;
    bool loggedIn = false;
    bool registered = false;
    bool failed = false;
};

// One lobby client: its drive C with the sample games and the stand-in, the client object on a
// lobby socket whose commands are tapped, and its rooms list as the program makes it.
struct Client {
    Client(const std::string& me, const fs::path& root, int lobbyPort, const SkinLibrary& skin,
           const content::Catalogue& catalogue, platform::ProcessRunner& processes,
           rooms::ProbeSettings probe, int probeTickMs = 100,
           const std::function<void(app::RacePorts&)>& customise = {})
        : driveC(root / "drive_c"), paths(driveC), context(settings, skin),
          rig({&fetcher, &settings, &processes, &sender}),
          gameWindow(rig.Client().GameWatch(), 100) {
        account.name = me;
        context.fade = false;
        InstallGames(me);
        main = new CEmptyPanelDlg(context, nullptr, QStringLiteral("Main"),
                                  QString::fromStdString(me), QSize(420, 300));
        context.mainWindow = main;
        main->Create();
        main->show();

        // The client looks up the lobby's address on a web page; this canned page points it to the
        // test's own server on loopback.
        fetcher.pages["http://svc/server_ip.txt"] = "127.0.0.1:" + std::to_string(lobbyPort);
        socket.SetConnection(&rig.Client().Connection());
        windows.login = &account;
        windows.registration = &account;

        app::Client& client = rig.Client();
        client.SetCatalogue(catalogue);
        client.LoadGameProfiles([](std::int32_t, const std::string&) { return true; });
        // Replaces whatever the load found with two known profiles. The F1 2002 driver name must
        // match the save folder that InstallGames renamed, so both come from `me`.
        client.GameProfiles()->Replace({{kF12002, {"C:\\Games\\F1 2002", me, {{kF1Class, 1209}}}},
                                        {kRs3, {"C:\\Games\\RS3", "", {{kRs3Class, 1}}}}});
        app::RacePorts race;
        race.probe = probe;
        race.download = [](const std::string& servicePath, const fs::path& target) {
            // The one file that can be downloaded is the sample game.gdb; other paths report
            // failure unless `customise` puts in its own function.
            if (servicePath != "/game.gdb") {
                return false;
            }
            WriteFile(target, SampleWebFile("game.gdb"));
            return true;
        };
        race.measureEcho = [](const std::string& host) -> std::optional<int> {
            // A fixed 7 ms for loopback makes the echo column predictable: the rooms list shows it
            // as "   7". Other hosts give no measurement.
            return host == "127.0.0.1" ? std::optional(7) : std::nullopt;
        };
        // Runs after the defaults are in place and before they are moved into the rig, so a test
        // can replace any of them. The default argument is an empty function and is skipped.
        if (customise) {
            customise(race);
        }
        rig.SetUpRacing(paths, root, std::move(race));
        gameWindow.SetWindow(main);
        // The default of 100 ms keeps waits short. A test that compares a launch with the next
        // tick passes the program's own interval instead.
        rig.shell.probeTickMs = probeTickMs;
        rig.shell.monitorTickMs = 100;
        rig.shell.echoTickMs = 100;
        roomsButton = new CPopupButton(skin, main);
        roomsButton->setGeometry(0, 0, 10, 10);
        // The cast is unchecked: the factory's rooms panel has to be a CRoomsDlg.
        rooms = static_cast<CRoomsDlg*>(rig.Factory().BuildRoomsPanel(context, roomsButton));
        roomsButton->Attach(rooms, false, false);
        roomsButton->Toggle();
    }

    ~Client() {
        for (const char* game : {"F1 2002", "RS3"}) {
            WriteFile(driveC / "Games" / game / "standin.quit", "");
        }
        // Deleted here, while the members are still alive, since its windows use the context and
        // the rig.
        delete main;
        // The socket is declared before the rig and so outlives it; without this it would keep a
        // pointer to a destroyed connection.
        socket.SetConnection(nullptr);
    }

    // The sample games with the stand-in as their executables; the F1 2002 player profile is
    // named after the driver, since two drivers of a room may not share one.
    void InstallGames(const std::string& me) {
        fs::create_directories(driveC);
        // Without an overwrite option an existing file makes the copy throw, so every client needs
        // a fresh root.
        fs::copy(fs::path(QORSA_SOURCE_DIR) / "share" / "games" / "drive_c", driveC,
                 fs::copy_options::recursive);
        const fs::path save = driveC / "Games" / "F1 2002" / "Save";
        // The folder is renamed first, and the file is then found under its new path: for Ann,
        // Save/Player/Player.PLR ends as Save/Ann/Ann.PLR.
        fs::rename(save / "Player", save / me);
        fs::rename(save / me / "Player.PLR", save / me / (me + ".PLR"));
        const fs::path standin = fs::path(QORSA_BINARY_DIR) / "src" / "standin" / "qorsa-standin";
        for (const auto& [game, exe] :
             {std::pair{"F1 2002", "F1_2002.exe"}, std::pair{"RS3", "RS3.exe"}}) {
            fs::create_symlink(standin, driveC / "Games" / game / exe);
        }
    }

    void StandinIni(const std::string& text) {
        for (const char* game : {"F1 2002", "RS3"}) {
            WriteFile(driveC / "Games" / game / "standin.ini", text);
        }
    }

    // `reconnect`: the client keeps the credentials to log in again after a drop, as the login
    // panel has it do.
    bool LogIn(const std::string& password, bool reconnect = false) {
        // The outcome of the connect arrives as an event.
        connection.ConnectToLobby();
        // This status text is the sign that the connection is up; on a timeout the texts and
        // messages seen so far are printed.
        if (!WaitUntil(
                [&] { return prompts.StatusText() == "Please Login or Register as a new User"; })) {
            ADD_FAILURE() << testing::PrintToString(prompts.StatusTexts())
                          << testing::PrintToString(prompts.Messages());
            return false;
        }
        lobby::Registration form;
        form.userName = account.name;
        form.password = password;
        form.realName = "Racer " + account.name;
        form.email = account.name + "@example.org";
        form.country = 5;
        form.uploadSpeed = "128000";
        form.downloadSpeed = "512000";
        commands.Register(form);
        if (!WaitUntil([&] { return account.registered || account.failed; })) {
            return false;
        }
        if (reconnect) {
            // Handed over before the login command goes out, so the credentials are already there
            // when the answer comes.
            race.Reconnect().LoginSent(account.name, password);
        }
        commands.Login(account.name, password);
        // `failed` also stays set from a refused registration, which ends this wait at once;
        // `loggedIn` then decides the result.
        return WaitUntil([&] { return account.loggedIn || account.failed; }) && account.loggedIn;
    }

    // Column 3 holds the room's status, such as OPEN or RACING.
    QString Status(const std::string& room) const { return CellText(rooms->RowOf(room), 3); }
    rooms::RoomVisit& Visit() { return rooms->RoomWindow()->Visit(); }

    fs::path driveC;
    platform::PathResolver paths;
    test_support::InMemorySettings settings;
    ShellContext context;
    PageFetcher fetcher;
    QtLobbySocket socket;
    TapSender sender{socket};
    // The order of these members matters. The rig takes pointers to the fetcher, settings and
    // sender above it, and the references below are drawn from it as they are initialised.
    ClientRig rig;
    TestGameWindow gameWindow;
    test_support::RecordingPrompts& prompts = rig.prompts;
    lobby::LobbySession& session = rig.Client().Session();
    lobby::LobbyWindows& windows = rig.Client().Windows();
    lobby::LobbyCommands& commands = rig.Client().Commands();
    lobby::LobbyConnection& connection = rig.Client().Connection();
    app::Client& race = rig.Client();
    Account account;
    CEmptyPanelDlg* main = nullptr;
    CPopupButton* roomsButton = nullptr;
    CRoomsDlg* rooms = nullptr;
};

} // namespace qorsa::desktop::test
