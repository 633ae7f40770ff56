#pragma once
// The menu panel: nine buttons from which every lobby panel and the partner site's pages are
// reached. Each lobby panel is created here and attached to its button.
#include "desktop/widgets/qorsa_base_dlg.h"

#include <functional>

namespace qorsa::content {
class TextFetcher;
}

namespace qorsa::desktop {

class CBrowserDlg;
class CPopupButton;

// Builders of the lobby panels; an empty builder gives an empty framed panel.
struct LobbyPanelBuilders {
    using Builder = std::function<CQORSABaseDlg*(ShellContext&, CPopupButton*)>;
    Builder gameProfiles;
    Builder chat;
    Builder drivers;
    Builder rooms;
    Builder teams;
    // Asked after the rooms and drivers buttons have toggled their panels.
    std::function<void()> refreshRooms;
    std::function<void()> refreshDrivers;
};

class CQORSAMainDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CQORSAMainDlg(ShellContext& context, CPopupButton* owner, LobbyPanelBuilders builders,
                  content::TextFetcher* fetcher, QString partnerUrl);

    CPopupButton* GameProfilesButton() const { return m_profiles; }
    CPopupButton* ChatButton() const { return m_chat; }
    CPopupButton* DriversButton() const { return m_drivers; }
    CPopupButton* RoomsButton() const { return m_rooms; }
    CPopupButton* TeamsButton() const { return m_teams; }
    CPopupButton* BrowserButton() const { return m_browserButton; }
    CSkinButton* ForumButton() const { return m_forum; }
    CSkinButton* DownloadButton() const { return m_download; }
    CSkinButton* HelpButton() const { return m_help; }
    CBrowserDlg* BrowserPanel() const { return m_browser; }

    void OpenBrowserPanelIfClosed();
    void ShowPage(const QString& path);

protected:
    void OnInitDialog() override;

private:
    CPopupButton* PanelButton(std::string_view name, int x, int y, int w, int h, const char* tip,
                              const common::SkinFaces& faces);
    // The steps of OnInitDialog, in order.
    void CreateButtons();
    void AttachPanels();
    void ConnectButtons();
    // The panel the builder makes, or an empty one where this build has none.
    void AttachPanel(CPopupButton* button, const LobbyPanelBuilders::Builder& builder,
                     const char* name, const char* title, QSize size);
    void CloseMenu();

    LobbyPanelBuilders m_builders;
    content::TextFetcher* m_fetcher;
    QString m_partnerUrl;
    CPopupButton* m_profiles = nullptr;
    CPopupButton* m_chat = nullptr;
    CPopupButton* m_drivers = nullptr;
    CPopupButton* m_rooms = nullptr;
    CPopupButton* m_teams = nullptr;
    CPopupButton* m_browserButton = nullptr;
    CSkinButton* m_forum = nullptr;
    CSkinButton* m_download = nullptr;
    CSkinButton* m_help = nullptr;
    CBrowserDlg* m_browser = nullptr;
};

// The small strip after login whose "QORSA >>" button opens the menu panel.
class CQORSAStartDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CQORSAStartDlg(ShellContext& context, CPopupButton* owner, LobbyPanelBuilders builders,
                   content::TextFetcher* fetcher, QString partnerUrl);

    CPopupButton* MenuButton() const { return m_menuButton; }
    CQORSAMainDlg* MenuPanel() const { return m_menu; }

protected:
    void OnInitDialog() override;

private:
    CPopupButton* m_menuButton;
    CQORSAMainDlg* m_menu = nullptr;
    LobbyPanelBuilders m_builders;
    content::TextFetcher* m_fetcher;
    QString m_partnerUrl;
};

} // namespace qorsa::desktop
