#pragma once
// A lightweight in-process HTML view. Pages and images come through the program's own HTTP
// client; anything else (scripts, plug-ins) is not run. "Open in the system browser" hands the
// current address to the desktop.
#include <QTextBrowser>

namespace qorsa::content {
class TextFetcher;
}

namespace qorsa::desktop {

class CBrowserView : public QTextBrowser {
    Q_OBJECT
public:
    CBrowserView(content::TextFetcher* fetcher, QWidget* parent);

    void SetFetcher(content::TextFetcher* fetcher) { m_fetcher = fetcher; }
    void Navigate(const QString& address);
    void GoBack() { backward(); }
    void GoForward() { forward(); }
    // The home page is the first page shown.
    void GoHome();
    // Pages load synchronously and in one piece; there is nothing in flight to stop.
    void Stop() {}
    void OpenInSystemBrowser();
    QString Address() const { return m_address; }
    // Addresses this view asked the HTTP client for, oldest first.
    const QStringList& Requests() const { return m_requests; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void AddressChanged(const QString& address);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    content::TextFetcher* m_fetcher;
    QString m_address;
    QString m_home;
    QStringList m_requests;
};

} // namespace qorsa::desktop
