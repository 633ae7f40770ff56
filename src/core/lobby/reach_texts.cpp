/*
 * Builds the sentences a host reads about his ports; both failure texts state their own cause,
 * then end in ForwardAdvice, which turns a port list into one instruction.
 */
#include "core/lobby/reach_texts.h"

#include <algorithm>

namespace qorsa::lobby {

using platform::PortProtocol;
using platform::PortRequest;

std::vector<PortRequest> F12002HostPorts() {
    return {{PortProtocol::Udp, 3397}, {PortProtocol::Tcp, 3397}, {PortProtocol::Udp, 17677}};
}

std::string ForwardAdvice(const std::vector<PortRequest>& ports) {
    std::vector<std::uint16_t> udp;
    for (const PortRequest& p : ports) {
        // TCP entries and repeats are skipped and first-seen order is kept, so the list from
        // F12002HostPorts becomes 3397, 17677.
        if (p.protocol == PortProtocol::Udp &&
            std::find(udp.begin(), udp.end(), p.port) == udp.end()) {
            udp.push_back(p.port);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < udp.size(); ++i) {
        if (i > 0) {
            // Only the last of several ports gets " and ": 1, 2, 3 reads "1, 2 and 3".
            list += i + 1 == udp.size() ? " and " : ", ";
        }
        list += std::to_string(udp[i]);
    }
    return "forward UDP " + list + " to this computer, or turn on UPnP or NAT-PMP on the router";
}

std::string ReachableText(const std::string& externalAddress) {
    return "Your game can be reached at " + externalAddress;
}

// The advice is built from `ports` alone; `failed` only names the port in the opening words.
std::string NotOpenedText(const PortRequest& failed, const std::vector<PortRequest>& ports) {
    return "Your router did not open " + std::string(platform::ProtocolName(failed.protocol)) +
           " port " + std::to_string(failed.port) + ": " + ForwardAdvice(ports);
}

std::string UnreachableText(const std::string& address, const std::vector<PortRequest>& ports) {
    return "No driver can reach your game at " + address + ": " + ForwardAdvice(ports);
}

} // namespace qorsa::lobby
