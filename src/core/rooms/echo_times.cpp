#include "core/rooms/echo_times.h"

#include "core/rooms/rooms_list.h"

namespace qorsa::rooms {

EchoTimes::EchoTimes(Measure measure, PostToUi post, Result result)
    : m_measure(std::move(measure)), m_post(std::move(post)), m_result(std::move(result)) {}

EchoTimes::~EchoTimes() {
    m_stop = true;
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

bool EchoTimes::Tick(bool idle, const std::map<std::string, lobby::RoomSettings>& rooms) {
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
            m_post([result = m_result, room = entry.first, time = *ms] { result(room, time); });
        }
    }
    m_running = false;
}

} // namespace qorsa::rooms
