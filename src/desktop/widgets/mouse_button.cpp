/*
 * Turns mouse drags on a button into moves or resizes of the dialog that owns it. A left press
 * notes the pointer's place, each later move hands the difference to DragBy, and the release has
 * the owner store its place. The mover clamps its steps only for a panel inside another window and
 * may leave the whole drag to the Wayland compositor; the sizer clamps every step.
 */
#include "desktop/widgets/mouse_button.h"

#include "core/app/window_places.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

namespace qorsa::desktop {
namespace {

// QRect::right() is left + width - 1, so the edges are computed to lie one past the last pixel: x
// 10 and width 100 give 10 and 110.
app::Rect ToRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

CMouseButton::CMouseButton(const SkinLibrary& skin, CQORSABaseDlg* owner)
    : CSkinButton(skin, owner), m_owner(owner) {
    // Dragging is the mouse's business; the keyboard has nothing to press here.
    setFocusPolicy(Qt::NoFocus);
}

void CMouseButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setDown(true);
    m_dragging = true;
    // Global, because the button travels with its owner and local coordinates would shift under
    // the pointer.
    m_last = event->globalPosition().toPoint();
    DragStarted();
}

void CMouseButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) {
        return;
    }
    setDown(false);
    m_dragging = false;
    m_owner->update();
    m_owner->StorePlace();
}

void CMouseButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    const QPoint now = event->globalPosition().toPoint();
    const QPoint step = now - m_last;
    // Advances by the full step even if DragBy clamps it, so what a clamp cuts off is not made up
    // later.
    m_last = now;
    if (!step.isNull()) {
        DragBy(step);
    }
}

CMoveButton::CMoveButton(const SkinLibrary& skin, CQORSABaseDlg* owner)
    : CMouseButton(skin, owner) {
    setCursor(skin.Cursor(135));
}

void CMoveButton::DragStarted() {
    // Wayland does not let a program place its own top-level window; the compositor moves it.
    m_systemMove = false;
    if (m_owner->IsTopLevelWindow() &&
        QGuiApplication::platformName() == QLatin1String("wayland") &&
        m_owner->windowHandle() != nullptr) {
        // False when the platform refuses, and DragBy then moves the window itself.
        m_systemMove = m_owner->windowHandle()->startSystemMove();
    }
}

void CMoveButton::DragBy(QPoint step) {
    if (m_systemMove) {
        return;
    }
    if (!m_owner->IsTopLevelWindow()) {
        const QWidget* main = m_owner->parentWidget();
        // Both rectangles are in the parent's coordinates, as geometry() is relative to the parent
        // and rect() starts at 0,0.
        const app::Point allowed = app::ClampPanelDrag(ToRect(m_owner->geometry()),
                                                       ToRect(main->rect()), {step.x(), step.y()});
        step = QPoint(allowed.x, allowed.y);
    }
    if (!step.isNull()) {
        m_owner->move(m_owner->pos() + step);
    }
}

CSizeButton::CSizeButton(const SkinLibrary& skin, CQORSABaseDlg* owner)
    : CMouseButton(skin, owner) {
    setCursor(skin.Cursor(136));
}

void CSizeButton::DragBy(QPoint step) {
    const app::Point allowed =
        app::ClampGripStep(ToRect(m_owner->geometry()), {step.x(), step.y()});
    if (allowed.x != 0 || allowed.y != 0) {
        m_owner->resize(m_owner->size() + QSize(allowed.x, allowed.y));
    }
}

} // namespace qorsa::desktop
