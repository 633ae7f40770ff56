/*
 * Asks the router for its external address and for port forwardings, and removes them later. Map
 * tries NAT-PMP on part of the time budget and UPnP on what is left; the protocol that yields an
 * external address is stored in m_method, which steers later renewals and the removal. Granted
 * ports gather in m_mapped without duplicates, and UnmapAll goes through that list with the
 * remembered protocol. Each call opens its own session, so only the method, the port list and the
 * UPnP control URL and service type last between calls.
 */
#include "core/platform/router/router_port_mapper.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>

#include <arpa/inet.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace qorsa::platform {
namespace {

using Steady = std::chrono::steady_clock;

// NAT-PMP gets this share of the budget: a router without it usually says so at once (the
// request is refused), but one that drops it silently must leave UPnP its turn.
constexpr int kNatPmpShare = 2;
constexpr const char* kDescription = "QORSA host";

int NatPmpProtocol(PortProtocol protocol) {
    return protocol == PortProtocol::Tcp ? NATPMP_PROTOCOL_TCP : NATPMP_PROTOCOL_UDP;
}

// One NAT-PMP exchange: the response to the request just sent, or nullopt when the router
// refused, failed or did not answer by `deadline`.
std::optional<natpmpresp_t> NatPmpAnswer(natpmp_t& session, Steady::time_point deadline) {
    for (;;) {
        natpmpresp_t response{};
        // Besides reading, this call resends the request once its retry time has come, so it must
        // run after every wait, whether data arrived or the wait timed out. That is why the result
        // of select is not looked at.
        const int r = readnatpmpresponseorretry(&session, &response);
        if (r == 0) {
            return response;
        }
        if (r != NATPMP_TRYAGAIN) {
            return std::nullopt;
        }
        const auto left = deadline - Steady::now();
        if (left <= Steady::duration::zero()) {
            return std::nullopt;
        }
        timeval retry{};
        getnatpmprequesttimeout(&session, &retry);
        const long long leftUs =
            std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        const long long retryUs = static_cast<long long>(retry.tv_sec) * 1000000 + retry.tv_usec;
        // Waits until the next resend or the deadline, whichever is sooner; an overdue resend
        // gives 0. With 250 ms to the resend and 100 ms left, the wait is 100000 microseconds,
        // split below into 0 s and 100000 us.
        const long long waitUs = std::clamp<long long>(std::min(retryUs, leftUs), 0, leftUs);
        timeval wait{static_cast<time_t>(waitUs / 1000000),
                     static_cast<suseconds_t>(waitUs % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(session.s, &readable);
        ::select(session.s + 1, &readable, nullptr, nullptr, &wait);
    }
}

// A negative budget counts as zero, so the deadline is then already reached.
Steady::time_point After(int ms) {
    return Steady::now() + std::chrono::milliseconds(std::max(ms, 0));
}

// Gives 0 once the deadline has passed, which MapUpnp takes as no time to try.
int MsLeft(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

} // namespace

MapOutcome RouterPortMapper::Map(const std::vector<PortRequest>& ports, std::uint32_t leaseSeconds,
                                 int budgetMs) {
    const auto deadline = After(budgetMs);
    // A renewal goes the way the first mapping went.
    if (m_method != Method::Upnp) {
        // With a budget of 3000 ms and no method known yet, NAT-PMP may use 1500 ms. If the router
        // refuses after 200 ms, UPnP gets the remaining 2800. A known NAT-PMP router gets the full
        // 3000, and UPnP follows only if time is left.
        MapOutcome outcome = MapNatPmp(
            ports, leaseSeconds, m_method == Method::NatPmp ? budgetMs : budgetMs / kNatPmpShare);
        // The address alone decides success: a port refused over NAT-PMP stays in the outcome with
        // external port 0 and is not retried over UPnP.
        if (!outcome.externalAddress.empty()) {
            return outcome;
        }
    }
    return MapUpnp(ports, leaseSeconds, MsLeft(deadline));
}

MapOutcome RouterPortMapper::MapNatPmp(const std::vector<PortRequest>& ports,
                                       std::uint32_t leaseSeconds, int budgetMs) {
    const auto deadline = After(budgetMs);
    MapOutcome outcome;
    natpmp_t session{};
    // The two zeros let libnatpmp find the default gateway itself.
    if (initnatpmp(&session, 0, 0) < 0) {
        return outcome;
    }
    std::optional<natpmpresp_t> address;
    // The address request doubles as the test for NAT-PMP support; no port is requested until it
    // has been answered.
    if (sendpublicaddressrequest(&session) >= 0) {
        address = NatPmpAnswer(session, deadline);
    }
    if (!address || address->type != NATPMP_RESPTYPE_PUBLICADDRESS) {
        closenatpmp(&session);
        return outcome;
    }
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address->pnu.publicaddress.addr, dotted, sizeof dotted);
    outcome.externalAddress = dotted;
    outcome.method = "NAT-PMP";
    m_method = Method::NatPmp;
    for (const PortRequest& p : ports) {
        MappedPort mapped{p, 0};
        if (sendnewportmappingrequest(&session, NatPmpProtocol(p.protocol), p.port, p.port,
                                      leaseSeconds) >= 0) {
            if (const auto answer = NatPmpAnswer(session, deadline)) {
                // The router may grant another public port than the one asked for, for example
                // 50000 for 3397, so the granted number is reported. It stays 0 when no answer
                // came.
                mapped.externalPort = answer->pnu.newportmapping.mappedpublicport;
            }
        }
        // Whatever public port the router chose is ours to remove again.
        if (mapped.externalPort != 0 &&
            std::find(m_mapped.begin(), m_mapped.end(), p) == m_mapped.end()) {
            m_mapped.push_back(p);
        }
        outcome.ports.push_back(mapped);
    }
    closenatpmp(&session);
    return outcome;
}

MapOutcome RouterPortMapper::MapUpnp(const std::vector<PortRequest>& ports,
                                     std::uint32_t leaseSeconds, int budgetMs) {
    MapOutcome outcome;
    if (budgetMs <= 0) {
        return outcome;
    }
    int error = 0;
    // Half the budget goes to waiting for devices, but at least 100 ms: 3000 gives 1500, while 150
    // gives 100 instead of 75.
    UPNPDev* devices = upnpDiscover(std::max(budgetMs / 2, 100), nullptr, nullptr,
                                    UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    const int found = devices ? UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan) : 0;
    freeUPNPDevlist(devices);
    // Codes 1 and 2 stand for an Internet gateway. Any other nonzero code still leaves URLs
    // allocated, hence the separate release before returning.
    if (found != 1 && found != 2) {
        if (found != 0) {
            FreeUPNPUrls(&urls);
        }
        return outcome;
    }
    char external[40] = {};
    // Without an external address no port is mapped and m_method keeps its value, so Map returns
    // an empty outcome.
    if (UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external) ==
            UPNPCOMMAND_SUCCESS &&
        external[0] != '\0') {
        outcome.externalAddress = external;
        outcome.method = "UPnP-IGD";
        m_method = Method::Upnp;
        // Copied because FreeUPNPUrls releases the originals below, while UnmapUpnp needs them in
        // a later call.
        m_controlUrl = urls.controlURL;
        m_serviceType = data.first.servicetype;
        const std::string lease = std::to_string(leaseSeconds);
        for (const PortRequest& p : ports) {
            const std::string port = std::to_string(p.port);
            const char* proto = p.protocol == PortProtocol::Tcp ? "TCP" : "UDP";
            int r =
                UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port.c_str(),
                                    port.c_str(), lan, kDescription, proto, nullptr, lease.c_str());
            if (r == 725) {
                // OnlyPermanentLeasesSupported: removed by hand at the end instead.
                r = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port.c_str(),
                                        port.c_str(), lan, kDescription, proto, nullptr, "0");
            }
            const bool ok = r == UPNPCOMMAND_SUCCESS;
            // A renewal maps the same ports again; the search keeps each one listed once, so it is
            // removed once.
            if (ok && std::find(m_mapped.begin(), m_mapped.end(), p) == m_mapped.end()) {
                m_mapped.push_back(p);
            }
            outcome.ports.push_back({p, ok ? p.port : std::uint16_t{0}});
        }
    }
    FreeUPNPUrls(&urls);
    return outcome;
}

// The list is emptied even if the router did not confirm the removals. m_method is kept, so a
// later Map starts with the same protocol.
void RouterPortMapper::UnmapAll(int budgetMs) {
    if (m_method == Method::NatPmp) {
        UnmapNatPmp(budgetMs);
    } else if (m_method == Method::Upnp) {
        UnmapUpnp();
    }
    m_mapped.clear();
}

void RouterPortMapper::UnmapNatPmp(int budgetMs) {
    const auto deadline = After(budgetMs);
    natpmp_t session{};
    if (initnatpmp(&session, 0, 0) < 0) {
        return;
    }
    for (const PortRequest& p : m_mapped) {
        // A lifetime of 0 removes the mapping of this private port.
        if (sendnewportmappingrequest(&session, NatPmpProtocol(p.protocol), p.port, 0, 0) >= 0) {
            // The answer's content does not matter, but waiting for it lets a lost request be
            // resent. All removals share one deadline.
            NatPmpAnswer(session, deadline);
        }
    }
    closenatpmp(&session);
}

// Uses the stored control URL, so no new discovery is needed. The external port to delete equals
// p.port, because MapUpnp asks for the same number on both sides.
void RouterPortMapper::UnmapUpnp() {
    for (const PortRequest& p : m_mapped) {
        const std::string port = std::to_string(p.port);
        UPNP_DeletePortMapping(m_controlUrl.c_str(), m_serviceType.c_str(), port.c_str(),
                               p.protocol == PortProtocol::Tcp ? "TCP" : "UDP", nullptr);
    }
}

} // namespace qorsa::platform
