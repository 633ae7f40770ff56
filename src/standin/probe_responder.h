#pragma once
// The host's side of the host probe: a joining client sends a fixed request to the host's UDP
// port and launches its own game once the host's game answers with anything that is not
// 20 bytes long.
#include "core/games/host_probe.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::standin {

// The request as the client sends it.
inline constexpr std::string_view kProbeRequest = games::HostProbe::kRequest;

inline bool IsProbeRequest(std::string_view datagram) {
    return datagram == kProbeRequest;
}

// The answer; its length is deliberately not 20, the length the client ignores.
inline constexpr std::string_view kProbeReply = "<<HPWsock>> TCPAckF1 2002 1.000 qorsa-standin";
static_assert(kProbeReply.size() != games::HostProbe::kNotAnAnswerLength);
inline std::string_view ProbeReply() {
    return kProbeReply;
}

// A UDP socket on all interfaces that answers every probe request to its sender. The socket
// calls are the system's own (BSD sockets, Winsock), one implementation file each.
class ProbeResponder {
public:
    ProbeResponder() = default;
    ~ProbeResponder();
    ProbeResponder(const ProbeResponder&) = delete;
    ProbeResponder& operator=(const ProbeResponder&) = delete;

    // Binds `port` (0: the system chooses). Returns the bound port, or nullopt with the
    // system's error text in Error().
    std::optional<int> Open(int port);
    // Waits up to `wait` for datagrams, then reads every datagram waiting and answers the
    // probe requests among them; returns how many were answered.
    int AnswerWithin(std::chrono::milliseconds wait);
    const std::string& Error() const { return m_error; }

private:
    // The socket handle (a descriptor, or a Winsock SOCKET); -1 when not open.
    std::intptr_t m_socket = -1;
    std::string m_error;
};

} // namespace qorsa::standin
