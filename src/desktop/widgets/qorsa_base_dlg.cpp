/*
 * Runs the skinned top-level window and the panels that open inside it. Create calls OnInitDialog
 * once, which registers the controls; that anchor list then drives resizing, the window's mask,
 * the stored places and the search for panels whose button lies on this one. OpenPanel restores
 * the stored place or looks for a clear one, keeps it inside the parent, shows the panel and
 * enters it in the context's openPanels. ClosePanel stores the place and takes the panel out
 * again. Both keep the owner button's flag in step with that set.
 */
#include "desktop/widgets/qorsa_base_dlg.h"

#include "core/common/skin_images.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/fade_out_wnd.h"
#include "desktop/widgets/fit_columns.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/panel_room.h"
#include "desktop/widgets/popup_button.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QTreeView>

namespace qorsa::desktop {
namespace {

// The far edges lie one past the last pixel, while QRect::right() and bottom() name the last pixel
// itself, so they are built from the size. Left 10 with width 5 gives right 15, not 14.
app::Rect ToRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
QRect FromRect(const app::Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

constexpr int kFadeInTimerMs = 2;
constexpr int kFadeOutMs = 500;

// A press anywhere on a panel, on its face or any of its controls, brings it above the other
// panels; so does the focus arriving in it from the keyboard.
class PanelRaiser : public QObject {
public:
    using QObject::QObject;
    // Climbs from the widget that got the event to the nearest panel that is not a top-level
    // window and raises that one. The filter sits on the application and also sees objects that
    // are no widgets, hence the type test before the cast. Returning false lets the event go on to
    // its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::FocusIn) &&
            watched->isWidgetType()) {
            for (QWidget* w = static_cast<QWidget*>(watched); w != nullptr; w = w->parentWidget()) {
                auto* panel = qobject_cast<CQORSABaseDlg*>(w);
                if (panel != nullptr && !panel->IsTopLevelWindow()) {
                    panel->BringToFront();
                    break;
                }
            }
        }
        return false;
    }
};

void InstallPanelRaiser() {
    static bool installed = false;
    if (!installed && QCoreApplication::instance() != nullptr) {
        installed = true;
        QCoreApplication::instance()->installEventFilter(
            new PanelRaiser(QCoreApplication::instance()));
    }
}

} // namespace

// The owner button decides the kind of window: with one, the panel is a child of the main window;
// without one, it is a frameless top-level window. The frame controls are built here but join the
// anchor list only in OnInitDialog.
CQORSABaseDlg::CQORSABaseDlg(ShellContext& context, QString persistenceName, CPopupButton* owner,
                             bool frame, QPoint defaultOffset, QSize sizeDlu)
    : QWidget(owner == nullptr ? nullptr : context.mainWindow), m_context(context),
      m_name(std::move(persistenceName)), m_owner(owner), m_frame(frame),
      m_defaultOffset(defaultOffset), m_templateSize(DluSize(sizeDlu.width(), sizeDlu.height())) {
    InstallAccessibleFactory();
    InstallPanelRaiser();
    if (owner == nullptr) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    } else {
        // A child hidden explicitly stays hidden when its parent is shown, so the panel waits for
        // OpenPanel.
        hide();
    }
    // A child widget paints no background by default, and the main window would show through.
    setAutoFillBackground(true);
    resize(m_templateSize);
    m_lastGeometry = geometry();
    if (!m_frame) {
        return;
    }
    const SkinLibrary& skin = context.skin;
    m_icon = new CMoveButton(skin, this);
    m_icon->SetSkin(common::skin::kWindowIcon);
    m_icon->setToolTip(QStringLiteral("Move"));
    m_title = new CMoveButton(skin, this);
    m_title->SetShade(QColor(83, 109, 141), QColor(0, 0, 128), 20);
    m_title->SetTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_close = new CSkinButton(skin, this);
    m_close->SetSkin(common::skin::kClose);
    m_close->setToolTip(QStringLiteral("Close"));
    m_options = new CPopupButton(skin, this);
    m_options->SetSkin(common::skin::kOptions);
    m_options->setToolTip(QStringLiteral("Options"));
    m_grip = new CSizeButton(skin, this);
    m_grip->SetSkin(common::skin::kGrip);
    m_grip->setToolTip(QStringLiteral("Size"));
    m_status = new CSkinButton(skin, this);
    m_status->SetShade(QColor(129, 129, 129), QColor(255, 255, 255), 50);
    m_status->SetTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A line of text, not a button: named for what it is, its text as the description.
    m_status->setFocusPolicy(Qt::NoFocus);
    m_status->setAccessibleName(QStringLiteral("Status"));
    PlaceFrameControls(0);
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseButton(); });
}

CQORSABaseDlg::~CQORSABaseDlg() {
    // The context must outlive the window. A panel destroyed while open has to leave the shared
    // set, or the next loop over it would follow a dangling pointer.
    m_context.openPanels.erase(this);
}

void CQORSABaseDlg::PlaceDlu(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(DluRect(x, y, width, height));
}

// The reserve shortens the title strip on the right and leaves a gap beside the close button: with
// a template 400 pixels wide, buttons of 24 and a reserve of 30, the title gets 400 - 48 - 30 =
// 322. Positions come from the template size, not the current one, so after a resize this would
// put the frame back where the template had it.
void CQORSABaseDlg::PlaceFrameControls(int titleReserveDlu) {
    if (!m_frame) {
        return;
    }
    // Frame controls sit on a 16 x 14 unit grid along the top and bottom rows, measured in
    // pixels from the window's edges so that they fit whatever size the template has.
    const int w = m_templateSize.width();
    const int h = m_templateSize.height();
    const int bw = DluX(16);
    const int bh = DluY(14);
    const int reserve = DluX(titleReserveDlu);
    m_icon->setGeometry(0, 0, bw, bh);
    m_title->setGeometry(bw, 0, w - 2 * bw - reserve, bh);
    m_close->setGeometry(w - bw, 0, bw, bh);
    m_options->setGeometry(0, h - bh, bw, bh);
    m_grip->setGeometry(w - bw, h - bh, bw, bh);
    m_status->setGeometry(bw, h - bh, w - 2 * bw, bh);
}

// Controls are registered once however often this is called. GrowFor and the anchoring in
// resizeEvent do nothing until the flag is set.
void CQORSABaseDlg::Create() {
    if (m_created) {
        return;
    }
    m_created = true;
    OnInitDialog();
}

void CQORSABaseDlg::OnInitDialog() {
    if (m_frame) {
        RegisterControl(m_icon, app::kFrameIcon, app::kFixed);
        RegisterControl(m_title, app::kFrameTitle, app::kStretchRight);
        RegisterControl(m_close, app::kFrameClose, app::kFollowRight);
        RegisterControl(m_options, app::kFrameOptions, app::kFollowBottom);
        RegisterControl(m_grip, app::kFrameGrip, app::kFollowBottomRight);
        RegisterControl(m_status, app::kFrameStatus, app::kFollowBottomStretchRight);
    }
    // The controls' present rectangles belong to this size; later resizes are measured against it.
    m_lastGeometry = geometry();
    RecomputeShape();
    SetReadingTabOrder(this);
    ChooseBySelection(this);
}

// The order of registration counts, as ApplyGeometry matches its rectangles to this list by index.
// The name is the key under which the control's place and column widths are stored, so changing it
// loses what was saved.
void CQORSABaseDlg::RegisterControl(QWidget* control, std::string_view name,
                                    const app::Anchor& anchor) {
    m_anchors.push_back({control, std::string(name), anchor});
}

void CQORSABaseDlg::SetStatusText(const QString& text) {
    if (m_status != nullptr) {
        m_status->setText(text);
        m_status->setAccessibleDescription(text);
    }
}

QString CQORSABaseDlg::StatusText() const {
    return m_status ? m_status->text() : QString();
}

void CQORSABaseDlg::SetTitleText(const QString& text) {
    setWindowTitle(text);
    if (m_title != nullptr) {
        m_title->setText(text);
    }
}

// Only a button has a text to measure here; other widgets are left alone. A text 100 pixels wide
// asks for 113, and a height of 0 asks for nothing.
void CQORSABaseDlg::WidenToShow(const QWidget* strip) {
    const auto* button = qobject_cast<const QAbstractButton*>(strip);
    if (button == nullptr) {
        return;
    }
    // The skinned strips keep 6 pixels clear at either side of their text.
    GrowFor(strip, {strip->fontMetrics().horizontalAdvance(button->text()) + 12 + 1, 0});
}

// Grows the window, not the control: the control gains the room only if its anchor stretches it. A
// control of 80 x 20 that needs 113 x 0 lacks 33 x -20, which is raised to 33 x 0, so the window
// never shrinks here.
void CQORSABaseDlg::GrowFor(const QWidget* control, QSize need) {
    const QSize more = (need - control->size()).expandedTo(QSize(0, 0));
    if (!m_created || more.isNull()) {
        return;
    }
    QRect window(pos(), size() + more);
    if (!IsTopLevelWindow()) {
        // The size is bounded before the position, because std::clamp needs an upper limit not
        // below 0. In a parent 300 wide, a panel at left 250 that grows to 100 moves to left 200.
        const QRect room = parentWidget()->rect();
        window.setSize(window.size().boundedTo(room.size()));
        window.moveTo(std::clamp(window.left(), 0, room.width() - window.width()),
                      std::clamp(window.top(), 0, room.height() - window.height()));
    }
    setGeometry(window);
}

bool CQORSABaseDlg::IsPanelOpen() const {
    return m_owner != nullptr && m_owner->IsOpen();
}

// The owner button's top left corner in the parent's coordinates, with no size. Panels store their
// place relative to it, so they come back beside their button even when it has moved. Without an
// owner or a parent the corner is 0, 0.
QRect CQORSABaseDlg::ButtonOriginRect() const {
    if (m_owner == nullptr || parentWidget() == nullptr) {
        return QRect();
    }
    return QRect(m_owner->mapTo(parentWidget(), QPoint(0, 0)), QSize(0, 0));
}

// Cuts the window to the union of its shown anchored controls; the gaps between them are neither
// drawn nor clickable, and an unregistered child shows only where a registered one covers the same
// spot. isHidden() asks for the control's own state: isVisible() would be false for all of them
// while the panel is still closed. With no shape at all the mask is removed and the full rectangle
// shows.
void CQORSABaseDlg::RecomputeShape() {
    QRegion shape;
    for (const AnchorEntry& entry : m_anchors) {
        if (entry.control && !entry.control->isHidden()) {
            shape += entry.control->geometry();
        }
    }
    if (shape.isEmpty()) {
        clearMask();
    } else {
        setMask(shape);
    }
}

// Sets window and controls together, both already worked out for the new size. The rectangles must
// come in the order of m_anchors. While m_applying is set, resizeEvent and moveEvent return early
// and do not shift the controls a second time.
void CQORSABaseDlg::ApplyGeometry(const QRect& window, const std::vector<QRect>& controls) {
    m_applying = true;
    for (std::size_t i = 0; i < controls.size() && i < m_anchors.size(); ++i) {
        if (m_anchors[i].control) {
            m_anchors[i].control->setGeometry(controls[i]);
        }
    }
    const QRect before = m_lastGeometry;
    setGeometry(window);
    // For a hidden widget Qt holds the resize event back until it is shown, when m_applying is
    // long cleared. This geometry then matches the window, so the late event finds no difference
    // and leaves the controls alone.
    m_lastGeometry = window;
    m_applying = false;
    ShiftCarriedPanels(before, window);
    RecomputeShape();
    update();
}

// Returns false with nothing changed when no place is stored, and OpenPanel then picks one. The
// control rectangles are worked out before the window is resized, from the difference between its
// stored and its current size.
bool CQORSABaseDlg::LoadPlace() {
    const std::string name = m_name.toStdString();
    const auto stored = m_context.places.LoadRect(name);
    if (!stored) {
        return false;
    }
    const app::ControlPlaces places(m_context.places, app::ControlsOf(name));
    const int dx = stored->Width() - width();
    const int dy = stored->Height() - height();
    std::vector<QRect> controls;
    for (const AnchorEntry& entry : m_anchors) {
        const QRect now = entry.control ? entry.control->geometry() : QRect();
        controls.push_back(FromRect(
            app::RestoredControlPlace(places.Load(entry.name), ToRect(now), entry.anchor, dx, dy)));
        if (auto* tree = qobject_cast<QTreeView*>(entry.control.data())) {
            for (int c = 0; c < tree->header()->count(); ++c) {
                // StorePlace writes only widths the user chose, so a stored one is put back as the
                // user's and is kept again next time.
                if (auto width = places.LoadColumnWidth(entry.name, c)) {
                    SetColumnByUser(tree, c, *width);
                }
            }
        }
    }
    QRect window = FromRect(*stored);
    if (!IsTopLevelWindow()) {
        // Stored panel places count from the owner button: a stored left of 20 with the button at
        // 100 gives 120. StorePlace takes the same 100 off again.
        window.translate(ButtonOriginRect().topLeft());
        window = FromRect(app::HoldInside(ToRect(window), ToRect(parentWidget()->rect())));
    } else {
        // The screen it was stored on may be gone (a monitor unplugged, a smaller desktop).
        std::vector<app::Rect> screens;
        // The primary screen goes first in the list and is passed over in the loop, so that it is
        // listed once.
        if (QScreen* primary = QGuiApplication::primaryScreen()) {
            screens.push_back(ToRect(primary->availableGeometry()));
        }
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen()) {
                screens.push_back(ToRect(screen->availableGeometry()));
            }
        }
        window = FromRect(app::BringOntoScreens(ToRect(window), screens));
    }
    ApplyGeometry(window, controls);
    return true;
}

void CQORSABaseDlg::StorePlace() {
    if (!m_savePlace) {
        return;
    }
    const std::string name = m_name.toStdString();
    QRect window = geometry();
    if (!IsTopLevelWindow()) {
        window.translate(-ButtonOriginRect().topLeft());
    }
    // The controls' places are written only after the window's own rectangle was stored, since
    // LoadPlace reads nothing without it.
    if (!m_context.places.StoreRect(name, ToRect(window))) {
        return;
    }
    app::ControlPlaces places(m_context.places, app::ControlsOf(name));
    for (const AnchorEntry& entry : m_anchors) {
        QWidget* control = entry.control;
        if (control == nullptr) {
            continue;
        }
        places.Store(entry.name, ToRect(control->geometry()));
        if (auto* tree = qobject_cast<QTreeView*>(control)) {
            // Fitted widths follow the rows; only the user's are kept.
            for (int c = 0; c < tree->header()->count(); ++c) {
                if (IsColumnSetByUser(tree, c)) {
                    places.StoreColumnWidth(entry.name, c, tree->columnWidth(c));
                }
            }
        }
    }
}

// Does nothing for a window without an owner or for a panel already open. The steps depend on
// their order: the place needs the registered controls, and the fade has to start before the panel
// is shown.
void CQORSABaseDlg::OpenPanel() {
    if (m_owner == nullptr || m_owner->IsOpen()) {
        return;
    }
    // LoadPlace and ClearPlace both work on the registered controls, so these must exist first.
    Create();
    if (!LoadPlace()) {
        // A first opening: its default place, unless that covers panels already open.
        const QRect wanted(ButtonOriginRect().topLeft() + m_defaultOffset, size());
        // The answer can be smaller than what was asked for. The full size is applied first with
        // the controls where they are, and the cut follows as a resize of its own, so that the
        // anchors see the difference.
        const QRect window = FromRect(ClearPlace(ToRect(wanted)));
        std::vector<QRect> controls;
        for (const AnchorEntry& e : m_anchors) {
            controls.push_back(e.control ? e.control->geometry() : QRect());
        }
        ApplyGeometry(QRect(window.topLeft(), size()), controls);
        // Cut to make room: the anchored controls follow, as with the grip.
        if (window.size() != size()) {
            resize(window.size());
        }
    }
    KeepInsideMain();
    // The effect stands at opacity 0 before show(), so the panel does not flash up fully drawn
    // first.
    if (m_context.fade) {
        FadeIn();
    }
    show();
    raise();
    // The keyboard goes to the panel just opened, which stays in front: the menu that opened it
    // closes and would hand the focus, and the front, to another panel.
    if (m_frame) {
        setFocus(Qt::OtherFocusReason);
    }
    RecomputeShape();
    parentWidget()->update();
    // The set and the button's flag change together, here and in ClosePanel; other code reads
    // either one to tell whether a panel is open.
    m_context.openPanels.insert(this);
    m_owner->SetOpenState(true);
    OnOpened();
}

// Works in the parent's coordinates. The wanted rectangle is the default place at full size, and
// the result may be moved or cut.
app::Rect CQORSABaseDlg::ClearPlace(const app::Rect& wanted) const {
    app::Rect client = ToRect(parentWidget()->rect());
    // The frameless ones (the start strip, the menu) sit where they belong by design.
    if (!m_frame) {
        return app::HoldInside(wanted, client);
    }
    // Nor over the main window's own title row with its buttons.
    if (const auto* main = qobject_cast<const CQORSABaseDlg*>(parentWidget());
        main != nullptr && main->TitleStrip() != nullptr) {
        // bottom() is the last row of the strip, so the free room starts one below it: a strip at
        // top 0 and 22 high has bottom 21 and leaves rows from 22 on.
        client.top = main->TitleStrip()->geometry().bottom() + 1;
    }
    // The menu closes as the panel opens; only the framed panels stay.
    std::vector<app::OpenPanel> open;
    for (const CQORSABaseDlg* panel : m_context.openPanels) {
        if (panel != this && panel->m_frame && panel->isVisible()) {
            open.push_back({ToRect(panel->geometry()), panel->ButtonsInMain()});
        }
    }
    return app::ClearOfOpenPanels(wanted, PlaceControls(), open, client);
}

// The controls' rectangles are shifted by the panel's position, to match the other panels'
// geometry in the parent's coordinates. Hidden controls are left out, as nobody can press them
// now.
std::vector<app::Rect> CQORSABaseDlg::ButtonsInMain() const {
    std::vector<app::Rect> buttons;
    for (const AnchorEntry& e : m_anchors) {
        if (e.control && !e.control->isHidden() && IsPressed(e.control)) {
            buttons.push_back(ToRect(e.control->geometry().translated(pos())));
        }
    }
    // And its name: the icon and the title as far as its text runs, so that a person sees
    // which panel lies there.
    if (m_title != nullptr && m_icon != nullptr) {
        QRect name = m_title->geometry();
        // A title strip of 300 pixels with a text of 80 counts as 92 wide; the rest of it may be
        // covered. The minimum keeps a long text from reaching past the strip.
        name.setWidth(
            std::min(name.width(), m_title->fontMetrics().horizontalAdvance(m_title->text()) + 12));
        buttons.push_back(ToRect(m_icon->geometry().united(name).translated(pos())));
    }
    return buttons;
}

// Lists the panel's direct children in its own coordinates, with the anchor and least size that a
// cut must respect. The anchored ones come first and are remembered, so the second loop does not
// list them again.
std::vector<app::PanelControl> CQORSABaseDlg::PlaceControls() const {
    std::vector<app::PanelControl> controls;
    // Hidden ones too: the other pages of a tabbed window show later.
    const auto add = [&](const QWidget* control, app::Anchor anchor) {
        const QSize least = LeastSizeOf(control);
        controls.push_back({ToRect(control->geometry()), anchor, least.width(), least.height(),
                            !control->isHidden() && IsPressed(control)});
    };
    std::set<const QWidget*> anchored;
    for (const AnchorEntry& e : m_anchors) {
        if (e.control) {
            add(e.control, e.anchor);
            anchored.insert(e.control);
        }
    }
    // The controls that stay where the template put them must stay inside a cut panel too.
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A child that is a window of its own, such as a dialog, does not lie on the panel's face.
        if (!child->isWindow() && !anchored.count(child)) {
            add(child, {});
        }
    }
    return controls;
}

bool CQORSABaseDlg::IsPressed(const QWidget* control) const {
    // The strips that drag the window or only show a text are no buttons to keep clear.
    return control != m_title && control != m_icon && control != m_status &&
           IsPressedControl(control);
}

// Brings a panel that sticks out of its parent back in, by size or position or both; top-level
// windows are left where they are. Each part is set only when it differs, so a part that already
// fits causes no event.
void CQORSABaseDlg::KeepInsideMain() {
    if (IsTopLevelWindow() || parentWidget() == nullptr) {
        return;
    }
    const QRect target =
        FromRect(app::FitPanelInside(ToRect(geometry()), ToRect(parentWidget()->rect())));
    // A resize lets the anchored controls follow, as the grip does.
    if (target.size() != size()) {
        resize(target.size());
    }
    if (target.topLeft() != pos()) {
        move(target.topLeft());
    }
    RecomputeShape();
}

// Qt keeps children in stacking order with the top one last, so the walk from the back meets the
// frontmost panel first, passing over hidden panels and other widgets. With A below B, a press on
// B returns here and a press on A raises it.
void CQORSABaseDlg::BringToFront() {
    QWidget* parent = parentWidget();
    if (parent == nullptr || !isVisible()) {
        return;
    }
    const QObjectList& siblings = parent->children();
    // Already the top one of the shown panels: nothing to redraw.
    for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        auto* panel = qobject_cast<CQORSABaseDlg*>(*it);
        if (panel != nullptr && panel->isVisible()) {
            if (panel == this) {
                return;
            }
            break;
        }
    }
    raise();
}

// A fade still running is started over: its effect is used again and its timer stopped, so that no
// second timer ticks beside the new one. The widget owns the effect.
void CQORSABaseDlg::FadeIn() {
    if (m_fadeEffect == nullptr) {
        m_fadeEffect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fadeEffect);
    }
    m_opacity = 0;
    m_fadeEffect->setOpacity(0.0);
    if (m_fadeTimer != 0) {
        killTimer(m_fadeTimer);
    }
    m_fadeTimer = startTimer(kFadeInTimerMs);
}

void CQORSABaseDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_fadeTimer) {
        QWidget::timerEvent(event);
        return;
    }
    // Opacity climbs by 10 a tick from 0. The 25th tick brings it to 250, and the 26th finds it
    // above 240 and ends the fade at 255.
    if (m_opacity <= 240) {
        m_opacity += 10;
        m_fadeEffect->setOpacity(m_opacity / 255.0);
        return;
    }
    m_opacity = 255;
    killTimer(m_fadeTimer);
    m_fadeTimer = 0;
    // The effect renders through an off-screen picture; drop it once fully shown.
    setGraphicsEffect(nullptr);
    // Removing the effect has deleted it. The pointer has to go too, or the next FadeIn would use
    // the dead object instead of making a new one.
    m_fadeEffect = nullptr;
}

// Closes the panels that must go with this one first, then stores the place, moves the focus,
// hides the panel and takes it out of the open set. Calling it on a closed panel is harmless.
void CQORSABaseDlg::ClosePanel() {
    if (m_owner == nullptr || !m_owner->IsOpen()) {
        return;
    }
    // A copy, because closing a panel erases it from the shared set during the loop. The count
    // below skips one that an earlier, nested close has already taken out.
    const std::set<CQORSABaseDlg*> open = m_context.openPanels;
    for (CQORSABaseDlg* panel : open) {
        CPopupButton* button = panel->Owner();
        if (button == nullptr || !button->ClosesWithParent() ||
            !m_context.openPanels.count(panel)) {
            continue;
        }
        // A panel belongs to this one when its owner button is among the anchored controls here.
        for (const AnchorEntry& e : m_anchors) {
            if (e.control == button) {
                panel->ClosePanel();
                break;
            }
        }
    }
    // Where the keyboard was, when not on this panel, it stays: the focus handed on as this
    // panel hides would bring another panel to the front.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    setFocus();
    StorePlace();
    // A panel closed in the middle of its fade-in drops timer and effect now, or the timer would
    // go on ticking on a hidden panel.
    if (m_fadeTimer != 0) {
        killTimer(m_fadeTimer);
        m_fadeTimer = 0;
        setGraphicsEffect(nullptr);
        m_fadeEffect = nullptr;
    }
    if (m_context.fade && isVisible()) {
        new CFadeOutWnd(this, kFadeOutMs, 255);
    }
    // The focus goes back before hide(), while Qt has none to hand on. A widget inside this panel
    // is no choice, as it is about to disappear.
    if (focused != nullptr && focused != this && !isAncestorOf(focused) && focused->isVisible()) {
        focused->setFocus(Qt::OtherFocusReason);
    }
    hide();
    parentWidget()->update();
    m_context.openPanels.erase(this);
    m_owner->SetOpenState(false);
}

// Keys the focused control does not take travel up to here. Plain Escape acts as the close button
// on a panel; with a modifier, or in a window without an owner, it gets the usual handling.
void CQORSABaseDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        m_owner != nullptr) {
        event->accept();
        OnCloseButton();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CQORSABaseDlg::OnOpened() {
    m_context.places.SetOpenFlag(m_name.toStdString(), true);
}

// Only this way of closing clears the stored open flag. ClosePanel alone leaves it, so a panel
// that closes along with the one carrying it still counts as open in the store.
void CQORSABaseDlg::OnCloseButton() {
    if (m_owner != nullptr) {
        ClosePanel();
        m_context.places.SetOpenFlag(m_name.toStdString(), false);
        return;
    }
    StorePlace();
    // Their places are relative to their buttons, so they are stored while the window and its
    // buttons still stand, before close().
    for (CQORSABaseDlg* panel : std::set<CQORSABaseDlg*>(m_context.openPanels)) {
        panel->StorePlace();
    }
    close();
}

// Moves along the open panels whose button lies on this window and that are attached to move with
// it. A panel and those it carries are siblings in the main window, so even a plain move has to be
// passed on. A top-level window is compared by size alone: when it only moves, both rectangles are
// equal and nothing happens.
void CQORSABaseDlg::ShiftCarriedPanels(const QRect& before, const QRect& after) {
    // A top-level window carries its panels as children; only a resize can move them.
    const QRect b = IsTopLevelWindow() ? QRect(QPoint(0, 0), before.size()) : before;
    const QRect a = IsTopLevelWindow() ? QRect(QPoint(0, 0), after.size()) : after;
    if (b == a || a.width() == 0 || a.height() == 0) {
        return;
    }
    for (CQORSABaseDlg* panel : std::set<CQORSABaseDlg*>(m_context.openPanels)) {
        CPopupButton* button = panel->Owner();
        if (panel == this || button == nullptr) {
            continue;
        }
        bool carried = false;
        for (const AnchorEntry& e : m_anchors) {
            carried = carried || e.control == button;
        }
        // Panels of the main window that do not move along stay where they are on a resize.
        if (!carried || !button->MovesWithParent()) {
            continue;
        }
        const app::Point shift =
            app::MoveAlongShift(ToRect(b), ToRect(a), ToRect(panel->geometry()));
        if (shift.x != 0 || shift.y != 0) {
            // A shown panel gets its own moveEvent from this and shifts the panels it carries in
            // turn, so chains follow step by step.
            panel->move(panel->pos() + QPoint(shift.x, shift.y));
            panel->update();
        }
    }
}

void CQORSABaseDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect now = geometry();
    if (m_applying) {
        return;
    }
    // Growing from 200 x 100 to 230 x 100 gives 30 x 0, which each control follows by its anchor.
    // Controls are adjusted from where they stand, so m_lastGeometry has to be brought up to date
    // once per resize, or the same 30 would be added again.
    const QSize delta = now.size() - m_lastGeometry.size();
    if (m_created && !delta.isNull()) {
        for (const AnchorEntry& e : m_anchors) {
            if (e.control) {
                e.control->setGeometry(FromRect(app::FollowAnchor(
                    ToRect(e.control->geometry()), e.anchor, delta.width(), delta.height())));
            }
        }
    }
    const QRect before = m_lastGeometry;
    m_lastGeometry = now;
    ShiftCarriedPanels(before, now);
    RecomputeShape();
}

void CQORSABaseDlg::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QRect now = geometry();
    if (m_applying) {
        return;
    }
    const QRect before = m_lastGeometry;
    // Takes over the position only. When a move and a resize come together, the resize event that
    // follows must still find the old size here, or its difference would be 0 and the anchored
    // controls would stay behind.
    m_lastGeometry = QRect(now.topLeft(), before.size());
    ShiftCarriedPanels(before, m_lastGeometry);
}

void CQORSABaseDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Controls may have been shown or hidden while the window was not visible, and the mask has to
    // match them.
    RecomputeShape();
}

void CQORSABaseDlg::closeEvent(QCloseEvent* event) {
    // Only the window's own close button closes it; the platform's close request on a panel
    // is ignored.
    if (m_owner != nullptr) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace qorsa::desktop
