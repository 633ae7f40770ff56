/*
 * Keeps a host's ports forwarded on the router and shows a line on how that went. Starting sends a
 * request whose answer is checked port by port; a complete answer sets the time for renewal, while
 * a missing or partial one shows the failure. Each request has a number, so an answer to an older
 * one is ignored.
 */
#include "core/rooms/host_port_mapping.h"

#include "core/lobby/reach_texts.h"
#include "core/platform/settings_store.h"

namespace qorsa::rooms {

bool PortMappingEnabled(const platform::Settings& settings) {
    // A missing value counts as "Y", so the mapping is on unless "N" was stored.
    return settings.GetString(kPortMappingKey, kPortMappingValue).value_or("Y") != "N";
}

void StorePortMappingEnabled(platform::Settings& settings, bool enabled) {
    settings.SetString(kPortMappingKey, kPortMappingValue, enabled ? "Y" : "N");
}

HostPortMapping::HostPortMapping(platform::AsyncPortMapper& mapper, const platform::Clock& clock,
                                 ShowLine show, SetTimer timer)
    : m_mapper(mapper), m_clock(clock), m_show(std::move(show)), m_timer(std::move(timer)),
      m_self(std::make_shared<HostPortMapping*>(this)) {}

HostPortMapping::~HostPortMapping() {
    if (m_asked) {
        m_mapper.UnmapAll();
    }
}

void HostPortMapping::Start(std::vector<platform::PortRequest> ports) {
    // Joined again after a reconnection: the mapping in place goes on.
    if (Active() && ports == m_ports) {
        return;
    }
    Stop();
    if (ports.empty()) {
        return;
    }
    m_ports = std::move(ports);
    m_timer(true);
    Request();
}

void HostPortMapping::Stop() {
    // Makes the answer to a request still under way stale, so it cannot bring the line back.
    ++m_attempt;
    // Queued behind a request still on its way, so whatever that one maps goes too.
    if (m_asked) {
        m_mapper.UnmapAll();
        m_asked = false;
    }
    // Read before the state is cleared below; the timer and the line are reset only if a mapping
    // was active.
    const bool wasActive = Active();
    m_ports.clear();
    m_answerDue.reset();
    m_mapped = false;
    if (wasActive) {
        m_timer(false);
        Show("");
    }
}

void HostPortMapping::Request() {
    const std::uint64_t attempt = ++m_attempt;
    m_asked = true;
    m_answerDue = m_clock.NowMs() + kAnswerMs;
    // The answer may come after this object is destroyed; the weak pointer then drops it.
    std::weak_ptr<HostPortMapping*> self = m_self;
    m_mapper.Map(m_ports, kLeaseSeconds, [self, attempt](const platform::MapOutcome& outcome) {
        if (const auto alive = self.lock()) {
            (*alive)->Answered(attempt, outcome);
        }
    });
}

void HostPortMapping::Tick() {
    if (!Active()) {
        return;
    }
    const std::int64_t now = m_clock.NowMs();
    // Clearing the deadline reports the failure once. The attempt number stays, so a late answer
    // is still accepted and can replace the line.
    if (m_answerDue && now >= *m_answerDue) {
        // A router that never answers is no reason to keep the host waiting for his line.
        m_answerDue.reset();
        m_mapped = false;
        Fail(m_ports.front());
        return;
    }
    if (m_mapped && now >= m_renewAt) {
        Request();
    }
}

void HostPortMapping::Answered(std::uint64_t attempt, const platform::MapOutcome& outcome) {
    if (attempt != m_attempt || !Active()) {
        return;
    }
    m_answerDue.reset();
    for (const platform::PortRequest& wanted : m_ports) {
        bool opened = false;
        for (const platform::MappedPort& got : outcome.ports) {
            // The outside port must equal the wanted one: 5000 forwarded from 5001 counts as not
            // opened.
            opened = opened || (got.request == wanted && got.externalPort == wanted.port);
        }
        if (!opened || outcome.externalAddress.empty()) {
            m_mapped = false;
            // A half-open game is no use to the other drivers; nothing stays forwarded for it.
            m_mapper.UnmapAll();
            Fail(wanted);
            return;
        }
    }
    m_mapped = true;
    m_renewAt = m_clock.NowMs() + kRenewMs;
    Show(lobby::ReachableText(outcome.externalAddress));
}

void HostPortMapping::Fail(const platform::PortRequest& failed) {
    Show(lobby::NotOpenedText(failed, m_ports));
}

void HostPortMapping::Show(std::string line) {
    // A renewal that ends in the same text does not show it again.
    if (line == m_line) {
        return;
    }
    m_line = std::move(line);
    m_show(m_line);
}

} // namespace qorsa::rooms
