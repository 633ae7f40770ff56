/*
 * Builds the lookups, journal and launcher that one client needs to start a race and hands them by
 * pointer to the rooms list and its room window. The list's callbacks also point back here, so
 * this object has to stay alive while the panel can still call it. When a game ends, the step set
 * in the constructor goes to the room's visit if a room window exists, and otherwise straight to
 * the launcher.
 */
#include "desktop/windows/rooms/race_wiring.h"

#include "desktop/windows/rooms/room_dlg.h"

namespace qorsa::desktop {

// Members are built in their declared order: m_deps first because the others read from it, then
// the lookup, journal and watch that the launcher takes. The pointers dereferenced here must not
// be null.
RaceWiring::RaceWiring(RaceWiringDeps deps)
    : m_deps(std::move(deps)), m_race(*m_deps.catalogue, *m_deps.profiles),
      m_journal(m_deps.journalFile), m_watch(*m_deps.watch),
      m_launcher(m_race, *m_deps.paths, m_journal, *m_deps.prompts, m_deps.download,
                 m_deps.physicsScratch, m_watch),
      m_join(m_race, *m_deps.paths, *m_deps.prompts,
             [profiles = m_deps.profiles] { return !profiles->Table().empty(); }) {
    // Without an appearance there is no chat sender, and the rooms panel's sendChat then drops
    // what is typed.
    if (m_deps.appearance != nullptr) {
        m_chat = std::make_unique<chat::ChatSender>(*m_deps.commands, *m_deps.session,
                                                    *m_deps.appearance);
    }
    m_deps.setGameEndedStep([this] { ReturnFromGame(); });
}

void RaceWiring::ReturnFromGame() {
    if (m_rooms && m_rooms->RoomWindow()) {
        m_rooms->RoomWindow()->Visit().ReturnFromGame();
    } else {
        // With no room window there is no visit to finish the race, so the launcher restores the
        // files directly.
        m_launcher.RestoreFiles();
    }
}

RaceWiring::~RaceWiring() = default;

bool RaceWiring::InGame() const {
    // m_rooms is a QPointer, so it reads as null again once the panel has been destroyed.
    if (!m_rooms || m_rooms->RoomWindow() == nullptr) {
        return false;
    }
    const rooms::RoomVisit& visit = m_rooms->RoomWindow()->Visit();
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
    deps.inGame = [this] { return InGame(); };
    deps.measureEcho = m_deps.measureEcho;
    deps.echoTickMs = m_deps.echoTickMs;
    deps.buildCreateRoom = m_deps.buildCreateRoom;
    deps.viewRoom = m_deps.viewRoom;
    deps.viewOpen = m_deps.viewOpen;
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
        if (m_chat) {
            m_chat->Send(chat::ChatMode::Room, typed);
        }
    };
    room.appearance = m_deps.appearance;
    m_rooms = new CRoomsDlg(context, owner, std::move(deps));
    return m_rooms;
}

} // namespace qorsa::desktop
