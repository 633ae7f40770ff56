#pragma once
// Runs a blocking port mapper on one worker thread, one request after another in the order
// asked, and hands each outcome to the user-interface thread. Requests still queued when the
// worker goes are carried out first, so that the last removal reaches the router before the
// program ends; each is bounded by the mapper's budget. Outcomes of those are not handed over.
#include "core/platform/port_mapper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qorsa::platform {

class PortMapWorker final : public AsyncPortMapper {
public:
    // Runs a call on the user-interface thread (queued), never on the calling one.
    using PostToUi = std::function<void(std::function<void()>)>;
    // How long one request may take, end to end.
    static constexpr int kBudgetMs = 2000;

    PortMapWorker(PortMapper& mapper, PostToUi post, int budgetMs = kBudgetMs);
    ~PortMapWorker() override;
    PortMapWorker(const PortMapWorker&) = delete;
    PortMapWorker& operator=(const PortMapWorker&) = delete;

    void Map(std::vector<PortRequest> ports, std::uint32_t leaseSeconds,
             std::function<void(MapOutcome)> done) override;
    void UnmapAll() override;

private:
    void Enqueue(std::function<void()> job);
    bool Stopping();
    void Run();

    PortMapper& m_mapper;
    PostToUi m_post;
    int m_budgetMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qorsa::platform
