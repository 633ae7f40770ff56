#pragma once
// The rooms list's echo times: every tick, when no measuring run is still going, one worker
// thread measures the host of every room open to joiners, one echo each, and hands each time to
// the user-interface thread. The client keeps them for the session; the rooms list window
// attaches and is given the times measured so far.
#include "core/lobby/room_settings.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorsa::rooms {

// What the echo times ask of the rooms list window.
class EchoTimesView {
public:
    virtual ~EchoTimesView() = default;
    // A measured time for a room's row.
    virtual void ShowEchoTime(const std::string& roomName, int milliseconds) = 0;
};

class EchoTimes {
public:
    static constexpr int kTickMs = 5000;

    // One echo to a host: milliseconds, or nullopt. Runs on the worker thread.
    using Measure = std::function<std::optional<int>(const std::string& host)>;
    // Runs a call on the user-interface thread (queued), never on the calling one.
    using PostToUi = std::function<void(std::function<void()>)>;

    // `measure` null: the system's ICMP echo.
    EchoTimes(Measure measure, PostToUi post, EchoTimesView* view = nullptr);
    // Stops after the echo being measured and waits for the worker.
    ~EchoTimes();
    EchoTimes(const EchoTimes&) = delete;
    EchoTimes& operator=(const EchoTimes&) = delete;

    // The timer. `idle`: the driver is in a game or the list is hidden. Starts a run over the
    // rooms whose status is exactly "OPEN", "PASSWORDED" or "SOLO"; true when it did.
    // Times of rooms no longer listed are forgotten.
    bool Tick(bool idle, const std::map<std::string, lobby::RoomSettings>& rooms);

    // The window that shows the times; it is given every time kept. Null detaches it.
    void AttachView(EchoTimesView* view);
    // The room's last measured time.
    std::optional<int> TimeOf(const std::string& roomName) const;

    bool Running() const { return m_running.load(); }

private:
    void Run(std::vector<std::pair<std::string, std::string>> table);
    // On the user-interface thread.
    void Measured(const std::string& roomName, int milliseconds);

    Measure m_measure;
    PostToUi m_post;
    EchoTimesView* m_view = nullptr;
    std::map<std::string, int> m_times;
    // A posted result finds the times through this only while they exist.
    std::shared_ptr<EchoTimes*> m_self;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

} // namespace qorsa::rooms
