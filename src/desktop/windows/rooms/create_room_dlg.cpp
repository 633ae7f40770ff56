/*
 * Shows a room form through controls that are built once from a table and kept by identifier.
 * Clicks, list choices and slider moves go to the form first, and Render() then copies the form's
 * state back into the widgets, so the form stays the one source of truth. The name, password and
 * driver limit are different: their text lives in the edits and is collected when the room is
 * accepted. Accepting may wait for a track download before the room is sent. In view mode the same
 * controls are filled from an existing room and disabled.
 */
#include "desktop/windows/rooms/create_room_dlg.h"

#include "core/common/skin_images.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"
#include "core/rooms/room_defaults.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/skin.h"
#include "desktop/windows/rooms/track_download_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace qorsa::desktop {

namespace {

using rooms::ControlKind;
namespace ctl = rooms::ctl;

// A closed drop-down list is as high as an edit row, and so is the tab strip.
constexpr int kRowHeight = 21;
// The page rows start this far below the tab control's top: the first rows (at 15) keep a few
// pixels clear of the tab strip.
constexpr int kPageTop = kRowHeight - 15 + 4;

// Turns a table rectangle into one inside the tab area. With kPageTop at 21 - 15 + 4 = 10, a row
// at 15 lands at 25, four pixels under the 21-pixel tab strip. A drop-down list ignores its table
// height and gets the row height instead.
QRect PageRect(const rooms::ControlRect& r, ControlKind kind) {
    const int height = (kind == ControlKind::DropList || kind == ControlKind::SortedDropList)
                           ? kRowHeight
                           : r.bottom - r.top;
    return QRect(r.left, r.top + kPageTop, r.right - r.left, height);
}

bool IsList(ControlKind kind) {
    return kind == ControlKind::DropList || kind == ControlKind::SortedDropList;
}

// Check boxes carry their text on the left.
QCheckBox* MakeCheckBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

// The rectangles were made for a narrower face: texts take the room they need.
void FitToText(QWidget* w, ControlKind kind) {
    if (kind == ControlKind::Label || kind == ControlKind::Radio ||
        kind == ControlKind::ValueLabel || kind == ControlKind::LapsLabel) {
        // Value labels are sized for their longest text ("x100", "100%", "100 Laps").
        const int longest = kind == ControlKind::Label || kind == ControlKind::Radio
                                ? w->sizeHint().width()
                                : w->fontMetrics().horizontalAdvance(QStringLiteral("100 Laps"));
        // Taller too where the face needs it, about the same middle.
        const QRect r = w->geometry();
        const int height = std::max(r.height(), w->sizeHint().height());
        // Growing about the middle keeps a text level with the field beside it. Example: top 25
        // and height 13 give a centre of 31; a needed height of 17 moves the top to 31 - 8 = 23,
        // two pixels more on each side.
        w->setGeometry(r.left(), r.center().y() - height / 2, std::max(r.width(), longest), height);
    } else if (kind == ControlKind::CheckBox) {
        // Boxes stay in their column; the text on their left grows leftwards, and the box
        // grows taller about its middle where the face needs it (descenders).
        const QRect r = w->geometry();
        const int width = std::max(r.width(), w->sizeHint().width());
        const int height = std::max(r.height(), w->sizeHint().height());
        // QRect::right() is left + width - 1, hence the + 1 that holds the right edge still.
        // Example: left 100 and width 60 end at 159; a needed width of 80 gives left 80, still
        // ending at 159. The left edge stops at 2, and from there on extra width pushes the box to
        // the right.
        w->setGeometry(std::max(2, r.right() + 1 - width), r.center().y() - height / 2, width,
                       height);
    }
}

} // namespace

CCreateRoomOptionsTab::CCreateRoomOptionsTab(CCreateRoomDlg& window, QWidget* parent)
    : CPageTabCtrl(parent), m_window(window) {}

void CCreateRoomOptionsTab::ShowPage(int index) {
    m_window.ShowPage(index);
}

CCreateRoomDlg::CCreateRoomDlg(ShellContext& context, CPopupButton* owner,
                               const CreateRoomDeps& deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kCreateRoomPlace), owner, true,
                    QPoint(100, 100), QSize(233, 196)),
      m_deps(deps), m_accept(new CSkinButton(context.skin, this)), m_tabArea(new QFrame(this)),
      m_tabs(nullptr), m_downloadButton(new CPopupButton(context.skin, this)),
      m_downloadPanel(nullptr) {
    // Has to come before the lines below, which dereference several of these pointers.
    // creatingRoom is left out because it is optional; AcceptOnce() tests it before calling.
    if (!deps.catalogue || !deps.profiles || !deps.session || !deps.commands || !deps.prompts ||
        !deps.protector || !deps.trackInstalled || !deps.trackDownload) {
        throw std::invalid_argument("the create-room window lacks a piece it needs");
    }
    m_tabs = new CCreateRoomOptionsTab(*this, m_tabArea);
    m_downloadPanel = new CTrackDownloadDlg(context, m_downloadButton, *deps.trackDownload);
    m_form = std::make_unique<rooms::CreateRoomForm>(*deps.catalogue, *deps.profiles,
                                                     lobby::RoomSettings(deps.session->UserName()));
}

CCreateRoomDlg::~CCreateRoomDlg() = default;

// Works before and after the window is created. Before that there are no controls to update, so
// only the flag and the form change, and OnInitDialog() later takes the title and the enabled
// states from them.
void CCreateRoomDlg::SetViewMode(bool view) {
    m_view = view;
    m_form->SetViewMode(view);
    if (IsCreated()) {
        SetTitleText(FromWire(m_form->Title()));
        Render();
    }
}

void CCreateRoomDlg::OnInitDialog() {
    RegisterControl(m_accept, "Accept", app::kFollowRight);
    RegisterControl(m_tabArea, "Pages", app::kStretchRightDown);
    RegisterControl(m_downloadButton, "TrackDownload", app::kFollowBottomRight);
    PlaceFrameControls(16);
    PlaceDlu(m_accept, 201, 0, 16, 14);
    PlaceDlu(m_tabArea, 0, 14, 233, 169);
    PlaceDlu(m_downloadButton, 184, 169, 16, 14);
    m_downloadButton->hide();
    m_downloadButton->setText(QStringLiteral("TrackDownload"));
    m_downloadButton->Attach(m_downloadPanel, false, false);
    CQORSABaseDlg::OnInitDialog();

    m_tabArea->setObjectName(QStringLiteral("panelBody"));
    m_tabArea->setAutoFillBackground(true);
    m_tabArea->setAccessibleName(QStringLiteral("Room options"));
    for (std::string_view page : rooms::kCreateRoomPages) {
        m_tabs->addTab(FromWire(std::string(page)));
    }
    // The strip copies the tab area's width, so the area must have been placed first.
    m_tabs->setGeometry(0, 0, m_tabArea->width(), kRowHeight);
    CreateControls();
    ChooseBySelection(this);
    // Both instances start from the remembered settings.
    rooms::LoadRememberedSettings(Context().settings, *m_deps.protector, m_form->Settings());
    // The order matters: the remembered settings go into the form, the form loads from them, and
    // LoadFields() then copies the texts into the edits. LoadFields() also needs CreateControls()
    // to have run, because it dereferences the edits without a null check.
    m_form->Load();
    LoadFields();

    m_accept->SetSkin(common::skin::kAccept);
    CaptionButton(m_accept, QStringLiteral("Accept"));
    connect(m_accept, &QAbstractButton::clicked, this, &CCreateRoomDlg::Accept);
    SetTitleText(FromWire(m_form->Title()));
    ShowPage(0);
}

// Makes the controls in two passes over the table. The first builds, places, names and stores each
// one; the second chains the tab order, which needs the finished widgets. The current radio group
// and the last unused label are carried from row to row, so the order of the table decides both
// grouping and naming.
void CCreateRoomDlg::CreateControls() {
    // Setting a slider's range moves it; that is not the user's move.
    const QScopedValueRollback<bool> quiet(m_rendering, true);
    QFont font = CPageTabCtrl::SharedFont();
    QLabel* lastLabel = nullptr;
    QButtonGroup* group = nullptr;
    for (const rooms::CreateRoomControl& c : rooms::CreateRoomControls()) {
        QWidget* w = MakeControl(c, group);
        // The font is set before FitToText(), which measures the text with the widget's own font.
        w->setFont(font);
        w->setGeometry(PageRect(c.rect, c.kind));
        FitToText(w, c.kind);
        w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
        NameControl(w, c, lastLabel);
        m_controls.insert(c.id, w);
    }
    // These two names are set after the loop so that they replace whatever NameControl() gave the
    // controls.
    m_controls.value(ctl::kTrack)->setAccessibleName(QStringLiteral("Track"));
    m_controls.value(rooms::ctl::kDriverLimitSpin)
        ->setAccessibleName(QStringLiteral("Driver Limit"));
    // Tab order follows the table, which reads page by page, top to bottom.
    QWidget* previous = m_tabs;
    for (const rooms::CreateRoomControl& c : rooms::CreateRoomControls()) {
        QWidget* w = m_controls.value(c.id);
        // Labels take no typing, so they are left out of the chain and the next field follows the
        // previous one directly.
        if (c.kind != ControlKind::Label && c.kind != ControlKind::ValueLabel &&
            c.kind != ControlKind::LapsLabel) {
            setTabOrder(previous, w);
            previous = w;
        }
    }
}

// Builds the widget for one table row and connects its input to the form. Position, font and most
// accessible names are added by CreateControls(). `group` is both read and written: it holds the
// button group that the next radio button joins.
QWidget* CCreateRoomDlg::MakeControl(const rooms::CreateRoomControl& c, QButtonGroup*& group) {
    const QString text = FromWire(std::string(c.text));
    switch (c.kind) {
    case ControlKind::Label:
    case ControlKind::ValueLabel:
    case ControlKind::LapsLabel:
        return PlainLabel(new QLabel(text, m_tabArea));
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
    case ControlKind::NumberEdit: {
        auto* edit = new QLineEdit(m_tabArea);
        if (c.kind == ControlKind::PasswordEdit) {
            edit->setEchoMode(QLineEdit::Password);
        }
        if (c.kind == ControlKind::NumberEdit) {
            // Lets eventFilter() see the arrow keys before the edit handles them.
            edit->installEventFilter(this);
        }
        return edit;
    }
    case ControlKind::Spinner:
        return MakeSpinner();
    case ControlKind::CheckBox: {
        auto* box = MakeCheckBox(text, m_tabArea);
        // The window keeps the box in step with its flag.
        connect(box, &QCheckBox::clicked, this, [this, id = c.id] { ClickControl(id); });
        return box;
    }
    case ControlKind::DropList:
    case ControlKind::SortedDropList: {
        auto* list = new QComboBox(m_tabArea);
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (c.kind == ControlKind::SortedDropList) {
            list->setMaxVisibleItems(12);
        }
        // activated, like clicked on the buttons, is emitted for the user's choice and not when
        // code sets the index. Render() can therefore refill the list without calling back into
        // the form.
        connect(list, &QComboBox::activated, this, [this, id = c.id](int index) {
            m_form->Select(id, index);
            Render();
        });
        return list;
    }
    case ControlKind::Slider:
        return MakeSlider(c);
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(text, m_tabArea);
        // All radio buttons share one parent, so without explicit groups Qt would let just one of
        // them be checked. Example: three buttons whose groupStart flags are true, false, true
        // form two groups, the first two together and the third apart. A first button without the
        // flag still gets a group.
        if (c.groupStart || group == nullptr) {
            group = new QButtonGroup(this);
        }
        group->addButton(radio);
        connect(radio, &QRadioButton::clicked, this, [this, id = c.id] { ClickControl(id); });
        return radio;
    }
    }
    throw std::logic_error("unknown create-room control kind");
}

// Stacks an up and a down button without gaps, each taking half the height of the rectangle it is
// given later. The buttons change the text of the driver limit edit through StepDriverLimit(); the
// spinner holds no value of its own.
QWidget* CCreateRoomDlg::MakeSpinner() {
    auto* spin = new QWidget(m_tabArea);
    auto* layout = new QVBoxLayout(spin);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const int step : {1, -1}) {
        auto* button = new QToolButton(spin);
        button->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAccessibleName(step > 0 ? QStringLiteral("Driver Limit up")
                                           : QStringLiteral("Driver Limit down"));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, step] { StepDriverLimit(step); });
    }
    return spin;
}

QWidget* CCreateRoomDlg::MakeSlider(const rooms::CreateRoomControl& c) {
    auto* slider = new QSlider(Qt::Horizontal, m_tabArea);
    slider->setRange(c.minimum, c.maximum);
    slider->setTickPosition(c.ticks ? QSlider::TicksBelow : QSlider::NoTicks);
    slider->setPageStep(1);
    connect(slider, &QSlider::valueChanged, this, [this, id = c.id](int value) {
        // valueChanged also fires when code moves the slider, so the flag tells the user's moves
        // from those made by Render() or by setting the range. Without it, Render() would feed
        // positions back into the form and call itself again.
        if (!m_rendering) {
            m_form->MoveSlider(id, value);
            Render();
        }
    });
    return slider;
}

// Qt has already flipped the button when this runs. Rendering afterwards puts it back to what the
// form decided, along with whatever else the click changed there.
void CCreateRoomDlg::ClickControl(int id) {
    m_form->Click(id);
    Render();
}

// Gives each label to the first field after it and then clears it, so a second field in the same
// row gets no name here. A check box or radio button between the two uses its own text and leaves
// the label waiting. A newer label replaces one that is still unused.
void CCreateRoomDlg::NameControl(QWidget* w, const rooms::CreateRoomControl& c,
                                 QLabel*& lastLabel) {
    // A field is named by the label before it; labels that stand alone keep their text.
    if (c.kind == ControlKind::Label) {
        lastLabel = static_cast<QLabel*>(w);
    } else if (lastLabel != nullptr && c.kind != ControlKind::ValueLabel &&
               c.kind != ControlKind::LapsLabel && c.kind != ControlKind::CheckBox &&
               c.kind != ControlKind::Radio) {
        lastLabel->setBuddy(w);
        w->setAccessibleName(lastLabel->text());
        lastLabel = nullptr;
    } else if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio) {
        w->setAccessibleName(FromWire(std::string(c.text)));
    }
}

// Overwrites the three edits with the form's settings, so it belongs where the settings as a whole
// were replaced. Render() leaves the edits' text alone, which is why typing survives a click on
// another control.
void CCreateRoomDlg::LoadFields() {
    const lobby::RoomSettings& s = m_form->Settings();
    auto* name = static_cast<QLineEdit*>(Control(ctl::kName));
    name->setText(FromWire(s.RoomName));
    // A name longer than the field shows its start, not its end where the cursor would be.
    name->setCursorPosition(0);
    static_cast<QLineEdit*>(Control(ctl::kPassword))->setText(FromWire(s.Password));
    static_cast<QLineEdit*>(Control(ctl::kDriverLimit))
        ->setText(QString::fromStdString(std::to_string(s.DriverLimit)));
    Render();
}

// Copies the form's state into the widgets and can be repeated at any time after the controls
// exist. Controls of all pages live side by side in the tab area; the form's list of visible
// identifiers picks the ones to show.
void CCreateRoomDlg::Render() {
    m_rendering = true;
    const std::vector<int> visible = m_form->VisibleControls();
    for (const rooms::CreateRoomControl& c : rooms::CreateRoomControls()) {
        QWidget* w = m_controls.value(c.id);
        if (w == nullptr) {
            continue;
        }
        if (IsList(c.kind)) {
            auto* box = static_cast<QComboBox*>(w);
            const rooms::ChoiceList& list = m_form->List(c.id);
            // The list is rebuilt on each call because its entries can depend on other choices.
            // Clearing it loses the current row, which is set again from the form below.
            box->clear();
            for (const rooms::ListItem& item : list.items) {
                box->addItem(FromWire(item.text), item.data);
            }
            box->setCurrentIndex(list.selected);
            box->setEnabled(!m_view && list.enabled);
            // The rectangles were made for a narrower face: a list takes the width its longest
            // entry needs, as far as the page reaches.
            const int base = PageRect(c.rect, c.kind).width();
            const int room = std::max(base, m_tabArea->width() - box->x() - 4);
            // Example: base width 80, left edge at 90 and a tab area of 350 leave room for 350 -
            // 90 - 4 = 256; a wish for 120 is granted, one for 300 is cut to 256. Starting from
            // the table's width lets the list shrink again. `room` is never below `base`, as
            // std::clamp requires.
            box->resize(std::clamp(box->sizeHint().width(), base, room), box->height());
        } else if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio) {
            static_cast<QAbstractButton*>(w)->setChecked(m_form->Checked(c.id));
            // The ranked control shows the form's value but cannot be clicked, even when a room is
            // being created.
            w->setEnabled(!m_view && c.id != ctl::kRanked);
        } else if (c.kind == ControlKind::Slider) {
            static_cast<QSlider*>(w)->setValue(m_form->SliderPosition(c.id));
            w->setEnabled(!m_view);
        } else if (c.kind == ControlKind::ValueLabel || c.kind == ControlKind::LapsLabel) {
            static_cast<QLabel*>(w)->setText(FromWire(m_form->LabelText(c.id)));
        } else if (c.kind != ControlKind::Label) {
            w->setEnabled(!m_view);
        }
        w->setVisible(std::find(visible.begin(), visible.end(), c.id) != visible.end());
    }
    m_rendering = false;
}

// Switches the form first and then makes the tab strip follow the page the form reports, not the
// index passed in. Signals are blocked meanwhile, so moving the tab from code does not announce
// another page change.
void CCreateRoomDlg::ShowPage(int index) {
    m_form->ShowPage(index);
    if (m_tabs->currentIndex() != m_form->Page()) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_form->Page());
    }
    Render();
}

void CCreateRoomDlg::ShowRoom(const lobby::RoomSettings& room) {
    if (!m_view) {
        return;
    }
    // The controls must exist before LoadFields() writes to them. Creating the window also loads
    // the remembered settings, so the room has to be put into the form afterwards or it would be
    // overwritten.
    Create();
    m_form->ShowRoom(room);
    LoadFields();
    ShowPage(0);
}

// Each opening starts on the first page with the focus on the tabs, whichever page was left open
// before.
void CCreateRoomDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    ShowPage(0);
    m_tabs->setFocus();
}

void CCreateRoomDlg::StepDriverLimit(int step) {
    if (m_view) {
        return;
    }
    auto* edit = static_cast<QLineEdit*>(Control(ctl::kDriverLimit));
    // Text that is not a number counts as 0, so an empty field becomes 1 with either button. At 16
    // a step up stays at 16, and a typed 40 drops to 16 on a step down. The form is not told here;
    // it gets the text on accept.
    const int limit = std::clamp(edit->text().toInt() + step, 1, 16);
    edit->setText(QString::number(limit));
}

bool CCreateRoomDlg::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys step the driver limit as the spinner does.
    if (watched == Control(ctl::kDriverLimit) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepDriverLimit(key == Qt::Key_Up ? 1 : -1);
            // The key is swallowed so that the edit does not act on it too.
            return true;
        }
    }
    return CQORSABaseDlg::eventFilter(watched, event);
}

// Reads the edits as they stand, without checking or converting numbers, so the driver limit is
// passed on as text.
rooms::TypedFields CCreateRoomDlg::TypedNow() const {
    rooms::TypedFields typed;
    typed.roomName = ToWire(static_cast<QLineEdit*>(Control(ctl::kName))->text());
    typed.password = ToWire(static_cast<QLineEdit*>(Control(ctl::kPassword))->text());
    typed.driverLimit = ToWire(static_cast<QLineEdit*>(Control(ctl::kDriverLimit))->text());
    return typed;
}

void CCreateRoomDlg::Accept() {
    // A second Accept while the first waits for its track download would send a second room.
    if (m_view || m_accepting) {
        return;
    }
    m_accepting = true;
    AcceptOnce();
    m_accepting = false;
}

// Does the work of one accept and must be entered through Accept(), which guards against a second
// run. AcceptRoom() gets its questions answered through callbacks. If it refuses, the window stays
// open and is rendered again, since the form may have changed. On success the application is
// marked first, then the command is sent, then the window closes.
void CCreateRoomDlg::AcceptOnce() {
    rooms::AcceptDeps deps{*m_deps.catalogue, *m_deps.profiles, *m_deps.prompts};
    // The typed texts are passed once as a snapshot and once as a callback, so they can be read
    // again later in the process.
    deps.readTyped = [this] { return TypedNow(); };
    const lobby::LobbySession& session = *m_deps.session;
    // Looks into the directory when it is called, so rooms that appeared during a download count
    // as well.
    deps.roomExists = [&session](const std::string& name) {
        return session.Directory().Rooms().count(name) != 0;
    };
    deps.trackInstalled = m_deps.trackInstalled;
    deps.downloadTrack = [this](int game, int mod, int track) {
        return RequestTrackDownload(game, mod, track);
    };
    deps.store = &Context().settings;
    deps.protector = m_deps.protector;
    if (!rooms::AcceptRoom(*m_form, TypedNow(), deps)) {
        Render();
        return;
    }
    if (m_deps.creatingRoom) {
        m_deps.creatingRoom();
    }
    m_deps.commands->CreateRoom(m_form->Settings());
    OnCloseButton();
}

// Opens the download panel, waits for it and translates the result. Busy means the panel was
// already open and nothing was started. Done stands for each outcome except Cancelled, so it tells
// that the download ended, not that the track is now installed.
rooms::TrackRequest CCreateRoomDlg::RequestTrackDownload(int game, int mod, int track) {
    if (m_downloadButton->IsOpen()) {
        return rooms::TrackRequest::Busy;
    }
    m_downloadButton->Toggle();
    // Nothing in the window changes while it waits; the download panel beside it stays usable.
    setEnabled(false);
    const bool listed = m_downloadPanel->DownloadTrack(game, mod, track, std::string(), false);
    setEnabled(true);
    const games::TrackDownloadOutcome outcome = m_downloadPanel->Download().LastOutcome();
    // The user may have closed the panel during the wait, and toggling it then would open it
    // again. When the track is not listed, the panel is left as it is.
    if (listed && m_downloadButton->IsOpen()) {
        m_downloadButton->Toggle();
    }
    if (!listed) {
        return rooms::TrackRequest::NotListed;
    }
    return outcome == games::TrackDownloadOutcome::Cancelled ? rooms::TrackRequest::Cancelled
                                                             : rooms::TrackRequest::Done;
}

} // namespace qorsa::desktop
