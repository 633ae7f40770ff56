/*
 * Joins a dialog panel with the lobby's teams view, so that lobby code can refresh the table
 * without knowing its widgets.
 */
#pragma once
// "Registered Teams": the lobby's teams, ranked by their number of members.
#include "core/lobby/lobby_views.h"
#include "desktop/accounts/driver_window_deps.h"
#include "desktop/ui/qorsa_base_dlg.h"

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
    // Held by reference, not copied: the object passed to the constructor must live longer than
    // the dialog.
    const DriverWindowDeps& m_deps;
    QWidget* m_body = nullptr;
    QTreeWidget* m_list;
};

} // namespace qorsa::desktop
