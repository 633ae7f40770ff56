/*
 * Shows a lobby room: its chat, an input line, an action button and a pop-up of the drivers. The
 * window is the view of a RoomVisit that it creates and owns: it passes button presses and timer
 * ticks to the visit and offers it the calls that change the display. Typed chat leaves through
 * the sendChat callback instead. While it exists, the window lists its visit and drivers panel in
 * the shared windows record.
 */
#include "desktop/rooms/room_dlg.h"

#include "desktop/platform/windows1252.h"
#include "desktop/rooms/room_drivers_dlg.h"
#include "desktop/ui/dialog_units.h"
#include "desktop/ui/popup_button.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QTimerEvent>

namespace qorsa::desktop {

namespace {

// The colour is packed with red in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
// Bits above the lowest 24 are ignored.
QColor ColourOf(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace

CRoomDlg::CRoomDlg(ShellContext& context, CPopupButton* owner, RoomDlgDeps deps)
    : CQORSABaseDlg(context, QStringLiteral("Room5"), owner, true, QPoint(40, 40), QSize(260, 170)),
      m_deps(std::move(deps)), m_display(new QTextEdit(this)), m_input(new QLineEdit(this)),
      m_bold(new CSkinButton(context.skin, this)), m_italic(new CSkinButton(context.skin, this)),
      m_insert(new CSkinButton(context.skin, this)), m_action(new CPopupButton(context.skin, this)),
      m_driversButton(new CPopupButton(context.skin, this)),
      m_hidden(new CSkinButton(context.skin, this)) {
    rooms::RoomVisitView& view = *this;
    m_visit = std::make_unique<rooms::RoomVisit>(*m_deps.session, *m_deps.commands, *m_deps.windows,
                                                 *m_deps.prompts, view, *m_deps.mods, *m_deps.game,
                                                 m_deps.probe, m_deps.openProbeSocket);
    // The member panel is a pop-up of this window's members button.
    m_drivers = new CRoomDriversDlg(
        context, m_driversButton, *m_deps.session, [this] { return m_visit->HostName(); },
        [mods = m_deps.mods](int mod) { return mods->ModNameOf(mod); }, m_deps.background);
    m_driversButton->Attach(m_drivers, true, true);
    m_deps.windows->room = m_visit.get();
    m_deps.windows->roomDrivers = m_drivers;
}

CRoomDlg::~CRoomDlg() {
    // Entries are cleared only while they still point to this window's objects, so a room window
    // registered later keeps its own. Left in place, they would point to a destroyed visit and
    // panel.
    if (m_deps.windows != nullptr) {
        if (m_deps.windows->room == m_visit.get()) {
            m_deps.windows->room = nullptr;
        }
        if (m_deps.windows->roomDrivers == m_drivers) {
            m_deps.windows->roomDrivers = nullptr;
        }
    }
}

void CRoomDlg::OnInitDialog() {
    // In dialog units the rows abut: chat from 14 to 114, input to 142, buttons to 156. The action
    // button ends at 230, where the drivers button starts, so a changed size means moving the
    // neighbours too. Placing comes before the base call, which derives the tab order from the
    // positions.
    PlaceFrameControls(0);
    PlaceDlu(m_display, 0, 14, 260, 100);
    PlaceDlu(m_input, 0, 114, 260, 28);
    PlaceDlu(m_bold, 0, 142, 16, 14);
    PlaceDlu(m_italic, 16, 142, 16, 14);
    PlaceDlu(m_insert, 32, 142, 16, 14);
    PlaceDlu(m_action, 150, 142, 80, 14);
    PlaceDlu(m_driversButton, 230, 142, 16, 14);
    PlaceDlu(m_hidden, 246, 142, 14, 14);
    m_hidden->hide();
    RegisterControl(m_display, false, false, true, true);
    RegisterControl(m_input, false, true, true, true);
    for (QWidget* w : {static_cast<QWidget*>(m_bold), static_cast<QWidget*>(m_italic),
                       static_cast<QWidget*>(m_insert)}) {
        RegisterControl(w, false, true, false, true);
    }
    RegisterControl(m_action, true, true, true, true);
    RegisterControl(m_driversButton, true, true, true, true);
    RegisterControl(m_hidden, true, true, true, true);
    SetTitleText(QStringLiteral("Room"));
    SetStatusText(QString());
    CQORSABaseDlg::OnInitDialog();

    const QString background = m_deps.background.name();
    m_display->setReadOnly(true);
    m_display->setAccessibleName(QStringLiteral("Room chat"));
    m_display->setStyleSheet(QStringLiteral("QTextEdit { background: %1; }").arg(background));
    m_input->setAccessibleName(QStringLiteral("Room chat input"));
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(background));
    m_bold->SetSkin(1140, 1138, 1139);
    m_italic->SetSkin(1146, 1145, 1144);
    m_insert->SetSkin(1149, 1147, 1148);
    m_driversButton->SetSkin(1178, 1176, 1177);
    const std::pair<CSkinButton*, const char*> tips[] = {{m_bold, "Bold"},
                                                          {m_italic, "Italic"},
                                                          {m_insert, "Insert Object"},
                                                          {m_action, "Ready"},
                                                          {m_driversButton, "Drivers in Room"}};
    for (const auto& [button, tip] : tips) {
        button->setToolTip(QString::fromLatin1(tip));
        button->setAccessibleName(QString::fromLatin1(tip));
        button->setFocusPolicy(Qt::StrongFocus);
    }
    m_bold->setCheckable(true);
    m_italic->setCheckable(true);
    // Runs after the loop above so that the action button's accessible name ends as the caption of
    // its look, not as its tip.
    SetActionButton(rooms::ClientButtonLook());
    // Replaces the reading order set by the base, which would put the chat display ahead of the
    // input: typing comes first here and the read-only display last.
    setTabOrder(m_input, m_bold);
    setTabOrder(m_bold, m_italic);
    setTabOrder(m_italic, m_action);
    setTabOrder(m_action, m_driversButton);
    setTabOrder(m_driversButton, m_display);

    connect(m_input, &QLineEdit::returnPressed, this, &CRoomDlg::SendTyped);
    // Changing a copy of the current font keeps the other style, so bold and italic combine. The
    // style applies to the whole input line; SendTyped passes on only the text.
    connect(m_bold, &QAbstractButton::toggled, this, [this](bool on) {
        QFont f = m_input->font();
        f.setBold(on);
        m_input->setFont(f);
    });
    connect(m_italic, &QAbstractButton::toggled, this, [this](bool on) {
        QFont f = m_input->font();
        f.setItalic(on);
        m_input->setFont(f);
    });
    connect(m_action, &QAbstractButton::clicked, this, [this] { m_visit->PressAction(); });
    connect(m_driversButton, &QAbstractButton::clicked, this, [this] { m_driversButton->Toggle(); });
}

// An empty line is handed on as well, and the input is cleared even when no sendChat is set.
void CRoomDlg::SendTyped() {
    const std::string typed = ToWire(m_input->text());
    if (m_deps.sendChat) {
        m_deps.sendChat(typed);
    }
    m_input->clear();
}

// The press goes to the visit instead of closing the panel here; Hide is the call that closes it.
void CRoomDlg::OnCloseButton() {
    m_visit->PressClose();
}

void CRoomDlg::AppendLine(const lobby::ChatLineFields& line) {
    QTextCursor cursor(m_display->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; adding another for the first line would leave a
    // blank line on top.
    if (!m_display->document()->isEmpty()) {
        cursor.insertBlock();
    }
    auto format = [](const lobby::ChatFontFields& f) {
        QTextCharFormat out;
        if (!f.Face.empty()) {
            out.setFontFamilies({FromWire(f.Face)});
        }
        // Height counts twentieths of a point: 200 gives 10 points. Zero or less keeps the default
        // size.
        if (f.Height > 0) {
            out.setFontPointSize(f.Height / 20.0);
        }
        // The value 1 means bold and 2 italic, so 3 sets both.
        out.setFontWeight((f.Effects & 1) ? QFont::Bold : QFont::Normal);
        out.setFontItalic((f.Effects & 2) != 0);
        out.setForeground(ColourOf(f.Colour));
        return out;
    };
    cursor.insertText(FromWire(line.Sender) + QStringLiteral(": "), format(line.NameFont));
    cursor.insertText(FromWire(line.Text), format(line.TextFont));
    m_display->ensureCursorVisible();
}

void CRoomDlg::AppendServerLine(const std::string& text) {
    QTextCursor cursor(m_display->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_display->document()->isEmpty()) {
        cursor.insertBlock();
    }
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    // The complement of the background, so the line always stands out.
    const QRgb bg = m_deps.background.rgb();
    // For example, a background of 255, 255, 225 gives text of 0, 0, 30.
    format.setForeground(QColor(255 - qRed(bg), 255 - qGreen(bg), 255 - qBlue(bg)));
    cursor.insertText(FromWire(text), format);
}

void CRoomDlg::SetActionButton(const rooms::ActionButtonLook& look) {
    m_action->SetSkin(look.bitmaps[0], look.bitmaps[1], look.bitmaps[2]);
    m_action->setText(FromWire(look.caption));
    m_action->setAccessibleName(FromWire(look.caption));
    // repaint() draws at once instead of waiting for the event loop, so the new look shows even if
    // the caller keeps the loop busy afterwards.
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
    // Toggle would open a closed pop-up, hence the check.
    if (m_action->IsOpen()) {
        m_action->Toggle();
    }
}

void CRoomDlg::Hide() {
    if (IsPanelOpen()) {
        ClosePanel();
    }
}

void CRoomDlg::SetProbeTimer(bool on) {
    if (on) {
        m_probeTimer.start(m_deps.probeTickMs, this);
    } else {
        m_probeTimer.stop();
    }
}

void CRoomDlg::SetMonitorTimer(bool on) {
    if (on) {
        m_monitorTimer.start(m_deps.monitorTickMs, this);
    } else {
        m_monitorTimer.stop();
    }
}

// The probe and monitor timers both report here and are told apart by id; other ids are left to
// the base class.
void CRoomDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_probeTimer.timerId()) {
        m_visit->OnProbeTimer();
        return;
    }
    if (event->timerId() == m_monitorTimer.timerId()) {
        m_visit->OnMonitorTimer();
        return;
    }
    CQORSABaseDlg::timerEvent(event);
}

} // namespace qorsa::desktop
