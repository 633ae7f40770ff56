#pragma once
// The room window: room chat, the action button ("Launch Game" or "Connect"), the members
// button and the room's own status line. Every rule lives in the client's room visit, which the
// window renders while it lives.
#include "core/chat/chat_format.h"
#include "core/rooms/room_visit.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QBasicTimer>
#include <QLabel>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace qorsa::desktop {

class CChatInput;
class CPopupButton;
class CQORSARichEdit;
class CRoomDriversDlg;
class CSkinButton;

// What the room window needs besides the shell.
struct RoomDlgDeps {
    lobby::LobbySession* session = nullptr;
    lobby::LobbyCommands* commands = nullptr;
    lobby::LobbyWindows* windows = nullptr;
    platform::Prompts* prompts = nullptr;
    // The client's visit, which this window attaches to.
    rooms::RoomVisit* visit = nullptr;
    const games::ModLookup* mods = nullptr;
    // Sends a typed room chat text with the user's fonts.
    std::function<void(const std::string&)> sendChat;
    // Timer periods; tests shorten them.
    int probeTickMs = rooms::RoomVisit::kProbeTickMs;
    int monitorTickMs = rooms::RoomVisit::kMonitorTickMs;
    // The user's chat formats and the panes' background; null: the defaults.
    const chat::ChatAppearance* appearance = nullptr;
};

class CRoomDlg : public CQORSABaseDlg, private rooms::RoomVisitView {
    Q_OBJECT
public:
    CRoomDlg(ShellContext& context, CPopupButton* owner, RoomDlgDeps deps);
    ~CRoomDlg() override;

    rooms::RoomVisit& Visit() { return *m_visit; }
    CQORSARichEdit* ChatDisplay() const { return m_display; }
    CChatInput* ChatInput() const { return m_input; }
    CSkinButton* BoldButton() const { return m_bold; }
    CSkinButton* ItalicButton() const { return m_italic; }
    CPopupButton* ActionButton() const { return m_action; }
    CPopupButton* DriversButton() const { return m_driversButton; }
    CRoomDriversDlg* DriversPanel() const { return m_drivers; }
    bool ProbeTimerActive() const { return m_probeTimer.isActive(); }
    bool ProbeWatched() const { return m_probeNotifier && m_probeNotifier->isEnabled(); }
    bool MonitorTimerActive() const { return m_monitorTimer.isActive(); }
    // Whether the host's game can be reached from outside.
    QLabel* ReachLine() const { return m_reach; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;
    void OnCloseButton() override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The steps of OnInitDialog, in order.
    void PlaceControls();
    void StyleControls();
    void ConnectControls();

    // RoomVisitView.
    bool IsShown() const override { return IsPanelOpen(); }
    void SetActionButton(const rooms::ActionButtonLook& look) override;
    void SetActionEnabled(bool enabled) override;
    void SetStatusLine(const std::string& text) override;
    void AppendServerLine(const std::string& text) override;
    void AppendChatLine(const lobby::ChatLineFields& line) override;
    void ClearChatDisplay() override;
    void ClearChatInput() override;
    void CloseActionPopup() override;
    void Hide() override;
    void SetProbeTimer(bool on) override;
    void SetMonitorTimer(bool on) override;
    void WatchProbeSocket(const platform::DatagramSocket* socket) override;
    void SetReachLine(const std::string& text) override;
    void SetPortMapTimer(bool on) override;

    chat::ChatAppearance Appearance() const;

    RoomDlgDeps m_deps;
    rooms::RoomVisit* m_visit;
    CQORSARichEdit* m_display;
    CChatInput* m_input;
    CSkinButton* m_bold;
    CSkinButton* m_italic;
    CSkinButton* m_insert;
    CPopupButton* m_action;
    CPopupButton* m_driversButton;
    CSkinButton* m_hidden;
    QLabel* m_reach;
    CRoomDriversDlg* m_drivers = nullptr;
    QBasicTimer m_probeTimer;
    QBasicTimer m_monitorTimer;
    QBasicTimer m_portMapTimer;
    // Calls the visit when the probe's answer arrives.
    QPointer<QSocketNotifier> m_probeNotifier;
};

} // namespace qorsa::desktop
