#include "core/games/host_probe.h"

namespace qorsa::games {

HostProbe::HostProbe(std::unique_ptr<platform::DatagramSocket> socket, std::string hostAddress,
                     std::uint16_t hostPort)
    : m_socket(std::move(socket)), m_host(std::move(hostAddress)), m_hostPort(hostPort) {}

void HostProbe::Tick() {
    if (m_answered || !m_socket) {
        return;
    }
    m_socket->SendTo(m_host, m_hostPort, kRequest);
    ReadOne();
}

void HostProbe::OnReadable() {
    if (!m_answered && m_socket) {
        ReadOne();
    }
}

void HostProbe::ReadOne() {
    const auto datagram = m_socket->TryReceive();
    if (datagram && datagram->size() != kNotAnAnswerLength) {
        m_answered = true;
    }
}

} // namespace qorsa::games
