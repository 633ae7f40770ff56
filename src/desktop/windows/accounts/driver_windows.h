#pragma once
// The drivers, driver profile and teams windows of the program: builds them as lobby panels and
// registers them with the lobby's dispatcher.
#include "core/accounts/driver_private_chat.h"
#include "core/lobby/lobby_views.h"
#include "desktop/windows/accounts/driver_window_deps.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

namespace qorsa::desktop {

class CDriversDlg;
class CTeamsDlg;

class DriverWindows {
public:
    // `windows` is where the dispatcher finds them; `deps.pending` must be set.
    DriverWindows(DriverWindowDeps deps, lobby::LobbyWindows& windows);

    // Sets the builders of the "Drivers Online" and "Registered Teams" panels.
    void Install(LobbyPanelBuilders& builders);

    CDriversDlg* Drivers() const { return m_drivers; }
    CTeamsDlg* Teams() const { return m_teams; }
    accounts::PendingPrivateLines& Pending() { return *m_deps.pending; }

private:
    DriverWindowDeps m_deps;
    lobby::LobbyWindows& m_windows;
    CDriversDlg* m_drivers = nullptr;
    CTeamsDlg* m_teams = nullptr;
};

} // namespace qorsa::desktop
