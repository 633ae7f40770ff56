/*
 * Draws the room window and passes its button presses, timer ticks and socket events to the room
 * visit, which answers through the view methods here. The window decides little itself: even its
 * close button only reports to the visit. Set-up runs in two stages, the constructor making the
 * widgets and attaching to the visit, and OnInitDialog placing, styling and connecting them. The
 * visit is borrowed and has to outlive the window, because the destructor still calls it to
 * detach.
 */
#include "desktop/windows/rooms/room_dlg.h"

#include "core/common/skin_images.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/rooms/room_drivers_dlg.h"

#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/qorsa_rich_edit.h"

#include <QTimerEvent>

namespace qorsa::desktop {

CRoomDlg::CRoomDlg(ShellContext& context, CPopupButton* owner, RoomDlgDeps deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kRoomPlace), owner, true, QPoint(40, 40),
                    QSize(260, 170)),
      m_deps(std::move(deps)), m_display(new CQORSARichEdit(this)),
      m_input(new CChatInput(
          [this](const std::string& typed) {
              if (m_deps.sendChat) {
                  m_deps.sendChat(typed);
              }
          },
          this)),
      m_bold(new CSkinButton(context.skin, this)), m_italic(new CSkinButton(context.skin, this)),
      m_insert(new CSkinButton(context.skin, this)), m_action(new CPopupButton(context.skin, this)),
      m_driversButton(new CPopupButton(context.skin, this)),
      m_hidden(new CSkinButton(context.skin, this)), m_reach(PlainLabel(new QLabel(this))) {
    // The input is held while the session reports that it is offline; a null session counts as
    // online.
    m_input->SetHold([this] { return m_deps.session != nullptr && m_deps.session->Offline(); });
    m_visit = m_deps.visit;
    m_visit->AttachView(this);
    // The member panel is a pop-up of this window's members button.
    m_drivers = new CRoomDriversDlg(
        context, m_driversButton, *m_deps.session, [this] { return m_visit->HostName(); },
        [mods = m_deps.mods](int mod) { return mods->ModNameOf(mod); }, Appearance().background);
    m_driversButton->Attach(m_drivers, true, true);
    // Publishes the panel so that the lobby can reach it; the destructor withdraws it.
    m_deps.windows->roomDrivers = m_drivers;
}

CRoomDlg::~CRoomDlg() {
    // Detaching comes first, so the visit no longer holds a pointer to a window that is being torn
    // down.
    m_visit->AttachView(nullptr);
    if (m_deps.windows != nullptr) {
        // Clears the slot only if it still names this window's panel. If a newer room window has
        // already put its own there, that one stays.
        if (m_deps.windows->roomDrivers == m_drivers) {
            m_deps.windows->roomDrivers = nullptr;
        }
    }
}

// Controls are placed and registered before the base class runs its own step, the same order the
// other panels use; skins, captions and connections follow.
void CRoomDlg::OnInitDialog() {
    PlaceControls();
    SetTitleText(FromWire(rooms::RoomWindowTitle({})));
    SetStatusText(QString());
    CQORSABaseDlg::OnInitDialog();
    StyleControls();
    ConnectControls();
}

void CRoomDlg::PlaceControls() {
    PlaceFrameControls(0);
    // The chat gives up three lines to the host's reachability, which the advice fills.
    PlaceDlu(m_display, 0, 14, 260, 72);
    PlaceDlu(m_reach, 2, 86, 256, 28);
    PlaceDlu(m_input, 0, 114, 260, 28);
    PlaceDlu(m_bold, 0, 142, 16, 14);
    PlaceDlu(m_italic, 16, 142, 16, 14);
    PlaceDlu(m_insert, 32, 142, 16, 14);
    PlaceDlu(m_action, 150, 142, 80, 14);
    PlaceDlu(m_driversButton, 230, 142, 16, 14);
    PlaceDlu(m_hidden, 246, 142, 14, 14);
    m_hidden->hide();
    // Only the chat display stretches downwards, so it takes the extra height when the window
    // grows while the rows below follow the bottom edge.
    RegisterControl(m_display, "Lines", app::kStretchRightDown);
    RegisterControl(m_reach, "Reach", app::kFollowBottomStretchRight);
    m_reach->setWordWrap(true);
    m_reach->setFocusPolicy(Qt::NoFocus);
    // Its caption; the line itself is its value.
    m_reach->setAccessibleName(QStringLiteral("Reachable from outside"));
    RegisterControl(m_input, "Input", app::kFollowBottomStretchRight);
    RegisterControl(m_bold, "Bold", app::kFollowBottom);
    RegisterControl(m_italic, "Italic", app::kFollowBottom);
    RegisterControl(m_insert, "Insert", app::kFollowBottom);
    RegisterControl(m_action, "Action", app::kFollowBottomRight);
    RegisterControl(m_driversButton, "Drivers", app::kFollowBottomRight);
    RegisterControl(m_hidden, "Hidden", app::kFollowBottomRight);
}

void CRoomDlg::StyleControls() {
    // The look is a copy taken at set-up, with the defaults when no appearance was given.
    const chat::ChatAppearance look = Appearance();
    m_display->SetBackground(look.background);
    m_display->SetShowTimes(look.showTimes);
    m_display->setAccessibleName(QStringLiteral("Room chat"));
    m_input->SetBackground(look.background);
    m_input->SetTextFormat(look.text);
    m_input->setAccessibleName(QStringLiteral("Room chat input"));
    m_bold->SetSkin(common::skin::kBold);
    m_italic->SetSkin(common::skin::kItalic);
    m_insert->SetSkin(common::skin::kInsert);
    m_driversButton->SetSkin(common::skin::kRoomDrivers);
    const std::pair<CSkinButton*, const char*> tips[] = {{m_bold, "Bold"},
                                                         {m_italic, "Italic"},
                                                         {m_insert, "Insert Object"},
                                                         {m_action, "Ready"},
                                                         {m_driversButton, "Drivers in Room"}};
    for (const auto& [button, tip] : tips) {
        CaptionButton(button, QString::fromLatin1(tip));
    }
    // The window starts with the client's look until the visit sets another. It comes after the
    // loop so that the look's caption is the last accessible name given to the action button.
    SetActionButton(rooms::ClientButtonLook());
    // Each call puts its second widget directly after its first, so the chain has to be written in
    // order: input, bold, italic, action, drivers, display.
    setTabOrder(m_input, m_bold);
    setTabOrder(m_bold, m_italic);
    setTabOrder(m_italic, m_action);
    setTabOrder(m_action, m_driversButton);
    setTabOrder(m_driversButton, m_display);
}

void CRoomDlg::ConnectControls() {
    connect(m_bold, &QAbstractButton::clicked, m_input, &CChatInput::ToggleBold);
    connect(m_italic, &QAbstractButton::clicked, m_input, &CChatInput::ToggleItalic);
    connect(m_action, &QAbstractButton::clicked, this, [this] { m_visit->PressAction(); });
    connect(m_driversButton, &QAbstractButton::clicked, this,
            [this] { m_driversButton->Toggle(); });
}

chat::ChatAppearance CRoomDlg::Appearance() const {
    return m_deps.appearance != nullptr ? *m_deps.appearance : chat::ChatAppearance{};
}

void CRoomDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    // The title names the room; a screen reader says which room with it too.
    const lobby::RoomEntry* room = m_deps.session ? m_deps.session->CurrentRoom() : nullptr;
    const std::string name = room != nullptr ? room->RoomName : std::string();
    SetTitleText(FromWire(rooms::RoomWindowTitle(name)));
    setAccessibleDescription(FromWire(name));
}

// Does not close the panel itself. The visit decides what leaving means, and the panel closes when
// it calls Hide.
void CRoomDlg::OnCloseButton() {
    m_visit->PressClose();
}

void CRoomDlg::AppendChatLine(const lobby::ChatLineFields& line) {
    m_display->AppendLine(line);
}

void CRoomDlg::AppendServerLine(const std::string& text) {
    m_display->AppendServerLine(text);
}

void CRoomDlg::SetActionButton(const rooms::ActionButtonLook& look) {
    m_action->SetSkin(look.faces);
    m_action->setText(FromWire(look.caption));
    m_action->setAccessibleName(FromWire(look.caption));
    // repaint() paints at once instead of waiting for the event loop, so the new face shows even
    // if the caller goes on to block.
    if (look.redrawNow) {
        m_action->repaint();
    }
}

void CRoomDlg::SetActionEnabled(bool enabled) {
    m_action->setEnabled(enabled);
}

void CRoomDlg::SetStatusLine(const std::string& text) {
    SetStatusText(FromWire(text));
}

void CRoomDlg::ClearChatDisplay() {
    m_display->clear();
}

void CRoomDlg::ClearChatInput() {
    m_input->clear();
}

void CRoomDlg::CloseActionPopup() {
    m_action->Close();
}

// The check makes a repeated call harmless, since a closed panel is left alone.
void CRoomDlg::Hide() {
    if (IsPanelOpen()) {
        ClosePanel();
    }
}

// Starting a QBasicTimer that already runs restarts it, so a repeated "on" begins a fresh period;
// stopping an idle one does nothing. The port map and monitor timers below behave alike.
void CRoomDlg::SetProbeTimer(bool on) {
    if (on) {
        m_probeTimer.start(m_deps.probeTickMs, this);
    } else {
        m_probeTimer.stop();
    }
}

// Replaces the watched socket; null just ends the watch. The notifier knows only the descriptor
// and does not own the socket, so the watch should be ended before the socket is closed.
void CRoomDlg::WatchProbeSocket(const platform::DatagramSocket* socket) {
    if (m_probeNotifier) {
        // It may be calling us right now.
        m_probeNotifier->setEnabled(false);
        // Deleting it directly would destroy an object whose signal may still be on the call
        // stack. Disabling it first stops further calls until the event loop removes it.
        m_probeNotifier->deleteLater();
        m_probeNotifier = nullptr;
    }
    // A negative descriptor means there is nothing open to watch, so it is treated like null.
    if (socket == nullptr || socket->Descriptor() < 0) {
        return;
    }
    // The window is the parent, so a notifier still present is deleted with it.
    m_probeNotifier = new QSocketNotifier(socket->Descriptor(), QSocketNotifier::Read, this);
    connect(m_probeNotifier, &QSocketNotifier::activated, this,
            [this] { m_visit->OnProbeReadable(); });
}

void CRoomDlg::SetReachLine(const std::string& text) {
    m_reach->setText(FromWire(text));
}

void CRoomDlg::SetPortMapTimer(bool on) {
    if (on) {
        m_portMapTimer.start(rooms::HostPortMapping::kTickMs, this);
    } else {
        m_portMapTimer.stop();
    }
}

void CRoomDlg::SetMonitorTimer(bool on) {
    if (on) {
        m_monitorTimer.start(m_deps.monitorTickMs, this);
    } else {
        m_monitorTimer.stop();
    }
}

// Sorts ticks by timer id. A stopped QBasicTimer has id 0, which no running timer uses, so it
// cannot match here. Unknown ids go to the base class, which may run timers of its own.
void CRoomDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_probeTimer.timerId()) {
        m_visit->OnProbeTimer();
        return;
    }
    if (event->timerId() == m_monitorTimer.timerId()) {
        m_visit->OnMonitorTimer();
        return;
    }
    if (event->timerId() == m_portMapTimer.timerId()) {
        m_visit->OnPortMapTimer();
        return;
    }
    CQORSABaseDlg::timerEvent(event);
}

} // namespace qorsa::desktop
