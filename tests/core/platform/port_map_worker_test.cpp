// The port mapper's worker: the router is asked off the calling thread, the answers come back
// through the post function only, and what is queued when the worker goes still reaches the
// router, in order.
#include "core/platform/port_map_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace qorsa::platform {
namespace {

// A router that answers only when the test lets it.
struct HeldMapper final : PortMapper {
    MapOutcome Map(const std::vector<PortRequest>& ports, std::uint32_t lease,
                   int budgetMs) override {
        Note("map " + std::to_string(ports.size()) + " for " + std::to_string(lease) + "s within " +
             std::to_string(budgetMs) + "ms");
        release.get_future().wait();
        return {"7.7.7.2", {{ports.at(0), ports.at(0).port}}, "NAT-PMP"};
    }
    void UnmapAll(int budgetMs) override {
        Note("unmap within " + std::to_string(budgetMs) + "ms");
    }
    void Note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        threads.push_back(std::this_thread::get_id());
    }

    std::promise<void> release;
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
};

TEST(PortMapWorkerTest, AsksOffTheCallersThreadAndAnswersThroughThePost) {
    HeldMapper mapper;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::vector<MapOutcome> outcomes;
    {
        PortMapWorker worker(mapper, [&](std::function<void()> call) {
            std::lock_guard lock(postedMutex);
            posted.push_back(std::move(call));
        });
        // Returns while the router has not answered: the caller is never held up.
        worker.Map({{PortProtocol::Udp, 3397}}, 3600,
                   [&](const MapOutcome& outcome) { outcomes.push_back(outcome); });
        worker.UnmapAll();
        EXPECT_TRUE(outcomes.empty());
        mapper.release.set_value();
        // The answer waits for the user-interface thread to run it.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(postedMutex);
                if (!posted.empty()) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(outcomes.empty());
        // The worker goes with the removal perhaps still queued: it is carried out first.
    }
    EXPECT_EQ(mapper.calls,
              (std::vector<std::string>{"map 1 for 3600s within 2000ms", "unmap within 2000ms"}));
    for (const auto& id : mapper.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].externalAddress, "7.7.7.2");
}

} // namespace
} // namespace qorsa::platform
