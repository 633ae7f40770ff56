#pragma once
// The member list panel of the room window: the drivers of the current room with their ready
// icons and the network figures the room gives each of them.
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <cstdint>
#include <functional>
#include <string>

class QTreeWidget;

namespace qorsa::desktop {

class CSkinButton;

class CRoomDriversDlg : public CQORSABaseDlg, public lobby::RoomDriversView {
    Q_OBJECT
public:
    // `hostName`: the room window's host of the joined room; `modName`: the name of a mod.
    CRoomDriversDlg(ShellContext& context, CPopupButton* owner, const lobby::LobbySession& session,
                    std::function<std::string()> hostName, std::function<std::string(int)> modName,
                    std::uint32_t background);

    bool IsOpen() const override { return IsPanelOpen(); }
    void Refresh() override;
    void DriverReady(const std::string& driverName, const std::string& readyState) override;

    QTreeWidget* List() const { return m_list; }
    CSkinButton* KickButton() const { return m_kick; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;

private:
    void SetColumns();
    void SetReadyIcon(int row, int icon);

    const lobby::LobbySession& m_session;
    std::function<std::string()> m_hostName;
    std::function<std::string(int)> m_modName;
    // 0x00BBGGRR, the chat panes' background.
    std::uint32_t m_background;
    QTreeWidget* m_list;
    CSkinButton* m_kick;
    bool m_columnsSet = false;
    int m_columns = 0;
};

} // namespace qorsa::desktop
