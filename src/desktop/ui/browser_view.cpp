/*
 * A text browser that shows web pages fetched through a TextFetcher. Navigate and clicked links
 * both end in QTextBrowser's setSource, which calls loadResource for the page; the images and
 * style sheets it names come through loadResource too. m_address follows the current page so that
 * the context menu can hand it to the system browser.
 */
#include "desktop/ui/browser_view.h"

#include "core/content/text_fetcher.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>

namespace qorsa::desktop {
namespace {

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

CBrowserView::CBrowserView(content::TextFetcher* fetcher, QWidget* parent)
    : QTextBrowser(parent), m_fetcher(fetcher) {
    setOpenLinks(true);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        m_address = url.toString();
        emit AddressChanged(m_address);
    });
}

void CBrowserView::Navigate(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    // The first address given becomes home, and later ones leave it alone.
    if (m_home.isEmpty()) {
        m_home = url.toString();
    }
    m_address = url.toString();
    if (!IsWebAddress(url)) {
        setHtml(QStringLiteral("<p>Cannot show %1</p>").arg(address.toHtmlEscaped()));
        return;
    }
    // Naming the type keeps Qt from guessing it from the file name's ending.
    setSource(url, QTextDocument::HtmlResource);
}

void CBrowserView::GoHome() {
    if (!m_home.isEmpty()) {
        Navigate(m_home);
    }
}

void CBrowserView::OpenInSystemBrowser() {
    const QUrl url(m_address);
    // A refused address also sits in m_address, so the scheme is checked again here.
    if (IsWebAddress(url)) {
        QDesktopServices::openUrl(url);
    }
}

QVariant CBrowserView::loadResource(int type, const QUrl& name) {
    // Only web addresses are fetched: a page cannot make the view read local files.
    if (!IsWebAddress(name) || m_fetcher == nullptr) {
        return {};
    }
    m_requests.append(name.toString());
    const content::FetchResult result = m_fetcher->FetchText(name.toString().toStdString());
    if (!result.ok) {
        // Only a failed page gets a visible notice; a failed image or style sheet yields an empty
        // result.
        if (type == QTextDocument::HtmlResource) {
            return QStringLiteral("<p>The page %1 could not be loaded.</p>")
                .arg(name.toString().toHtmlEscaped());
        }
        return {};
    }
    const QByteArray bytes(result.text.data(), static_cast<qsizetype>(result.text.size()));
    if (type == QTextDocument::ImageResource) {
        return QImage::fromData(bytes);
    }
    if (type == QTextDocument::HtmlResource) {
        return QString::fromUtf8(bytes);
    }
    return bytes;
}

void CBrowserView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addAction(tr("Open in the system browser"), this, &CBrowserView::OpenInSystemBrowser);
    menu->exec(event->globalPos());
    // exec() returns once the menu has closed, and the standard menu belongs to the caller, so it
    // is deleted here.
    delete menu;
}

} // namespace qorsa::desktop
