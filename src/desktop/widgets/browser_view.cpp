#include "desktop/widgets/browser_view.h"

#include "desktop/platform/windows1252.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHideEvent>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QStringDecoder>

#include <utility>

namespace qorsa::desktop {
namespace {

constexpr int kPagesKept = 8;
constexpr int kWorkers = 4;

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Decoded only when its size, read from its header, fits the page's budget: a few bytes of a
// compressed picture can ask for gigabytes.
QImage DecodeImage(const std::string& bytes, content::PixelBudget& budget) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!budget.Take(size.width(), size.height())) {
        return {};
    }
    return reader.read();
}

// Shown for a picture until it arrives, and for good when it fails. Never a null image: on one,
// the document's image handler reads a local file of the picture's name by itself.
QImage Placeholder() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QString DecodePage(const std::string& bytes) {
    // The service's pages are UTF-8 or, like everything else it sends, Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), bytes.size()));
    return utf8.hasError() ? FromWire(bytes) : text;
}

// The trial layout's document: it reads nothing by itself (without a view to ask, a document
// would read a picture's name as a local file).
class TrialDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl&) override {
        return type == QTextDocument::ImageResource ? QVariant(Placeholder())
                                                    : QVariant(QByteArray());
    }
};

// The page as the view shows it: reduced, and laid out once here, off the user-interface
// thread; a page whose layout takes longer than the budget is only named.
QString PreparePage(const std::string& bytes, const QUrl& url, const QFont& font, int width,
                    std::chrono::milliseconds budget) {
    const content::ReducedPage page = content::ReducePage(bytes);
    QString html = DecodePage(page.html);
    if (page.cut) {
        html += QStringLiteral("<p><i>Part of this page is not shown: it is nested too deeply, "
                               "has too many parts or is too long.</i></p>");
    }
    QElapsedTimer clock;
    clock.start();
    TrialDocument trial;
    trial.setDefaultFont(font);
    trial.setHtml(html);
    trial.setTextWidth(width);
    trial.documentLayout()->documentSize();
    if (clock.elapsed() >= budget.count()) {
        return QStringLiteral("<p>The page %1 is too complex to show here. Open it in the system "
                              "browser from this view's menu.</p>")
            .arg(url.toString().toHtmlEscaped());
    }
    return html;
}

} // namespace

struct CBrowserView::Load {
    QUrl url;
    QUrl page;
    int type = 0;
    content::FetchCaps caps;
    content::FetchCancel cancel;
};

CBrowserView::CBrowserView(content::TextFetcher* fetcher, QWidget* parent)
    : QTextBrowser(parent), m_fetcher(fetcher) {
    setOpenLinks(true);
    setOpenExternalLinks(false);
    m_pool.setMaxThreadCount(kWorkers);
    connect(this, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        m_address = url.toString();
        emit AddressChanged(m_address);
    });
}

CBrowserView::~CBrowserView() {
    Stop();
    m_pool.waitForDone();
}

void CBrowserView::SetCaps(content::FetchCaps page, content::FetchCaps image) {
    m_pageCaps = page;
    m_imageCaps = image;
}

void CBrowserView::Navigate(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (m_home.isEmpty()) {
        m_home = url.toString();
    }
    m_address = url.toString();
    // Asked for by name, a page is fetched afresh; Back and Forward show what was fetched.
    m_pages.removeIf([&](const QPair<QUrl, QString>& p) { return p.first == url; });
    if (!IsWebAddress(url)) {
        Stop();
        m_current = QUrl();
        setHtml(QStringLiteral("<p>Cannot show %1</p>").arg(address.toHtmlEscaped()));
        return;
    }
    if (url == source()) {
        reload();
    } else {
        setSource(url, QTextDocument::HtmlResource);
    }
}

void CBrowserView::GoHome() {
    if (!m_home.isEmpty()) {
        Navigate(m_home);
    }
}

void CBrowserView::Stop() {
    for (const std::shared_ptr<Load>& load : std::as_const(m_loads)) {
        load->cancel.Cancel();
    }
    m_loads.clear();
}

void CBrowserView::OpenInSystemBrowser() {
    const QUrl url(m_address);
    if (IsWebAddress(url)) {
        QDesktopServices::openUrl(url);
    }
}

QVariant CBrowserView::loadResource(int type, const QUrl& name) {
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    // Never a null answer: on one, the document reads a local file of that name by itself.
    if (!IsWebAddress(url) || m_fetcher == nullptr) {
        return QByteArray();
    }
    if (type == QTextDocument::HtmlResource) {
        CancelLoadsExcept(url);
        if (url != m_current) {
            m_pixels = std::make_shared<content::PixelBudget>();
        }
        m_current = url;
        if (m_failure.first == url) {
            return std::exchange(m_failure, {}).second;
        }
        if (const QString* page = CachedPage(url)) {
            return *page;
        }
        StartLoad(url, type);
        return QStringLiteral("<p>Loading %1</p>").arg(url.toString().toHtmlEscaped());
    }
    if (type == QTextDocument::ImageResource) {
        StartLoad(url, type);
        return Placeholder();
    }
    // Style sheets and the like are not fetched.
    return QByteArray();
}

void CBrowserView::StartLoad(const QUrl& url, int type) {
    if (m_loads.contains(url)) {
        return;
    }
    auto load = std::make_shared<Load>();
    load->url = url;
    load->page = m_current;
    load->type = type;
    load->caps = type == QTextDocument::HtmlResource ? m_pageCaps : m_imageCaps;
    m_loads.insert(url, load);
    m_requests.append(url.toString());
    content::TextFetcher* fetcher = m_fetcher;
    const std::string address = url.toString().toStdString();
    const QFont pageFont = font();
    const int width = viewport()->width();
    std::shared_ptr<content::PixelBudget> pixels = m_pixels;
    const std::chrono::milliseconds budget = m_layoutBudget;
    m_pool.start([this, load, fetcher, address, pageFont, width, pixels, budget] {
        const content::FetchResult result = fetcher->FetchCapped(address, load->caps, load->cancel);
        if (load->cancel.Requested()) {
            return;
        }
        QImage image;
        QString html;
        if (result.ok && load->type == QTextDocument::ImageResource) {
            image = DecodeImage(result.text, *pixels);
        } else if (result.ok) {
            html = PreparePage(result.text, load->url, pageFont, width, budget);
        }
        // The destructor waits for this worker, so the view is still there to post to.
        QMetaObject::invokeMethod(
            this, [this, load, result, html, image] { Finish(load, result, html, image); },
            Qt::QueuedConnection);
    });
}

void CBrowserView::Finish(const std::shared_ptr<Load>& load, const content::FetchResult& result,
                          const QString& html, const QImage& image) {
    const auto it = m_loads.constFind(load->url);
    if (it == m_loads.cend() || it->get() != load.get() || load->cancel.Requested()) {
        return;
    }
    m_loads.erase(it);
    if (load->type == QTextDocument::ImageResource) {
        document()->addResource(QTextDocument::ImageResource, load->url,
                                image.isNull() ? Placeholder() : image);
        document()->markContentsDirty(0, document()->characterCount());
        return;
    }
    const QString error = result.ok ? QString() : FromWire(result.error);
    if (result.ok) {
        RememberPage(load->url, html);
    } else {
        // Shown once; going back to the page tries again.
        m_failure = {load->url,
                     QStringLiteral("<p>The page %1 could not be loaded.</p><p>%2</p>")
                         .arg(load->url.toString().toHtmlEscaped(), error.toHtmlEscaped())};
    }
    if (load->url == m_current) {
        reload();
    }
    emit PageLoaded(load->url.toString(), error);
}

void CBrowserView::CancelLoadsExcept(const QUrl& page) {
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        if ((*it)->page != page) {
            (*it)->cancel.Cancel();
            it = m_loads.erase(it);
        } else {
            ++it;
        }
    }
}

const QString* CBrowserView::CachedPage(const QUrl& url) const {
    for (const auto& [address, html] : m_pages) {
        if (address == url) {
            return &html;
        }
    }
    return nullptr;
}

void CBrowserView::RememberPage(const QUrl& url, const QString& html) {
    m_pages.removeIf([&](const QPair<QUrl, QString>& p) { return p.first == url; });
    m_pages.append({url, html});
    while (m_pages.size() > kPagesKept) {
        m_pages.removeFirst();
    }
}

void CBrowserView::hideEvent(QHideEvent* event) {
    // Closed, not merely minimised with its window.
    if (!event->spontaneous()) {
        const auto it = m_loads.constFind(m_current);
        m_reloadOnShow = it != m_loads.cend() && (*it)->type == QTextDocument::HtmlResource;
        Stop();
    }
    QTextBrowser::hideEvent(event);
}

void CBrowserView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    // A page whose load was cancelled by the hiding loads again.
    if (std::exchange(m_reloadOnShow, false)) {
        reload();
    }
}

void CBrowserView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addAction(tr("Open in the system browser"), this, &CBrowserView::OpenInSystemBrowser);
    menu->exec(event->globalPos());
    delete menu;
}

} // namespace qorsa::desktop
