#pragma once
// "Driver Profile": the driver's page of the partner site above a tab control whose pages depend
// on whose profile it is: "My Profile" for the user, else "Profile" (statistic charts), "Chat"
// (private chat) and "Lap Records". Drops down from the drivers window's corner button.
#include "core/accounts/driver_charts.h"
#include "core/accounts/driver_private_chat.h"
#include "core/accounts/driver_profile.h"
#include "core/lobby/lobby_views.h"
#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/windows/accounts/driver_window_deps.h"

#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QToolButton;

namespace qorsa::desktop {

class CBrowserView;
class CChatInput;
class CQORSARichEdit;
class CDriversDlg;
class CPieChart;
class CProfileTabs;

class CDriverProfileDlg : public CQORSABaseDlg,
                          public lobby::DriverProfileView,
                          private accounts::PrivateChatView {
    Q_OBJECT
public:
    CDriverProfileDlg(ShellContext& context, CPopupButton* owner, const DriverWindowDeps& deps,
                      CDriversDlg* drivers);
    ~CDriverProfileDlg() override;

    // lobby::DriverProfileView
    bool IsOpen() const override { return IsPanelOpen(); }
    void ShowCareer(const lobby::CareerRecord& career) override;

    // Shows the selected driver's web page and asks for his career (and the user's own).
    void OpenSelected();
    // The window was closed: no driver is selected any more.
    void Closed();

    // What the window shows, for tests and accessibility checks.
    QStringList PageTexts() const;
    int CurrentPage() const;
    void SelectPage(const QString& text);
    CPieChart* Chart() const { return m_chart; }
    QPushButton* StatButton(accounts::StatButton button) const;
    CQORSARichEdit* PaneFor(const std::string& driver) const;
    CQORSARichEdit* CurrentPane() const;
    CChatInput* ChatInput() const { return m_input; }
    // "Ignore this driver" on the "Chat" page; absent without the ignore list.
    QCheckBox* IgnoreBox() const { return m_ignore; }
    QLineEdit* StatusEdit() const { return m_status; }
    QToolButton* TitleSetButton() const { return m_titleSet; }
    QPushButton* SetStatusButton() const { return m_setStatus; }
    QPushButton* UpdateProfileButton() const { return m_updateProfile; }
    QLineEdit* EmailEdit() const { return m_email; }
    QTreeWidget* LapList() const { return m_laps; }
    QLabel* TotalLabel(int column) const { return m_totals[column]; }
    CBrowserView* Browser() const { return m_browser; }
    const accounts::DriverProfileModel& Model() const { return m_model; }

protected:
    void OnInitDialog() override;
    void OnCloseButton() override;
    // A close by any way (close button, corner button, the drivers window closing) empties the
    // selected driver; the main window going to the tray does not.
    void hideEvent(QHideEvent* event) override;

private:
    // accounts::PrivateChatView
    bool HasPane(const std::string& partner) const override;
    bool IsProfileOpen() const override { return IsOpen(); }
    void DrawPrivateLine(const lobby::ChatLineFields& line) override;
    void ShowBalloon(const std::string& text) override;
    void ScrollDriverIntoView(const std::string& name) override;
    bool IsMainMinimised() const override;
    void StartAttentionTimer() override;

    QWidget* BuildMyProfilePage();
    QGroupBox* BuildStatusGroup(QWidget* page);
    QGroupBox* BuildProfileGroup(QWidget* page);
    QWidget* BuildProfilePage();
    QWidget* BuildChatPage();
    QWidget* BuildLapRecordsPage();
    void Fill();
    void ShowChart(accounts::StatButton button);
    void FillLapRecords();
    void ShowPane(const std::string& driver);
    void PrefillMyProfile();
    bool SetStatus();
    void UpdateProfile();
    void SendTyped(const std::string& typed);
    void ShowPageIndex(int index);
    void ShowIgnored();

    const DriverWindowDeps& m_deps;
    CDriversDlg* m_drivers;
    accounts::DriverProfileModel m_model;
    accounts::PrivateChat& m_privateChat;
    accounts::StatButton m_chartButton = accounts::StatButton::TotalLaps;
    std::vector<accounts::ProfilePage> m_pageOrder;

    QWidget* m_body = nullptr;
    CBrowserView* m_browser = nullptr;
    CProfileTabs* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    std::map<accounts::ProfilePage, QWidget*> m_pageWidgets;
    QToolButton* m_titleSet = nullptr;

    // "My Profile".
    QLabel* m_ownName = nullptr;
    QLabel* m_ownText = nullptr;
    QLineEdit* m_status = nullptr;
    QPushButton* m_setStatus = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLineEdit* m_realName = nullptr;
    QLineEdit* m_email = nullptr;
    QComboBox* m_country = nullptr;
    QComboBox* m_upload = nullptr;
    QComboBox* m_download = nullptr;
    QPushButton* m_updateProfile = nullptr;

    // "Profile".
    QLabel* m_name = nullptr;
    QLabel* m_profileText = nullptr;
    std::map<accounts::StatButton, QPushButton*> m_statButtons;
    CPieChart* m_chart = nullptr;

    // "Chat": one pane per partner, created the first time his profile is shown.
    QStackedWidget* m_paneStack = nullptr;
    std::map<std::string, CQORSARichEdit*> m_panes;
    CChatInput* m_input = nullptr;
    QCheckBox* m_ignore = nullptr;

    // "Lap Records".
    QTreeWidget* m_laps = nullptr;
    QLabel* m_totals[4] = {};
};

} // namespace qorsa::desktop
