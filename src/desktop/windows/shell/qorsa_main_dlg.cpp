/*
 * Puts up a strip with one button that opens a menu, and a menu whose buttons open lobby panels or
 * pages of the partner site. CQORSAStartDlg creates the menu while it initialises and toggles it
 * twice, so the menu's own set-up runs at once: buttons first, then the panels that take those
 * buttons as owners, then the click handlers. A click toggles a panel or sends the one browser
 * panel to a page, and then closes the menu through its owner button.
 */
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include "core/app/window_places.h"
#include "core/common/skin_images.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/shell/browser_dlg.h"
#include "desktop/windows/shell/empty_panel_dlg.h"

namespace qorsa::desktop {

// The size is the extent of the button grid: 119 + 81 = 200 wide and 96 + 23 = 119 high, so moving
// buttons in CreateButtons can mean changing it here.
CQORSAMainDlg::CQORSAMainDlg(ShellContext& context, CPopupButton* owner,
                             LobbyPanelBuilders builders, content::TextFetcher* fetcher,
                             QString partnerUrl)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kMenuPlace), owner, false, QPoint(0, 25),
                    QSize(200, 119)),
      m_builders(std::move(builders)), m_fetcher(fetcher), m_partnerUrl(std::move(partnerUrl)) {
    // The right column ends at 48 + 16 = 64 of 119 units, which leaves an area without a button;
    // these settings keep Qt from filling it with a background.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

CPopupButton* CQORSAMainDlg::PanelButton(std::string_view name, int x, int y, int w, int h,
                                         const char* tip, const common::SkinFaces& faces) {
    auto* button = new CPopupButton(Context().skin, this);
    PlaceDlu(button, x, y, w, h);
    button->SetSkin(faces);
    button->setToolTip(QString::fromLatin1(tip));
    RegisterControl(button, name, app::kFixed);
    return button;
}

// AttachPanels dereferences the buttons and ConnectButtons copies their pointers into its
// handlers, so both have to follow CreateButtons.
void CQORSAMainDlg::OnInitDialog() {
    CreateButtons();
    CQORSABaseDlg::OnInitDialog();
    AttachPanels();
    ConnectButtons();
}

void CQORSAMainDlg::CreateButtons() {
    m_profiles =
        PanelButton("GameProfiles", 0, 0, 119, 28, "Game Profiles", common::skin::kGameProfiles);
    m_chat = PanelButton("Chat", 0, 28, 119, 23, "QORSA Main chat room", common::skin::kMainChat);
    m_drivers =
        PanelButton("Drivers", 0, 51, 119, 23, "View Drivers Online", common::skin::kDriversOnline);
    m_rooms = PanelButton("Rooms", 0, 74, 119, 23, "View Open Rooms", common::skin::kOpenRooms);
    m_teams = PanelButton("Teams", 0, 96, 119, 23, "View Team Information", common::skin::kTeams);
    m_forum = PanelButton("Forums", 119, 0, 81, 16, "View QORSA Forums", common::skin::kForums);
    m_download = PanelButton("Downloads", 119, 16, 81, 16, "QORSA/Torqly Download section",
                             common::skin::kDownloads);
    m_browserButton =
        PanelButton("WebBrowser", 119, 32, 81, 16, "Open Web Browser", common::skin::kWebBrowser);
    m_help = PanelButton("HelpGuide", 119, 48, 81, 16, "QORSA Main Help Guide",
                         common::skin::kHelpGuide);
}

void CQORSAMainDlg::AttachPanel(CPopupButton* button, const LobbyPanelBuilders::Builder& builder,
                                const char* name, const char* title, QSize size) {
    // An empty std::function would throw when called, so it is tested first. A builder that
    // returns null also ends in the empty panel; name, title and size serve just that fallback.
    CQORSABaseDlg* panel = builder ? builder(Context(), button) : nullptr;
    if (panel == nullptr) {
        panel = new CEmptyPanelDlg(Context(), button, QString::fromLatin1(name),
                                   QString::fromLatin1(title), size);
    }
    button->Attach(panel, false, false);
}

void CQORSAMainDlg::AttachPanels() {
    AttachPanel(m_chat, m_builders.chat, app::kChatPlace, "QORSA Chat", QSize(300, 180));
    AttachPanel(m_rooms, m_builders.rooms, app::kRoomsPlace, "Active Rooms", QSize(300, 140));
    AttachPanel(m_drivers, m_builders.drivers, app::kDriversPlace, "Drivers Online",
                QSize(220, 180));
    AttachPanel(m_profiles, m_builders.gameProfiles, app::kGameProfilesPlace, "Game Profiles",
                QSize(300, 200));
    // Kept in m_browser with its own type because ShowPage needs Navigate. The URL is expected
    // without a trailing slash, since the paths given to ShowPage bring their own.
    m_browser = new CBrowserDlg(Context(), m_browserButton, m_fetcher, m_partnerUrl + "/");
    m_browserButton->Attach(m_browser, false, false);
    AttachPanel(m_teams, m_builders.teams, app::kTeamsPlace, "Registered Teams", QSize(250, 150));
}

void CQORSAMainDlg::ConnectButtons() {
    for (CPopupButton* button :
         {m_profiles, m_chat, m_drivers, m_rooms, m_teams, m_browserButton}) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            button->Toggle();
            // A refresh also follows a click that closes the panel; an empty function is skipped.
            if (button == m_rooms && m_builders.refreshRooms) {
                m_builders.refreshRooms();
            }
            if (button == m_drivers && m_builders.refreshDrivers) {
                m_builders.refreshDrivers();
            }
            CloseMenu();
        });
    }
    connect(m_forum, &QAbstractButton::clicked, this,
            [this] { ShowPage(QStringLiteral("/forum/index.php?c=9")); });
    connect(m_help, &QAbstractButton::clicked, this,
            [this] { ShowPage(QStringLiteral("/forum/viewtopic.php?t=320")); });
    connect(m_download, &QAbstractButton::clicked, this,
            [this] { ShowPage(QStringLiteral("/forum/dload.php")); });
}

void CQORSAMainDlg::OpenBrowserPanelIfClosed() {
    m_browserButton->Open();
}

// Needs the set-up of OnInitDialog, as m_browserButton and m_browser are null before it. Opening
// instead of toggling keeps a browser that is already open on screen while its page changes.
void CQORSAMainDlg::ShowPage(const QString& path) {
    OpenBrowserPanelIfClosed();
    m_browser->Navigate(m_partnerUrl + path);
    CloseMenu();
}

void CQORSAMainDlg::CloseMenu() {
    if (Owner() != nullptr) {
        Owner()->Close();
    }
}

// The button exists from construction on, while MenuPanel() stays null until OnInitDialog.
CQORSAStartDlg::CQORSAStartDlg(ShellContext& context, CPopupButton* owner,
                               LobbyPanelBuilders builders, content::TextFetcher* fetcher,
                               QString partnerUrl)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kStartPlace), owner, false, QPoint(-15, -200),
                    QSize(83, 18)),
      m_menuButton(new CPopupButton(context.skin, this)), m_builders(std::move(builders)),
      m_fetcher(fetcher), m_partnerUrl(std::move(partnerUrl)) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CQORSAStartDlg::OnInitDialog() {
    PlaceDlu(m_menuButton, 0, 0, 68, 14);
    m_menuButton->setText(QStringLiteral("QORSA >>"));
    RegisterControl(m_menuButton, "Menu", app::kFixed);
    CQORSABaseDlg::OnInitDialog();
    m_menuButton->SetSkin(common::skin::kMenu);
    m_menu = new CQORSAMainDlg(Context(), m_menuButton, m_builders, m_fetcher, m_partnerUrl);
    m_menuButton->Attach(m_menu, true, false);
    connect(m_menuButton, &QAbstractButton::clicked, m_menuButton, &CPopupButton::Toggle);
    // Opening once builds the menu and its panels; the menu then starts closed.
    const bool fade = Context().fade;
    // The context is shared by reference, so the earlier value is put back after both toggles;
    // setting true instead would turn fading on where it was off.
    Context().fade = false;
    m_menuButton->Toggle();
    m_menuButton->Toggle();
    Context().fade = fade;
}

} // namespace qorsa::desktop
