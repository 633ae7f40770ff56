#pragma once
// The event pump of a waited download in the program: the Qt event loop's pending events run
// while the download is waited for, so windows repaint, the lobby socket is served and a close
// button can cancel the download.
#include "core/platform/event_pump.h"

#include <QCoreApplication>

namespace qorsa::desktop {

class QtEventPump final : public platform::EventPump {
public:
    void ProcessPendingEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

} // namespace qorsa::desktop
