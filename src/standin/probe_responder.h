#pragma once
// The host's side of the host probe: a joining client sends a fixed request to the host's UDP
// port and launches its own game once the host's game answers with anything that is not
// 20 bytes long.
#include "core/games/host_probe.h"

#include <optional>
#include <string>
#include <string_view>

namespace qorsa::standin {

// The request as the client sends it.
inline constexpr std::string_view kProbeRequest = games::HostProbe::kRequest;

bool IsProbeRequest(std::string_view datagram);
// The answer; its length is deliberately not 20, the length the client ignores.
std::string_view ProbeReply();

// A UDP socket on all interfaces that answers every probe request to its sender.
class ProbeResponder {
public:
    ProbeResponder() = default;
    ~ProbeResponder();
    ProbeResponder(const ProbeResponder&) = delete;
    ProbeResponder& operator=(const ProbeResponder&) = delete;

    // Binds `port` (0: the system chooses). Returns the bound port, or nullopt with the
    // system's error text in Error().
    std::optional<int> Open(int port);
    // The descriptor to wait on for incoming datagrams; -1 when not open.
    int Descriptor() const { return m_fd; }
    // Reads every datagram waiting and answers the probe requests among them; returns how
    // many were answered.
    int AnswerPending();
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace qorsa::standin
