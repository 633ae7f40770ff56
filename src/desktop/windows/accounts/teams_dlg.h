/*
 * A window with a single list that it refills from the session's directory on opening and on each
 * Refresh once it is created.
 */
#pragma once
// "Registered Teams": the lobby's teams, ranked by their number of members.
#include "core/lobby/lobby_views.h"
#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/windows/accounts/driver_window_deps.h"

class QTreeWidget;

namespace qorsa::desktop {

class CTeamsDlg : public CQORSABaseDlg, public lobby::TeamsView {
    Q_OBJECT
public:
    CTeamsDlg(ShellContext& context, CPopupButton* owner, const DriverWindowDeps& deps);

    bool IsOpen() const override { return IsPanelOpen(); }
    void Refresh() override;
    QTreeWidget* List() const { return m_list; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;

private:
    // Kept by reference, so the caller's object must outlive this window.
    const DriverWindowDeps& m_deps;
    QWidget* m_body = nullptr;
    QTreeWidget* m_list;
};

} // namespace qorsa::desktop
