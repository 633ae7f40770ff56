#pragma once
// The host's game ports on his router while he hosts a room: asked for when he starts hosting,
// leased for an hour and renewed while the room lives, and removed on every way out (the room
// closes, he leaves, the program ends, the lobby is lost for good). A router that forwards a
// different public port than asked counts as a failure, since the room record carries only the
// host's address. The host is told in one line whether his game can be reached.
#include "core/platform/clock.h"
#include "core/platform/port_mapper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::rooms {

// On unless the user forwards his ports by hand ("N").
inline constexpr const char* kPortMappingKey = "QORSA\\Lobby";
inline constexpr const char* kPortMappingValue = "MapPorts";
bool PortMappingEnabled(const platform::Settings& settings);
void StorePortMappingEnabled(platform::Settings& settings, bool enabled);

class HostPortMapping {
public:
    static constexpr std::uint32_t kLeaseSeconds = 3600;
    // Renewed at half the lease, so that one lost renewal still leaves time for the next.
    static constexpr std::int64_t kRenewMs = std::int64_t{kLeaseSeconds} * 1000 / 2;
    // The router's answer counts only when it comes within this time of the request.
    static constexpr std::int64_t kAnswerMs = 2500;
    // How often Tick wants to run while mapping or mapped.
    static constexpr int kTickMs = 1000;

    // The room window's line (empty: none) and its timer for Tick.
    using ShowLine = std::function<void(const std::string& line)>;
    using SetTimer = std::function<void(bool on)>;

    HostPortMapping(platform::AsyncPortMapper& mapper, const platform::Clock& clock, ShowLine show,
                    SetTimer timer);
    // The program ends: what is mapped goes.
    ~HostPortMapping();
    HostPortMapping(const HostPortMapping&) = delete;
    HostPortMapping& operator=(const HostPortMapping&) = delete;

    // The user hosts a room whose game listens on `ports`; nothing when there are none.
    void Start(std::vector<platform::PortRequest> ports);
    // Every way out of hosting; also clears the line.
    void Stop();
    void Tick();

    bool Active() const { return !m_ports.empty(); }
    // The router forwards every port as asked.
    bool Mapped() const { return m_mapped; }
    const std::string& Line() const { return m_line; }

private:
    void Request();
    void Answered(std::uint64_t attempt, const platform::MapOutcome& outcome);
    void Fail(const platform::PortRequest& failed);
    void Show(std::string line);

    platform::AsyncPortMapper& m_mapper;
    const platform::Clock& m_clock;
    ShowLine m_show;
    SetTimer m_timer;
    std::vector<platform::PortRequest> m_ports;
    // Counts requests, so an answer for a hosting that has ended is known as such.
    std::uint64_t m_attempt = 0;
    std::optional<std::int64_t> m_answerDue;
    std::int64_t m_renewAt = 0;
    bool m_mapped = false;
    // Anything asked of the router since the last removal.
    bool m_asked = false;
    std::string m_line;
    // Outlives nothing: answers arriving after this object has gone find it expired.
    std::shared_ptr<HostPortMapping*> m_self;
};

} // namespace qorsa::rooms
