/*
 * Builds the objects behind joining and launching a race and hands pointers to them to the rooms
 * panel and its room window. The game watch is either passed in or made here, over an adapter that
 * turns its requests into calls on the main window and whose timer drives its ticks. When the
 * return step runs after a game, it goes to the room's visit, or to the launcher if there is no
 * room window.
 */
#include "desktop/rooms/race_wiring.h"

#include "desktop/rooms/room_dlg.h"

#include <QTimerEvent>
#include <QWidget>

namespace qorsa::desktop {

namespace {

// A watch from outside wins and leaves both pointers empty; otherwise window and watch are made
// here and owned through them. The caller passes members from its initialiser list, so m_deps,
// m_ownWindow and m_ownWatch have to be declared before m_watch, or their own initialisation would
// run after this.
games::GameProcessWatch& WatchOf(RaceWiringDeps& deps, std::unique_ptr<GameWindowAdapter>& window,
                                 std::unique_ptr<games::GameProcessWatch>& own) {
    if (deps.watch != nullptr) {
        return *deps.watch;
    }
    window = std::make_unique<GameWindowAdapter>(deps.mainWindow, deps.watchTickMs);
    own = std::make_unique<games::GameProcessWatch>(*deps.processes, *window);
    window->SetWatch(own.get());
    return *own;
}

} // namespace

GameWindowAdapter::GameWindowAdapter(std::function<QWidget*()> window, int tickMs)
    : m_window(std::move(window)), m_tickMs(tickMs) {}

bool GameWindowAdapter::IsMaximized() const {
    // The window is looked up on every call; an empty getter or a null window counts as not
    // maximised.
    QWidget* w = m_window ? m_window() : nullptr;
    return w != nullptr && w->isMaximized();
}

void GameWindowAdapter::HideForGame() {
    if (QWidget* w = m_window ? m_window() : nullptr) {
        w->showMinimized();
        w->hide();
    }
}

void GameWindowAdapter::ShowAfterGame(bool maximized) {
    if (QWidget* w = m_window ? m_window() : nullptr) {
        // Both calls also clear the minimised state left by HideForGame, which a plain show()
        // would keep.
        if (maximized) {
            w->showMaximized();
        } else {
            w->showNormal();
        }
        w->raise();
    }
}

void GameWindowAdapter::SetTickerRunning(bool running) {
    if (tickerRunning) {
        tickerRunning(running);
    }
}

void GameWindowAdapter::SetWatchTimer(bool on) {
    if (on) {
        m_timer.start(m_tickMs, this);
    } else {
        m_timer.stop();
    }
}

void GameWindowAdapter::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId() && m_watch != nullptr) {
        m_watch->Tick();
    }
}

RaceWiring::RaceWiring(RaceWiringDeps deps)
    : m_deps(std::move(deps)), m_race(*m_deps.catalogue, *m_deps.profiles),
      m_journal(m_deps.journalFile), m_watch(WatchOf(m_deps, m_ownWindow, m_ownWatch)),
      m_launcher(m_race, *m_deps.paths, m_journal, *m_deps.prompts, m_deps.download,
                 m_deps.physicsScratch, m_watch),
      m_join(m_race, *m_deps.paths, *m_deps.prompts,
             [profiles = m_deps.profiles] { return !profiles->Table().empty(); }) {
    if (m_deps.appearance != nullptr) {
        m_chat = std::make_unique<chat::ChatSender>(*m_deps.commands, *m_deps.session,
                                                    *m_deps.appearance);
    }
    // A shared watch with a hook gets its return step through the hook; in the other cases the
    // step is set on the watch directly.
    if (m_deps.watch != nullptr && m_deps.setGameEndedStep) {
        m_deps.setGameEndedStep([this] { ReturnFromGame(); });
    } else {
        m_watch.SetReturnStep([this] { ReturnFromGame(); });
    }
}

void RaceWiring::ReturnFromGame() {
    if (m_rooms && m_rooms->RoomWindow()) {
        m_rooms->RoomWindow()->Visit().ReturnFromGame();
    } else {
        // Without a room window no visit can take the return, so the launcher puts the files back
        // directly.
        m_launcher.RestoreFiles();
    }
}

RaceWiring::~RaceWiring() = default;

bool RaceWiring::InGame() const {
    if (!m_rooms || m_rooms->RoomWindow() == nullptr) {
        return false;
    }
    const rooms::RoomVisit& visit = m_rooms->RoomWindow()->Visit();
    // A launch still under way already counts as in game.
    return visit.InGame() || visit.Launching();
}

CRoomsDlg* RaceWiring::BuildRoomsPanel(ShellContext& context, CPopupButton* owner) {
    RoomsDlgDeps deps;
    deps.session = m_deps.session;
    deps.commands = m_deps.commands;
    deps.windows = m_deps.windows;
    deps.prompts = m_deps.prompts;
    deps.join = &m_join;
    deps.catalogue = m_deps.catalogue;
    // Evaluated at each call, because m_rooms is assigned only after the panel's constructor has
    // returned.
    deps.inGame = [this] { return InGame(); };
    deps.measureEcho = m_deps.measureEcho;
    deps.echoTickMs = m_deps.echoTickMs;
    deps.buildCreateRoom = m_deps.buildCreateRoom;
    deps.viewRoom = m_deps.viewRoom;
    deps.trackDownloadOpen = m_deps.trackDownloadOpen;
    deps.downloadTrack = m_deps.downloadTrack;
    RoomDlgDeps& room = deps.room;
    room.session = m_deps.session;
    room.commands = m_deps.commands;
    room.windows = m_deps.windows;
    room.prompts = m_deps.prompts;
    room.mods = &m_race;
    room.game = &m_launcher;
    room.probe = m_deps.probe;
    room.probeTickMs = m_deps.probeTickMs;
    room.monitorTickMs = m_deps.monitorTickMs;
    room.sendChat = [this](const std::string& typed) {
        // Without an appearance no sender was made, and the typed text is dropped.
        if (m_chat) {
            m_chat->Send(chat::ChatMode::Room, typed);
        }
    };
    room.appearance = m_deps.appearance;
    m_rooms = new CRoomsDlg(context, owner, std::move(deps));
    return m_rooms;
}

} // namespace qorsa::desktop
