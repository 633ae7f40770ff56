/*
 * Ties the client object to Qt: it gives the client a socket to write through, a timer for its
 * reconnects and a way for its workers to reach the UI thread. The main window is attached in two
 * steps, first for prompts and then for the login panel's replies. The destructor undoes these
 * ties while the client still exists.
 */
#include "desktop/app/lobby_link.h"

#include "desktop/app/main_frame_dlg.h"
#include "desktop/windows/accounts/login_dlg.h"

#include <algorithm>

namespace qorsa::desktop {

LobbyLink::LobbyLink(app::ClientPorts ports) {
    m_reconnectTimer.setSingleShot(true);
    if (ports.transport == nullptr) {
        ports.transport = &m_socket;
    }
    // A negative delay stops the timer. A longer one than an hour is cut to 3600000 ms, which also
    // keeps the cast to int in range.
    ports.wakeIn = [this](std::int64_t ms) {
        if (ms < 0) {
            m_reconnectTimer.stop();
        } else {
            m_reconnectTimer.start(static_cast<int>(std::min<std::int64_t>(ms, 3600000)));
        }
    };
    if (!ports.postToUi) {
        ports.postToUi = [this](std::function<void()> call) {
            QMetaObject::invokeMethod(&m_uiQueue, std::move(call), Qt::QueuedConnection);
        };
    }
    m_client = std::make_unique<app::Client>(std::move(ports));
    m_socket.SetConnection(&m_client->Connection());
    m_client->AttachReconnectView(this);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, [this] { m_client->ReconnectTick(); });
}

LobbyLink::~LobbyLink() {
    m_reconnectTimer.stop();
    m_socket.SetConnection(nullptr);
    m_client->AttachReconnectView(nullptr);
    m_client->AttachPrompts(nullptr);
}

void LobbyLink::AttachMain(CMainFrameDlg& main) {
    m_client->AttachPrompts(&main.StatusPrompts());
    m_client->Windows().main = &main;
    m_main = &main;
}

void LobbyLink::AttachPanels(CMainFrameDlg& main) {
    m_client->Windows().login = main.LoginPanel();
    m_client->Windows().registration = main.LoginPanel();
}

void LobbyLink::ShowReconnectState(const std::string& status, bool cancellable) {
    if (m_main != nullptr) {
        m_main->ShowReconnect(status, cancellable);
    }
}

} // namespace qorsa::desktop
