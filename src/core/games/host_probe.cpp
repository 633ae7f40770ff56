/*
 * Sends the host a request datagram on each tick until a reply from the host's resolved address
 * and port sets m_answered. Ticks and readability events both read through ReadOne, and that flag,
 * once set, stops both.
 */
#include "core/games/host_probe.h"

namespace qorsa::games {

// m_hostAddress is resolved from m_host, so m_host must stay declared before it.
HostProbe::HostProbe(std::unique_ptr<platform::DatagramSocket> socket, std::string hostAddress,
                     std::uint16_t hostPort)
    : m_socket(std::move(socket)), m_host(std::move(hostAddress)),
      m_hostAddress(platform::ResolveIpv4(m_host)), m_hostPort(hostPort) {}

void HostProbe::Tick() {
    if (m_answered || !m_socket) {
        return;
    }
    m_socket->SendTo(m_host, m_hostPort, kRequest);
    ReadOne();
}

void HostProbe::OnReadable() {
    // Drained, so that a level-triggered notifier does not fire again for what was read.
    while (!m_answered && m_socket && ReadOne()) {
    }
}

bool HostProbe::ReadOne() {
    const auto datagram = m_socket->TryReceive();
    if (!datagram) {
        return false;
    }
    if (datagram->bytes.size() != kNotAnAnswerLength && !m_hostAddress.empty() &&
        datagram->fromAddress == m_hostAddress && datagram->fromPort == m_hostPort) {
        m_answered = true;
    }
    // True for a rejected datagram too, so that OnReadable goes on draining.
    return true;
}

} // namespace qorsa::games
