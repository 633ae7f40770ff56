// Whether a host's game can be reached: the probe series a race start begins (host_reach.h),
// and the word to the host when it went unanswered.
#include "core/lobby/reach_texts.h"
#include "lobbyd/lobby.h"

namespace qorsa::lobbyd {

void Lobby::AttachProbe(platform::DatagramSocket* socket) {
    m_reach = HostReach(m_settings.reach, socket);
}

void Lobby::ProbeAnswer(const std::string& address, std::uint16_t port, std::size_t length) {
    m_reach.Received(address, port, length);
}

void Lobby::ProbeHost(ClientId host, const Session& s, const Room& room) {
    m_reach.Start(host, room.settings, s.address, m_now);
}

void Lobby::TickReach(Clock::time_point now) {
    for (const HostReach::Unanswered& u : m_reach.Tick(now)) {
        const Session* s = Find(u.host);
        const Room* room = FindRoom(u.room);
        // Only the host, still in the room he launched, hears it; a game closed meanwhile has
        // nothing to say.
        if (s == nullptr || room == nullptr || s->room != u.room || !room->launched ||
            room->settings.HostName != s->name) {
            continue;
        }
        Send(u.host, "SERVER_ROOM_CHAT",
             lobby::UnreachableText(u.address, lobby::F12002HostPorts()));
    }
}

} // namespace qorsa::lobbyd
