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
    // is not an answer.
    static constexpr std::size_t kNotAnAnswerLength = 20;

    HostProbe(std::unique_ptr<platform::DatagramSocket> socket, std::string hostAddress,
              std::uint16_t hostPort = kPort);

    // The 3000 ms tick: until the host has answered, send the request and read one datagram.
    void Tick();
    // The socket has data: read one datagram.
    void OnReadable();

    bool HostAnswered() const { return m_answered; }

private:
    void ReadOne();

    std::unique_ptr<platform::DatagramSocket> m_socket;
    std::string m_host;
    std::uint16_t m_hostPort;
    bool m_answered = false;
};

} // namespace qorsa::games
