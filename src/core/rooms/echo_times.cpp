/*
 * Measures rooms' hosts on a worker thread and keeps the results on the user-interface thread. A
 * tick copies names and hosts into a table for the worker, which posts each time back; only the
 * posted call touches the kept times and the view, so neither needs a lock.
 */
#include "core/rooms/echo_times.h"

#include "core/rooms/echo_packet.h"
#include "core/rooms/echo_socket.h"
#include "core/rooms/rooms_list.h"

namespace qorsa::rooms {

EchoTimes::EchoTimes(Measure measure, PostToUi post, EchoTimesView* view)
    : m_measure(std::move(measure)), m_post(std::move(post)), m_view(view),
      m_self(std::make_shared<EchoTimes*>(this)) {
    if (!m_measure) {
        m_measure = [](const std::string& host) { return MeasureEcho(host, kEchoWaitMs); };
    }
}

EchoTimes::~EchoTimes() {
    // Read between two hosts, so the join waits for at most one measurement.
    m_stop = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

bool EchoTimes::Tick(bool idle, const std::map<std::string, lobby::RoomSettings>& rooms) {
    // Done before the idle test, so times of vanished rooms go even while no run may start.
    std::erase_if(m_times, [&](const auto& kept) { return rooms.count(kept.first) == 0; });
    if (idle || m_running) {
        return false;
    }
    // The previous run has ended; its thread is gone once joined.
    if (m_worker.joinable()) {
        m_worker.join();
    }

    std::vector<std::pair<std::string, std::string>> pinged;
    for (const auto& [name, room] : rooms) {
        if (IsPingedStatus(room.RoomStatus)) {
            pinged.emplace_back(name, room.RoomInfo);
        }
    }
    // Set before the thread starts: a run over an empty table could otherwise clear the flag
    // first, and it would then stay true and block later runs.
    m_running = true;
    // The worker owns its copy of the table; the user-interface thread never shares it.
    m_worker = std::thread([this, t = std::move(pinged)]() mutable { Run(std::move(t)); });
    return true;
}

void EchoTimes::Run(std::vector<std::pair<std::string, std::string>> table) {
    for (const auto& entry : table) {
        if (m_stop) {
            break;
        }
        if (const auto ms = m_measure(entry.second)) {
            // Holds a weak pointer because the queued call may run after this object is gone.
            m_post([self = std::weak_ptr<EchoTimes*>(m_self), room = entry.first, time = *ms] {
                if (const auto times = self.lock()) {
                    (*times)->Measured(room, time);
                }
            });
        }
    }
    m_running = false;
}

void EchoTimes::Measured(const std::string& roomName, int milliseconds) {
    m_times[roomName] = milliseconds;
    if (m_view != nullptr) {
        m_view->ShowEchoTime(roomName, milliseconds);
    }
}

void EchoTimes::AttachView(EchoTimesView* view) {
    m_view = view;
    if (m_view != nullptr) {
        for (const auto& [room, ms] : m_times) {
            m_view->ShowEchoTime(room, ms);
        }
    }
}

std::optional<int> EchoTimes::TimeOf(const std::string& roomName) const {
    const auto it = m_times.find(roomName);
    return it == m_times.end() ? std::nullopt : std::optional(it->second);
}

} // namespace qorsa::rooms
