#include "desktop/rooms/race_wiring.h"

#include "desktop/rooms/room_dlg.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <QWidget>

namespace qorsa::desktop {

namespace {

lobby::ChatFontFields FieldsOf(const app::ChatFont& font) {
    return {static_cast<int>(font.effects), font.heightTwips, static_cast<int>(font.colour),
            font.face};
}

// A waited download keeps the user interface running.
class QtEventPump final : public platform::EventPump {
public:
    void ProcessPendingEvents() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// The service's files through download jobs; `deps.download` when the caller has its own.
games::DownloadFile MakeDownload(RaceWiringDeps& deps, std::unique_ptr<platform::EventPump>& pump,
                                 const platform::Clock& clock,
                                 std::unique_ptr<content::Downloads>& downloads) {
    if (deps.download) {
        return deps.download;
    }
    pump = std::make_unique<QtEventPump>();
    downloads = std::make_unique<content::Downloads>(*deps.prompts, *pump, clock);
    return [jobs = downloads.get(), base = deps.serviceUrl](const std::string& servicePath,
                                                            const std::filesystem::path& target) {
        return jobs->DownloadFile(base + servicePath, target, nullptr, true).ok;
    };
}

} // namespace

GameWindowAdapter::GameWindowAdapter(std::function<QWidget*()> window, int tickMs)
    : m_window(std::move(window)), m_tickMs(tickMs) {}

bool GameWindowAdapter::IsMaximized() const {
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
      m_journal(m_deps.journalFile), m_window(m_deps.mainWindow, m_deps.watchTickMs),
      m_watch(*m_deps.processes, m_window),
      m_launcher(m_race, *m_deps.paths, m_journal, *m_deps.prompts,
                 MakeDownload(m_deps, m_pump, m_clock, m_downloads),
                 m_deps.physicsScratch, m_watch),
      m_join(m_race, *m_deps.paths, *m_deps.prompts,
             [profiles = m_deps.profiles] { return !profiles->Table().empty(); }) {
    m_window.SetWatch(&m_watch);
    m_watch.SetReturnStep([this] {
        if (m_rooms && m_rooms->RoomWindow()) {
            m_rooms->RoomWindow()->Visit().ReturnFromGame();
        } else {
            m_launcher.RestoreFiles();
        }
    });
}

RaceWiring::~RaceWiring() = default;

bool RaceWiring::InGame() const {
    if (!m_rooms || m_rooms->RoomWindow() == nullptr) {
        return false;
    }
    const rooms::RoomVisit& visit = m_rooms->RoomWindow()->Visit();
    return visit.InGame() || visit.Launching();
}

void RaceWiring::SendRoomChat(const std::string& typed) {
    if (m_deps.fonts == nullptr) {
        return;
    }
    m_deps.commands->RoomChat(FieldsOf(m_deps.fonts->name), FieldsOf(m_deps.fonts->text),
                              lobby::ComposeChatText(m_deps.session->CurrentChatRoom(), typed));
}

CRoomsDlg* RaceWiring::BuildRoomsPanel(ShellContext& context, CPopupButton* owner) {
    RoomsDlgDeps deps;
    deps.session = m_deps.session;
    deps.commands = m_deps.commands;
    deps.windows = m_deps.windows;
    deps.prompts = m_deps.prompts;
    deps.join = &m_join;
    deps.catalogue = m_deps.catalogue;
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
    room.sendChat = [this](const std::string& typed) { SendRoomChat(typed); };
    m_rooms = new CRoomsDlg(context, owner, std::move(deps));
    return m_rooms;
}

} // namespace qorsa::desktop
