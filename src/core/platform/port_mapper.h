#pragma once
// Asking the home router to forward ports to this machine (NAT-PMP, UPnP-IGD). The mapper is
// blocking and is only ever called from one worker thread; PortMapWorker runs it there and
// hands its outcomes back to the user-interface thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::platform {

enum class PortProtocol { Udp, Tcp };

// "UDP" or "TCP", as routers and users name them.
std::string_view ProtocolName(PortProtocol protocol);

// A port this machine listens on, wanted under the same number on the router's public side.
struct PortRequest {
    PortProtocol protocol = PortProtocol::Udp;
    std::uint16_t port = 0;

    bool operator==(const PortRequest&) const = default;
};

// What the router did with one request: the public port it forwards, 0 when it refused.
struct MappedPort {
    PortRequest request;
    std::uint16_t externalPort = 0;

    bool operator==(const MappedPort&) const = default;
};

struct MapOutcome {
    // The router's public address in dotted form; empty when no router answered.
    std::string externalAddress;
    // One entry per request, in the order asked.
    std::vector<MappedPort> ports;
    // Which protocol the router answered ("NAT-PMP", "UPnP-IGD"); empty when none.
    std::string method;

    bool operator==(const MapOutcome&) const = default;
};

class PortMapper {
public:
    virtual ~PortMapper() = default;
    // Maps every port for `leaseSeconds`, or renews the lease when asked again; returns within
    // about `budgetMs` whatever the router does.
    virtual MapOutcome Map(const std::vector<PortRequest>& ports, std::uint32_t leaseSeconds,
                           int budgetMs) = 0;
    // Removes every mapping this mapper has made, and only those: a router keeps other
    // machines' mappings of the same public ports, which are not ours to remove.
    virtual void UnmapAll(int budgetMs) = 0;
};

// The asynchronous face of a mapper, as the user-interface thread sees it.
class AsyncPortMapper {
public:
    virtual ~AsyncPortMapper() = default;
    // `done` runs on the user-interface thread, later, never during this call.
    virtual void Map(std::vector<PortRequest> ports, std::uint32_t leaseSeconds,
                     std::function<void(MapOutcome)> done) = 0;
    virtual void UnmapAll() = 0;
};

} // namespace qorsa::platform
