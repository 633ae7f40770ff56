#pragma once
// The home router's port forwarding through its own protocols: NAT-PMP first (libnatpmp), then
// UPnP-IGD (miniupnpc). Blocking; PortMapWorker calls it from its thread only.
#include "core/platform/port_mapper.h"

#include <string>
#include <vector>

namespace qorsa::platform {

class RouterPortMapper final : public PortMapper {
public:
    MapOutcome Map(const std::vector<PortRequest>& ports, std::uint32_t leaseSeconds,
                   int budgetMs) override;
    void UnmapAll(int budgetMs) override;

private:
    enum class Method { None, NatPmp, Upnp };

    // Within `budgetMs`; an outcome without an external address when the router did not answer.
    MapOutcome MapNatPmp(const std::vector<PortRequest>& ports, std::uint32_t leaseSeconds,
                         int budgetMs);
    MapOutcome MapUpnp(const std::vector<PortRequest>& ports, std::uint32_t leaseSeconds,
                       int budgetMs);
    void UnmapNatPmp(int budgetMs);
    void UnmapUpnp();

    // How the ports in m_mapped were mapped, and where to remove them.
    Method m_method = Method::None;
    std::vector<PortRequest> m_mapped;
    std::string m_controlUrl;
    std::string m_serviceType;
};

} // namespace qorsa::platform
