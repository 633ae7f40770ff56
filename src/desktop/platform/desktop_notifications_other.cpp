// Platforms without the freedesktop service: the notification-area balloon.
#include "desktop/platform/desktop_notifications.h"

namespace qorsa::desktop {

std::unique_ptr<NotificationBackend> MakeDesktopNotifications(QSystemTrayIcon& tray) {
    return std::make_unique<TrayNotifications>(tray);
}

} // namespace qorsa::desktop
