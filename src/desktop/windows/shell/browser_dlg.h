#pragma once
// The browser panel: the partner site's pages and any address the user types.
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QLineEdit>

class QLabel;
class QPushButton;

namespace qorsa::content {
class TextFetcher;
}

namespace qorsa::desktop {

class CBrowserView;
class CSkinButton;

// Enter navigates to the typed text with "http://" put in front of it.
class CQORSABrowserEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CQORSABrowserEdit(QWidget* parent) : QLineEdit(parent) {}
    void SetBrowser(CBrowserView* browser) { m_browser = browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CBrowserView* m_browser = nullptr;
};

class CBrowserDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CBrowserDlg(ShellContext& context, CPopupButton* owner, content::TextFetcher* fetcher,
                QString homePage);

    void Navigate(const QString& address);
    CBrowserView* Browser() const { return m_browser; }
    CQORSABrowserEdit* AddressEdit() const { return m_edit; }
    CSkinButton* FavouritesButton() const { return m_favourites; }
    CSkinButton* AddFavouriteButton() const { return m_addFavourite; }

protected:
    void OnInitDialog() override;

private:
    QString m_homePage;
    CBrowserView* m_browser;
    QLabel* m_scheme;
    CQORSABrowserEdit* m_edit;
    QPushButton* m_home;
    CSkinButton* m_favourites;
    CSkinButton* m_addFavourite;
    QPushButton* m_back;
    QPushButton* m_forward;
};

} // namespace qorsa::desktop
