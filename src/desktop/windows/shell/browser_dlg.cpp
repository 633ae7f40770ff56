/*
 * Runs a small web panel: a page view, an address field behind a fixed scheme label, and a row of
 * buttons. Enter in the field, the home, back and forward buttons and Navigate all end in calls on
 * CBrowserView. Its AddressChanged signal carries the address back to the status line and the
 * field. OnInitDialog places the controls, connects them and then loads the home page.
 */
#include "desktop/windows/shell/browser_dlg.h"

#include "core/app/window_places.h"
#include "core/common/skin_images.h"
#include "core/content/browser_address.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/popup_button.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace qorsa::desktop {

void CQORSABrowserEdit::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main key as Return and the keypad's as Enter. The key is consumed here, so
    // QLineEdit does not see it; with no browser set it is handled as usual.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_browser) {
        // Always prefixed, even when the text already names a scheme.
        m_browser->Navigate(QStringLiteral("http://") + text());
        // Once the field has lost focus, later AddressChanged signals may rewrite its text.
        m_browser->setFocus();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// Only creates the widgets; the home page address is kept for OnInitDialog to load.
CBrowserDlg::CBrowserDlg(ShellContext& context, CPopupButton* owner, content::TextFetcher* fetcher,
                         QString homePage)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kWebPlace), owner, true, QPoint(100, 100),
                    QSize(411, 162)),
      m_homePage(std::move(homePage)) {
    m_browser = new CBrowserView(fetcher, this);
    m_scheme = new QLabel(QStringLiteral("http://"), this);
    m_edit = new CQORSABrowserEdit(this);
    m_home = new QPushButton(QStringLiteral("Home"), this);
    m_favourites = new CSkinButton(context.skin, this);
    m_addFavourite = new CSkinButton(context.skin, this);
    m_back = new QPushButton(this);
    m_forward = new QPushButton(this);
}

void CBrowserDlg::OnInitDialog() {
    // The rows meet without gaps, in dialog units: the page from 14 to 123, the address to 135,
    // the buttons to 149, which leaves 13 of the 162 at the bottom. The button row ends at 371 +
    // 40 = 411, the full width.
    PlaceDlu(m_browser, 0, 14, 411, 109);
    PlaceDlu(m_scheme, 0, 123, 27, 12);
    PlaceDlu(m_edit, 26, 123, 385, 12);
    PlaceDlu(m_home, 0, 135, 300, 14);
    PlaceDlu(m_favourites, 300, 135, 16, 14);
    PlaceDlu(m_addFavourite, 316, 135, 16, 14);
    PlaceDlu(m_back, 332, 135, 39, 14);
    PlaceDlu(m_forward, 371, 135, 40, 14);
    m_scheme->setAutoFillBackground(true);
    m_scheme->setAlignment(Qt::AlignCenter);
    // Extra height goes to the page; the two rows below it follow the bottom edge.
    RegisterControl(m_browser, "Page", app::kStretchRightDown);
    RegisterControl(m_scheme, "Scheme", app::kFollowBottom);
    RegisterControl(m_edit, "Address", app::kFollowBottomStretchRight);
    RegisterControl(m_home, "Home", app::kFollowBottomStretchRight);
    RegisterControl(m_favourites, "Favourites", app::kFollowBottomRight);
    RegisterControl(m_addFavourite, "AddFavourite", app::kFollowBottomRight);
    RegisterControl(m_back, "Back", app::kFollowBottomRight);
    RegisterControl(m_forward, "Forward", app::kFollowBottomRight);
    SetTitleText(QStringLiteral("Web Browser"));
    SetStatusText(QString());
    CQORSABaseDlg::OnInitDialog();

    m_edit->SetBrowser(m_browser);
    m_favourites->SetSkin(common::skin::kFavourites);
    m_addFavourite->SetSkin(common::skin::kAddFavourite);
    m_back->setIcon(Context().skin.Icon(common::skin::kBrowserBack));
    m_forward->setIcon(Context().skin.Icon(common::skin::kBrowserForward));
    m_home->setToolTip(QStringLiteral("Home"));
    m_favourites->setToolTip(QStringLiteral("Favourites"));
    m_addFavourite->setToolTip(QStringLiteral("Add Favourite"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_forward->setToolTip(QStringLiteral("Forward"));
    m_browser->setAccessibleName(QStringLiteral("Web page"));
    m_scheme->setBuddy(m_edit);
    m_edit->setAccessibleName(QStringLiteral("Address"));
    // Back and forward carry an icon and no text, so they need a name for screen readers; their
    // tooltips are set above, before this call.
    NameByToolTip(m_back);
    NameByToolTip(m_forward);
    connect(m_home, &QPushButton::clicked, m_browser, &CBrowserView::GoHome);
    connect(m_back, &QPushButton::clicked, m_browser, &CBrowserView::GoBack);
    connect(m_forward, &QPushButton::clicked, m_browser, &CBrowserView::GoForward);
    connect(m_browser, &CBrowserView::AddressChanged, this, [this](const QString& address) {
        // The status line takes the address unchanged, the field what AddressFieldText makes of
        // it.
        SetStatusText(address);
        // The page on screen, also one a menu button opened; what the user types stays.
        if (!m_edit->hasFocus() || m_edit->text().isEmpty()) {
            m_edit->setText(
                QString::fromStdString(content::AddressFieldText(address.toStdString())));
        }
    });

    // The field has focus but is still empty, so the handler above fills in the home page's
    // address all the same.
    m_edit->setFocus();
    m_browser->Stop();
    // Has to follow the connect above, or an address signalled during this call would be missed.
    m_browser->Navigate(m_homePage);
}

void CBrowserDlg::Navigate(const QString& address) {
    // Comes first because OnInitDialog loads the home page: an address requested before that ran
    // would be replaced by it.
    Create();
    m_browser->Navigate(address);
}

} // namespace qorsa::desktop
