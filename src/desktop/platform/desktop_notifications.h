#pragma once
// Desktop notifications behind one small interface: the freedesktop notification service over
// D-Bus where the session offers it, else the balloon of the notification-area icon.
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace qorsa::desktop {

class NotificationBackend {
public:
    virtual ~NotificationBackend() = default;
    // Both texts are plain text, whoever chose them.
    virtual void Notify(const QString& title, const QString& text) = 0;
};

// The balloon of the notification-area icon, for 10 seconds, where the platform shows one.
class TrayNotifications final : public NotificationBackend {
public:
    explicit TrayNotifications(QSystemTrayIcon& tray) : m_tray(tray) {}
    void Notify(const QString& title, const QString& text) override;

private:
    QSystemTrayIcon& m_tray;
};

// The best backend of this platform; `tray` is the fallback and must outlive the result.
std::unique_ptr<NotificationBackend> MakeDesktopNotifications(QSystemTrayIcon& tray);

// The freedesktop service reads markup in the body when it says so ("body-markup"); plain text
// then has its "<", ">" and "&" escaped.
QString NotificationBody(const QString& text, bool serverReadsMarkup);

} // namespace qorsa::desktop
