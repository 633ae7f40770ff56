#pragma once
// A lightweight in-process HTML view. Pages and images come through the program's own HTTP
// client on worker threads, each within a size cap and a time cap, so a slow or endless web
// server never holds the user interface or the lobby connection. A page is reduced to a bounded
// subset of HTML (content::ReducePage) and laid out once on the worker as a trial; one whose
// trial takes longer than kLayoutBudget is shown as a message instead, so the layout the view
// then makes on the user-interface thread is bounded too. Pictures are decoded only within a
// page's pixel budget. Asking for another page or
// hiding the view cancels what is still loading. Nothing else is read: no scripts, no plug-ins,
// no local files. "Open in the system browser" hands the current address to the desktop.
#include "core/content/page_reducer.h"
#include "core/content/text_fetcher.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QTextBrowser>
#include <QThreadPool>
#include <QUrl>

#include <memory>

class QImage;

namespace qorsa::desktop {

class CBrowserView : public QTextBrowser {
    Q_OBJECT
public:
    // The caps of a page's HTML and of each of its images.
    static constexpr content::FetchCaps kPageCaps{2 * 1024 * 1024, std::chrono::seconds(30)};
    static constexpr content::FetchCaps kImageCaps{4 * 1024 * 1024, std::chrono::seconds(30)};
    // The longest trial layout of a page on the worker; one that takes as long is shown as a
    // message.
    static constexpr std::chrono::milliseconds kLayoutBudget{300};

    CBrowserView(content::TextFetcher* fetcher, QWidget* parent);
    // Cancels every load and waits for the workers, which a cancel ends at once.
    ~CBrowserView() override;

    void SetFetcher(content::TextFetcher* fetcher) { m_fetcher = fetcher; }
    void SetCaps(content::FetchCaps page, content::FetchCaps image);
    void SetLayoutBudget(std::chrono::milliseconds budget) { m_layoutBudget = budget; }
    void Navigate(const QString& address);
    void GoBack() { backward(); }
    void GoForward() { forward(); }
    // The home page is the first page shown.
    void GoHome();
    // Cancels every load in flight; the page keeps what it shows.
    void Stop();
    bool IsLoading() const { return !m_loads.isEmpty(); }
    void OpenInSystemBrowser();
    QString Address() const { return m_address; }
    // Addresses this view asked the HTTP client for, oldest first.
    const QStringList& Requests() const { return m_requests; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void AddressChanged(const QString& address);
    // A page's HTML has arrived (`error` empty) or its load failed with `error`.
    void PageLoaded(const QString& address, const QString& error);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Load;

    void StartLoad(const QUrl& url, int type);
    void Finish(const std::shared_ptr<Load>& load, const content::FetchResult& result,
                const QString& html, const QImage& image);
    // Cancels the loads that belong to any page but `page`.
    void CancelLoadsExcept(const QUrl& page);
    const QString* CachedPage(const QUrl& url) const;
    void RememberPage(const QUrl& url, const QString& html);

    content::TextFetcher* m_fetcher;
    content::FetchCaps m_pageCaps = kPageCaps;
    content::FetchCaps m_imageCaps = kImageCaps;
    std::chrono::milliseconds m_layoutBudget = kLayoutBudget;
    QString m_address;
    QString m_home;
    QStringList m_requests;
    // The page being shown or loaded; its images belong to it.
    QUrl m_current;
    // The HTML (or failure message) of the last few pages, newest last, for Back and Forward.
    QList<QPair<QUrl, QString>> m_pages;
    // The message of the last failed page load, until it is shown.
    QPair<QUrl, QString> m_failure;
    bool m_reloadOnShow = false;
    QHash<QUrl, std::shared_ptr<Load>> m_loads;
    // What the pictures of the page being shown may still take.
    std::shared_ptr<content::PixelBudget> m_pixels = std::make_shared<content::PixelBudget>();
    QThreadPool m_pool;
};

} // namespace qorsa::desktop
