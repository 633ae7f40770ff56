// The freedesktop notification service (org.freedesktop.Notifications) on the session bus, and
// the notification-area balloon when the session has no such service. Every call is
// asynchronous: the user-interface thread never waits for the bus.
#include "desktop/platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QVariantMap>

namespace qorsa::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

class FreedesktopNotifications final : public NotificationBackend {
public:
    explicit FreedesktopNotifications(QSystemTrayIcon& tray)
        : m_fallback(tray), m_bus(QDBusConnection::sessionBus()) {
        // Until the service says otherwise, the body is escaped as if it read markup.
        auto* watcher = new QDBusPendingCallWatcher(
            m_bus.asyncCall(Call(QStringLiteral("GetCapabilities"), {})), &m_context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                         [this](QDBusPendingCallWatcher* call) {
                             const QDBusPendingReply<QStringList> reply = *call;
                             if (reply.isError()) {
                                 m_missing = true;
                             } else {
                                 m_readsMarkup =
                                     reply.value().contains(QStringLiteral("body-markup"));
                             }
                             call->deleteLater();
                         });
    }

    void Notify(const QString& title, const QString& text) override {
        if (m_missing) {
            m_fallback.Notify(title, text);
            return;
        }
        // The summary is never markup.
        auto* watcher = new QDBusPendingCallWatcher(
            m_bus.asyncCall(
                Call(QStringLiteral("Notify"),
                     {QStringLiteral("QORSA 2"), 0u, QStringLiteral("qorsa"), title,
                      NotificationBody(text, m_readsMarkup), QStringList(), QVariantMap(), 10000})),
            &m_context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                         [this, title, text](QDBusPendingCallWatcher* call) {
                             if (call->isError()) {
                                 m_missing = true;
                                 m_fallback.Notify(title, text);
                             }
                             call->deleteLater();
                         });
    }

private:
    // A message built by hand: an interface object would introspect the service first, and
    // wait for it.
    static QDBusMessage Call(const QString& method, const QList<QVariant>& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(kService), QString::fromLatin1(kPath),
            QString::fromLatin1(kService), method);
        message.setArguments(arguments);
        return message;
    }

    TrayNotifications m_fallback;
    QDBusConnection m_bus;
    // Owns the watchers; they end with the backend.
    QObject m_context;
    bool m_readsMarkup = true;
    bool m_missing = false;
};

} // namespace

std::unique_ptr<NotificationBackend> MakeDesktopNotifications(QSystemTrayIcon& tray) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        return std::make_unique<TrayNotifications>(tray);
    }
    return std::make_unique<FreedesktopNotifications>(tray);
}

} // namespace qorsa::desktop
