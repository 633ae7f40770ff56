/*
 * Shows the tray balloon for ten seconds, and escapes a notification body only for a server that
 * reads markup.
 */
#include "desktop/platform/desktop_notifications.h"

#include <QSystemTrayIcon>

namespace qorsa::desktop {

void TrayNotifications::Notify(const QString& title, const QString& text) {
    m_tray.showMessage(title, text, QSystemTrayIcon::NoIcon, 10000);
}

QString NotificationBody(const QString& text, bool serverReadsMarkup) {
    return serverReadsMarkup ? text.toHtmlEscaped() : text;
}

} // namespace qorsa::desktop
