#pragma once
// A client of an F1 2002 family room waits until the host's game answers on the probe port
// before starting its own game, so that it connects to a host that is really there.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/udp_socket.h"

namespace qorsa::games {

class HostProbe {
public:
    static constexpr std::uint16_t kPort = 17677;
    static constexpr std::string_view kRequest = "<<HPWsock>> TCPReqF1 2002 1.000";
    // The host's game answers with anything but this length; an echo of a 20-byte datagram
    // is not an answer. Nor is anything from another sender than the host's address and port,
    // such as the request itself looped back on a machine that runs host and client.
    static constexpr std::size_t kNotAnAnswerLength = 20;

    HostProbe(std::unique_ptr<platform::DatagramSocket> socket, std::string hostAddress,
              std::uint16_t hostPort = kPort);

    // The 3000 ms tick: until the host has answered, send the request and read one datagram.
    void Tick();
    // The socket has data: read what is waiting.
    void OnReadable();

    bool HostAnswered() const { return m_answered; }
    // The socket to watch for readability; null when the probe has none.
    const platform::DatagramSocket* Socket() const { return m_socket.get(); }

private:
    // Reads one datagram; false when none was waiting.
    bool ReadOne();

    std::unique_ptr<platform::DatagramSocket> m_socket;
    std::string m_host;
    // The host's address in dotted form: only datagrams from it (and the host's port) count.
    std::string m_hostAddress;
    std::uint16_t m_hostPort;
    bool m_answered = false;
};

} // namespace qorsa::games
