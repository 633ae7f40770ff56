#pragma once
// The rooms list ("Active Rooms"): every room the server announces with its game, track, status
// and echo time, and where a room is created, viewed or joined. The rules are the core's
// RoomsList; this window renders the rows and forwards the buttons.
#include "core/content/catalogue.h"
#include "core/lobby/lobby_views.h"
#include "core/rooms/echo_times.h"
#include "core/rooms/rooms_list.h"
#include "desktop/widgets/qorsa_base_dlg.h"
#include "desktop/windows/rooms/room_dlg.h"

#include <QBasicTimer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace qorsa::desktop {

class CPopupButton;
class CSkinButton;
class RoomsModel;

// The password prompt of a protected room.
class CRoomsJoinInputPassword : public CQORSABaseDlg {
    Q_OBJECT
public:
    CRoomsJoinInputPassword(ShellContext& context, CPopupButton* owner,
                            std::function<void(const std::string&)> entered);

    QLineEdit* PasswordEdit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;

private:
    void Accept();

    std::function<void(const std::string&)> m_entered;
    QLabel* m_text;
    QLineEdit* m_edit;
    QPushButton* m_ok;
};

struct RoomsDlgDeps {
    lobby::LobbySession* session = nullptr;
    lobby::LobbyCommands* commands = nullptr;
    lobby::LobbyWindows* windows = nullptr;
    platform::Prompts* prompts = nullptr;
    // The client's rooms list rules, which this window attaches to.
    rooms::RoomsList* rules = nullptr;
    const content::Catalogue* catalogue = nullptr;
    // The driver is in a game (launching or running): no echo times then.
    std::function<bool()> inGame;
    // The client's echo times, which this window attaches to, and how often they are measured.
    rooms::EchoTimes* echo = nullptr;
    int echoTickMs = rooms::EchoTimes::kTickMs;
    // The room window this list carries.
    RoomDlgDeps room;
    // The create-room window as the list's pop-up; empty: the create button stays disabled.
    std::function<CQORSABaseDlg*(ShellContext&, CPopupButton*)> buildCreateRoom;
    // Shows a room's settings in a create-room window in its view mode, and whether that window
    // is open (it then follows the selected row); empty: no view button.
    std::function<void(const std::string& roomName)> viewRoom;
    std::function<bool()> viewOpen;
    // Whether the track download pop-up is open, and its start for a room.
    std::function<bool()> trackDownloadOpen;
    std::function<bool(const std::string& roomName, const std::string& password)> downloadTrack;
};

class CRoomsDlg : public CQORSABaseDlg,
                  public lobby::RoomsView,
                  private rooms::RoomsListView,
                  private rooms::EchoTimesView {
    Q_OBJECT
public:
    CRoomsDlg(ShellContext& context, CPopupButton* owner, RoomsDlgDeps deps);
    ~CRoomsDlg() override;

    rooms::RoomsList& Rules() { return *m_rules; }
    CRoomDlg* RoomWindow() const { return m_room; }
    CRoomsJoinInputPassword* PasswordPrompt() const { return m_password; }
    QTreeView* List() const { return m_list; }
    const RoomsModel& Model() const { return *m_model; }
    CSkinButton* CreateButton() const { return m_create; }
    CSkinButton* JoinButton() const { return m_join; }
    CSkinButton* ViewButton() const { return m_view; }
    // The first cell of the room's row; invalid when it has none.
    QModelIndex RowOf(const std::string& roomName) const;

    // RoomsView.
    bool IsOpen() const override { return IsPanelOpen(); }
    void RebuildList() override;
    void AddRoom(const lobby::RoomEntry& room) override;
    void UpdateRoom(const lobby::RoomEntry& room) override;
    void RemoveRoom(const std::string& roomName) override;
    void OpenRoomWindow() override;
    void RoomFull() override { m_rules->RoomFull(); }
    void RoomProfileFound() override { m_rules->RoomProfileFound(); }
    void Rejoin(const std::string& roomName) override { m_rules->Rejoin(roomName); }
    void JoinedAgain() override { m_rules->Joined(); }

protected:
    void OnInitDialog() override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The steps of OnInitDialog, in order.
    void PlaceControls();
    void SetUpList();
    void SetUpButtons();
    void ConnectControls();

    // RoomsListView.
    bool TrackDownloadOpen() const override;
    std::optional<std::string> SelectedRoom() const override;
    void AskPassword() override;
    void SetStatusLine(const std::string& text) override;
    void OpenCreateRoom() override;
    void OpenRoomView(const std::string& roomName) override;
    bool StartTrackDownload(const std::string& roomName, const std::string& password) override;

    // EchoTimesView.
    void ShowEchoTime(const std::string& roomName, int milliseconds) override;

    RoomsDlgDeps m_deps;
    rooms::RoomsList* m_rules;
    rooms::EchoTimes& m_echo;
    QTreeView* m_list;
    RoomsModel* m_model;
    CSkinButton* m_create;
    CSkinButton* m_join;
    CSkinButton* m_view;
    // Hidden anchors of the pop-ups: room window, password prompt, create-room window.
    CPopupButton* m_roomAnchor;
    CPopupButton* m_passwordAnchor;
    CPopupButton* m_createAnchor;
    CRoomDlg* m_room;
    CRoomsJoinInputPassword* m_password;
    CQORSABaseDlg* m_createPanel = nullptr;
    QBasicTimer m_echoTimer;
};

} // namespace qorsa::desktop
