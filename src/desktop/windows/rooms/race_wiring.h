#pragma once
// The race side of one client: the launch's lookups, journal, launcher and game process watch,
// the join lookup, and the rooms list built on them. The application object owns one; tests
// build one per simulated client.
#include "core/chat/chat_line.h"
#include "core/content/catalogue.h"
#include "core/games/game_launcher.h"
#include "core/games/game_launcher_lookup.h"
#include "core/games/game_process_watch.h"
#include "core/games/game_profile.h"
#include "core/games/race_journal.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "core/platform/path_resolver.h"
#include "core/rooms/join_lookup.h"
#include "desktop/windows/rooms/rooms_dlg.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace qorsa::desktop {

struct RaceWiringDeps {
    lobby::LobbySession* session = nullptr;
    lobby::LobbyCommands* commands = nullptr;
    lobby::LobbyWindows* windows = nullptr;
    platform::Prompts* prompts = nullptr;
    const content::Catalogue* catalogue = nullptr;
    const games::GameProfiles* profiles = nullptr;
    const platform::PathResolver* paths = nullptr;
    platform::ProcessRunner* processes = nullptr;
    std::filesystem::path journalFile;
    std::filesystem::path physicsScratch;
    // Fetches a service file, waiting with the event loop running.
    games::DownloadFile download;
    // The main window's game process watch, which starts the game and hides the lobby while it
    // runs, and where its game-ended step is set.
    games::GameProcessWatch* watch = nullptr;
    std::function<void(std::function<void()>)> setGameEndedStep;
    const chat::ChatAppearance* appearance = nullptr;
    // Timer periods and the probe's ports; tests shorten and move them.
    int probeTickMs = rooms::RoomVisit::kProbeTickMs;
    int monitorTickMs = rooms::RoomVisit::kMonitorTickMs;
    int echoTickMs = rooms::EchoTimes::kTickMs;
    rooms::ProbeSettings probe;
    rooms::EchoTimes::Measure measureEcho;
    // Filled in by the create-room window's owner.
    std::function<CQORSABaseDlg*(ShellContext&, CPopupButton*)> buildCreateRoom;
    std::function<void(const std::string&)> viewRoom;
    std::function<bool()> viewOpen;
    std::function<bool()> trackDownloadOpen;
    std::function<bool(const std::string&, const std::string&)> downloadTrack;
};

class RaceWiring {
public:
    explicit RaceWiring(RaceWiringDeps deps);
    ~RaceWiring();

    // The rooms panel of the menu; it registers itself and its room window with the lobby.
    CRoomsDlg* BuildRoomsPanel(ShellContext& context, CPopupButton* owner);

    CRoomsDlg* RoomsPanel() const { return m_rooms; }
    games::GameProcessWatch& Watch() { return m_watch; }
    games::RaceJournal& Journal() { return m_journal; }
    // Launching or in the game.
    bool InGame() const;

private:
    void ReturnFromGame();

    RaceWiringDeps m_deps;
    games::CatalogueRaceLookup m_race;
    games::RaceJournal m_journal;
    games::GameProcessWatch& m_watch;
    games::GameLauncher m_launcher;
    rooms::GameJoinLookup m_join;
    std::unique_ptr<chat::ChatSender> m_chat;
    QPointer<CRoomsDlg> m_rooms;
};

} // namespace qorsa::desktop
