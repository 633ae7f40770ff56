#pragma once
// Tells the lobby when the host's race starts and ends. F1 2002 family games keep a replay
// marker file while a recorded run is on; the Ubi games give no such sign, so their race
// counts as started at the first tick and its end is never reported.
#include <filesystem>
#include <optional>
#include <string>

namespace qorsa::games {

class RaceMonitor {
public:
    // `replayMarker` empty for games without one.
    void Start(std::filesystem::path replayMarker, bool isHost, std::string roomName);
    void Stop();

    // The 5000 ms tick; `markerExists` is whether the marker file is there now. Returns the
    // command to send to the lobby, if any.
    std::optional<std::string> Tick(bool markerExists);
    // The same, looking at the file system. A marker that was there before the start, untouched
    // since, is what a game that ended without removing it (a crash) left: no race of this run.
    std::optional<std::string> Tick();

    bool Active() const { return m_active; }
    bool Racing() const { return m_racing; }
    const std::filesystem::path& ReplayMarker() const { return m_marker; }

private:
    std::filesystem::path m_marker;
    // When the marker found at the start was last written; empty once the game has rewritten or
    // removed it.
    std::optional<std::filesystem::file_time_type> m_leftOver;
    std::string m_room;
    bool m_isHost = false;
    bool m_active = false;
    bool m_racing = false;
};

} // namespace qorsa::games
