#pragma once
// The game profiles window: per mod, the game folder, the in-game player profile and a car per
// class, with the service's page of the chosen car below. The rules are GameProfilesWindow's.
#include "core/accounts/game_profiles_window.h"
#include "core/content/package_verify.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QBasicTimer>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qorsa::content {
class Downloads;
class TextFetcher;
} // namespace qorsa::content
namespace qorsa::platform {
class Clock;
class ProcessRunner;
} // namespace qorsa::platform

namespace qorsa::desktop {

class CBrowserView;

struct GameProfilesDlgDeps {
    const content::Catalogue* catalogue = nullptr;
    const platform::PathResolver* paths = nullptr;
    platform::Prompts* prompts = nullptr;
    content::TextFetcher* fetcher = nullptr;
    content::Downloads* downloads = nullptr;
    platform::ProcessRunner* processes = nullptr;
    const platform::Clock* clock = nullptr;
    std::string serviceUrl;
    // The key the program was built with; none trusts the sample key for a local service only.
    std::optional<content::PublicKey> key;
    // Where add-on cars are unpacked, each in a fresh private folder.
    std::filesystem::path tempRoot;
    // The table as it is now and the driver's name, read each time the window opens.
    std::function<games::GameProfileTable()> table;
    std::function<std::string()> driverName;
    // Replaces, stores and announces the table.
    std::function<void(const games::GameProfileTable&)> save;
    // The folder picker; nullopt when cancelled. Empty: the platform's picker.
    std::function<std::optional<std::string>(const std::string& title)> pickFolder;
};

class CGameProfilesDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CGameProfilesDlg(ShellContext& context, CPopupButton* owner, GameProfilesDlgDeps deps);
    ~CGameProfilesDlg() override;

    accounts::GameProfilesWindow& Logic() { return *m_logic; }
    QComboBox* ModList() const { return m_mods; }
    QComboBox* ProfileNameList() const { return m_profileNames; }
    QComboBox* ClassList() const { return m_classes; }
    QComboBox* VehicleList() const { return m_vehicles; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* SaveButton() const { return m_save; }
    CBrowserView* Browser() const { return m_browser; }

    // The title row's buttons.
    void PressSave();
    void PressClose() { OnCloseButton(); }

protected:
    void OnInitDialog() override;
    void OnOpened() override;
    void OnCloseButton() override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The steps of OnInitDialog: the controls are placed before the frame's own step orders the
    // tab chain by the places, and chained again after it.
    void PlaceControls();
    void NameControls();
    void ChainTabOrder();
    void ConnectControls();
    void Render();
    void PressBrowse();

    GameProfilesDlgDeps m_deps;
    std::unique_ptr<accounts::GameProfilesWindow> m_logic;
    QLabel* m_modLabel;
    QComboBox* m_mods;
    QPushButton* m_save;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QLabel* m_profileLabel;
    QComboBox* m_profileNames;
    QLabel* m_skillLabel;
    QRadioButton* m_skills[3];
    QLabel* m_classLabel;
    QComboBox* m_classes;
    QLabel* m_vehicleLabel;
    QComboBox* m_vehicles;
    CBrowserView* m_browser;
    QBasicTimer m_poll;
    QString m_shownPage;
};

} // namespace qorsa::desktop
