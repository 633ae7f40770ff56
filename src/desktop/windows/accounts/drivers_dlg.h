#pragma once
// "Drivers Online": the drivers logged in, with status, room and game icons, narrowed to the
// user's chat room on request; the driver profile drops down from its corner button.
#include "core/accounts/driver_list.h"
#include "core/lobby/lobby_views.h"
#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/windows/accounts/driver_window_deps.h"

#include <QBasicTimer>

#include <memory>
#include <set>

class QComboBox;
class QMenu;
class QModelIndex;
class QSoundEffect;
class QTreeView;

namespace qorsa::desktop {

class CDriverProfileDlg;
class DriversModel;

class CDriversDlg : public CQORSABaseDlg, public lobby::DriversView {
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 500;

    CDriversDlg(ShellContext& context, CPopupButton* owner, const DriverWindowDeps& deps);
    ~CDriversDlg() override;

    // lobby::DriversView
    bool IsOpen() const override { return IsPanelOpen(); }
    void AddOrUpdateDriver(const lobby::DriverEntry& driver) override;
    void RemoveDriver(const std::string& name) override;
    void RebuildList() override;
    void RefreshFilter() override;

    void ScrollToDriver(const std::string& name);
    // Back to the status icon once the driver's pending lines were shown.
    void RedrawDriverRow(const std::string& name);
    void SetFilter(accounts::DriversFilter filter);

    CDriverProfileDlg* Profile() const { return m_profile; }
    QTreeView* List() const { return m_list; }
    const DriversModel& Model() const { return *m_model; }
    QComboBox* FilterBox() const { return m_filter; }
    // The first cell of the driver's row; invalid when he has none.
    QModelIndex RowOf(const std::string& name) const;
    int RingCount() const { return m_rings; }
    // One blink step, as the timer makes it.
    void BlinkStep();
    // The row's context menu: "Ignore", checked while the driver is ignored (not offered for the
    // user's own row). Ctrl+I on the list toggles the current row the same way.
    std::unique_ptr<QMenu> RowMenu(const QModelIndex& row);
    void ToggleIgnored(const QModelIndex& row);

protected:
    void OnInitDialog() override;
    void OnOpened() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SetUpList();
    void SetUpRowMenu();
    accounts::DriverRow MakeRow(const lobby::DriverEntry& driver) const;
    void UpdateTitle();
    void SelectRow(const QModelIndex& row, bool openProfile);
    void CornerButton();
    void PlayRing();
    void RefillRow(const std::string& name);

    const DriverWindowDeps& m_deps;
    QWidget* m_body = nullptr;
    QTreeView* m_list;
    DriversModel* m_model;
    QComboBox* m_filter;
    CDriverProfileDlg* m_profile;
    QSoundEffect* m_ring = nullptr;
    QBasicTimer m_blinkTimer;
    accounts::AttentionBlink m_blink;
    // The senders whose rows blinked at the last step.
    std::set<std::string> m_blinking;
    accounts::DriversFilter m_filterValue = accounts::DriversFilter::AllOnline;
    // The chat room the rows were last filtered by.
    std::string m_filteredRoom;
    int m_rings = 0;
    // The number of rows the title shows.
    int m_titleRows = -1;
};

} // namespace qorsa::desktop
