/*
 * Gives elapsed time through an interface, so that callers can be handed another time source than
 * the steady clock.
 */
#pragma once
#include <chrono>
#include <cstdint>

namespace qorsa::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::int64_t NowMs() const = 0;
    // Cuts the fraction off: 1999 ms gives 1.
    std::int64_t NowSeconds() const { return NowMs() / 1000; }
};

class SteadyClock final : public Clock {
public:
    std::int64_t NowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace qorsa::platform
