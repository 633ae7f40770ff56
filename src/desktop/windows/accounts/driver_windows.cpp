/*
 * Hands the lobby two builders that create the drivers and teams windows on demand, record them
 * where the dispatcher looks for them, and clear those records when Qt destroys a window.
 */
#include "desktop/windows/accounts/driver_windows.h"

#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/accounts/teams_dlg.h"

#include <QObject>

#include <stdexcept>

namespace qorsa::desktop {

DriverWindows::DriverWindows(DriverWindowDeps deps, lobby::LobbyWindows& windows)
    : m_deps(std::move(deps)), m_windows(windows) {
    // Checked here because Pending() and the profile window later dereference these pointers
    // without a test.
    if (m_deps.pending == nullptr || m_deps.privateChat == nullptr) {
        throw std::invalid_argument("the driver windows need the client's private lines");
    }
}

// The builders and the destroyed handlers capture this, so the object must outlive both the
// builders and the windows they make.
void DriverWindows::Install(LobbyPanelBuilders& builders) {
    builders.drivers = [this](ShellContext& context, CPopupButton* button) -> CQORSABaseDlg* {
        m_drivers = new CDriversDlg(context, button, m_deps);
        m_windows.drivers = m_drivers;
        // The profile already exists, since the drivers window creates it in its constructor.
        m_windows.driverProfile = m_drivers->Profile();
        // The windows belong to the main window; the lobby must not call them once gone.
        QObject::connect(m_drivers, &QObject::destroyed, [this] {
            m_windows.drivers = nullptr;
            m_windows.driverProfile = nullptr;
            m_drivers = nullptr;
        });
        return m_drivers;
    };
    builders.teams = [this](ShellContext& context, CPopupButton* button) -> CQORSABaseDlg* {
        m_teams = new CTeamsDlg(context, button, m_deps);
        m_windows.teams = m_teams;
        QObject::connect(m_teams, &QObject::destroyed, [this] {
            m_windows.teams = nullptr;
            m_teams = nullptr;
        });
        return m_teams;
    };
}

} // namespace qorsa::desktop
