#pragma once
// The create-room panel and, in view mode, the "Room Details" panel: four pages of controls over
// the core's CreateRoomForm, the Accept button and the hidden track download panel.
#include "core/games/track_download.h"
#include "core/rooms/create_room_accept.h"
#include "core/rooms/create_room_form.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QMap>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;

namespace qorsa::accounts {
class PasswordProtector;
}
namespace qorsa::lobby {
class LobbyCommands;
class LobbySession;
} // namespace qorsa::lobby
namespace qorsa::platform {
class Prompts;
}

namespace qorsa::desktop {

class CCreateRoomDlg;
class CSkinButton;
class CTrackDownloadDlg;

// What the window needs from the program.
struct CreateRoomDeps {
    const content::Catalogue* catalogue = nullptr;
    // The user's game profiles; read afresh whenever the lists are refilled.
    const games::GameProfileTable* profiles = nullptr;
    lobby::LobbySession* session = nullptr;
    lobby::LobbyCommands* commands = nullptr;
    platform::Prompts* prompts = nullptr;
    accounts::PasswordProtector* protector = nullptr;
    // Whether a track is installed for a mod (the games' install layout decides).
    std::function<bool(int game, int mod, int track)> trackInstalled;
    // The window's own track download panel.
    games::TrackDownloadDeps* trackDownload = nullptr;
    // Marks on the application object that the user asked to create a room.
    std::function<void()> creatingRoom;
};

// The tab control: a click on a tab shows that page.
class CCreateRoomOptionsTab : public CPageTabCtrl {
    Q_OBJECT
public:
    CCreateRoomOptionsTab(CCreateRoomDlg& window, QWidget* parent);
    void ShowPage(int index) override;

private:
    CCreateRoomDlg& m_window;
};

class CCreateRoomDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    // Fails loudly when a required piece is missing.
    CCreateRoomDlg(ShellContext& context, CPopupButton* owner, const CreateRoomDeps& deps);
    ~CCreateRoomDlg() override;

    // Before the first show: the "Room Details" instance.
    void SetViewMode(bool view);
    // View mode: the room selected in the rooms list.
    void ShowRoom(const lobby::RoomSettings& room);
    // Refills the lists and shows page `index`'s controls for the room's family.
    void ShowPage(int index);
    // The Accept button: checks, remembers, sends CREATE_ROOM and closes.
    void Accept();
    void AcceptOnce();
    // The three edits' texts as they are now.
    rooms::TypedFields TypedNow() const;
    rooms::TrackRequest RequestTrackDownload(int game, int mod, int track);

    const rooms::CreateRoomForm& Form() const { return *m_form; }
    // The control of an identifier from the form's table; null when unknown.
    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    CSkinButton* AcceptButton() const { return m_accept; }
    CCreateRoomOptionsTab* Tabs() const { return m_tabs; }
    CPopupButton* TrackDownloadButton() const { return m_downloadButton; }
    CTrackDownloadDlg* TrackDownloadPanel() const { return m_downloadPanel; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QWidget* MakeControl(const rooms::CreateRoomControl& c, QButtonGroup*& group);
    QWidget* MakeSpinner();
    QWidget* MakeSlider(const rooms::CreateRoomControl& c);
    void ClickControl(int id);
    void NameControl(QWidget* w, const rooms::CreateRoomControl& c, QLabel*& lastLabel);
    void LoadFields();
    // Brings every control in line with the form.
    void Render();
    void StepDriverLimit(int step);

    CreateRoomDeps m_deps;
    std::unique_ptr<rooms::CreateRoomForm> m_form;
    bool m_view = false;
    // Between an Accept and its end, which may wait for a track download.
    bool m_accepting = false;
    CSkinButton* m_accept;
    QWidget* m_tabArea;
    CCreateRoomOptionsTab* m_tabs;
    CPopupButton* m_downloadButton;
    CTrackDownloadDlg* m_downloadPanel;
    QMap<int, QWidget*> m_controls;
    bool m_rendering = false;
};

} // namespace qorsa::desktop
