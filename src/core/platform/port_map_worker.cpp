/*
 * Queues mapper calls as closures and runs them on a thread that lives as long as the object. Map
 * and UnmapAll only enqueue and return, Run takes jobs out in order, and results leave through the
 * post callback. The mutex guards the queue and the stop flag.
 */
#include "core/platform/port_map_worker.h"

namespace qorsa::platform {

// The thread starts in its own initialiser, so every member Run uses must be declared before
// m_thread.
PortMapWorker::PortMapWorker(PortMapper& mapper, PostToUi post, int budgetMs)
    : m_mapper(mapper), m_post(std::move(post)), m_budgetMs(budgetMs), m_thread([this] { Run(); }) {
}

PortMapWorker::~PortMapWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PortMapWorker::Map(std::vector<PortRequest> ports, std::uint32_t leaseSeconds,
                        std::function<void(MapOutcome)> done) {
    Enqueue([this, ports = std::move(ports), leaseSeconds, done = std::move(done)] {
        MapOutcome outcome = m_mapper.Map(ports, leaseSeconds, m_budgetMs);
        // Once the worker is going, so is the user-interface thread's side: nobody to tell.
        if (!Stopping()) {
            m_post([done, outcome = std::move(outcome)] { done(outcome); });
        }
    });
}

bool PortMapWorker::Stopping() {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void PortMapWorker::UnmapAll() {
    Enqueue([this] { m_mapper.UnmapAll(m_budgetMs); });
}

void PortMapWorker::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void PortMapWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Waking with an empty queue means stop was asked; until then queued jobs still run.
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked: the job itself takes the mutex in Stopping.
        job();
    }
}

} // namespace qorsa::platform
