#pragma once
// Keeps the Qt event loop running while a step waits by design.
#include "core/platform/event_pump.h"

#include <QCoreApplication>

namespace qorsa::desktop {

class QtEventPump final : public platform::EventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
};

} // namespace qorsa::desktop
