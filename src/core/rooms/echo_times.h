#pragma once
// The rooms list's echo times: every tick, when no measuring run is still going, one worker
// thread measures the host of every room open to joiners, one echo each, and hands each time to
// the user-interface thread.
#include "core/lobby/room_settings.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorsa::rooms {

class EchoTimes {
public:
    static constexpr int kTickMs = 5000;

    // One echo to a host: milliseconds, or nullopt. Runs on the worker thread.
    using Measure = std::function<std::optional<int>(const std::string& host)>;
    // Runs a call on the user-interface thread (queued), never on the calling one.
    using PostToUi = std::function<void(std::function<void()>)>;
    // A measured time for a room's row; called on the user-interface thread.
    using Result = std::function<void(const std::string& roomName, int milliseconds)>;

    EchoTimes(Measure measure, PostToUi post, Result result);
    // Stops after the echo being measured and waits for the worker.
    ~EchoTimes();
    EchoTimes(const EchoTimes&) = delete;
    EchoTimes& operator=(const EchoTimes&) = delete;

    // The timer. `idle`: the driver is in a game or the list is hidden. Starts a run over the
    // rooms whose status is exactly "OPEN", "PASSWORDED" or "SOLO"; true when it did.
    bool Tick(bool idle, const std::map<std::string, lobby::RoomSettings>& rooms);

    bool Running() const { return m_running.load(); }

private:
    void Run(std::vector<std::pair<std::string, std::string>> table);

    Measure m_measure;
    PostToUi m_post;
    Result m_result;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

} // namespace qorsa::rooms
