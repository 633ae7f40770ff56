#pragma once
// One client per user: a local socket named for the user. A later process that finds it taken
// gives up; other processes may send "reopen" to bring the running lobby back into view.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace qorsa::desktop {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // The socket name of the current user.
    static QString DefaultName();
    // Takes the name; false while another live process holds it. A name left behind by a
    // process that died is taken over.
    bool Claim();
    bool IsClaimed() const { return m_server.isListening(); }
    // Asks the process holding `name` to come back into view; false when nobody answers.
    static bool SendReopen(const QString& name, int timeoutMs = 1000);

signals:
    void ReopenRequested();

private:
    void OnConnection();

    QString m_name;
    QLocalServer m_server;
};

} // namespace qorsa::desktop
