#pragma once
// What the host is told about whether the other drivers' games can reach his: the client's line
// after asking the router, and the lobby's word when its own probe went unanswered. Both give
// the same advice.
#include "core/platform/port_mapper.h"

#include <string>
#include <vector>

namespace qorsa::lobby {

// The ports a host's game of the F1 2002 family listens on: the game port (UDP and TCP) and
// the host probe's port.
std::vector<platform::PortRequest> F12002HostPorts();

// "forward UDP 3397 and 17677 to this computer, or turn on UPnP or NAT-PMP on the router":
// the UDP ports of `ports`, each once, in their order.
std::string ForwardAdvice(const std::vector<platform::PortRequest>& ports);

// "Your game can be reached at 7.7.7.2"
std::string ReachableText(const std::string& externalAddress);

// "Your router did not open UDP port 3397: " and the advice.
std::string NotOpenedText(const platform::PortRequest& failed,
                          const std::vector<platform::PortRequest>& ports);

// The lobby's word to the host when nothing answered its probe: "No driver can reach your game
// at 7.7.7.2: " and the advice.
std::string UnreachableText(const std::string& address,
                            const std::vector<platform::PortRequest>& ports);

} // namespace qorsa::lobby
