#pragma once

namespace qorsa::platform {

// Lets a step that waits by design (a waited download) keep the user interface alive.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles the events that are pending now, without blocking.
    virtual void ProcessPendingEvents() = 0;
};

// For callers without an event loop (the server, tools, tests).
class NoEventPump final : public EventPump {
public:
    void ProcessPendingEvents() override {}
};

} // namespace qorsa::platform
