/*
 * Loads numbered SVG pictures from the built-in resources and draws the skinned buttons with them.
 * Painting, pixmaps, icons and cursors all reach a picture through Renderer, which keeps what it
 * has loaded. CSkinButton holds picture numbers and a reference to the library, so the library
 * must outlive its buttons. A button is in either bitmap or shaded mode, and the last call of
 * SetSkin or SetShade decides which.
 */
#include "desktop/widgets/skin.h"

#include "desktop/widgets/accessible.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QSvgRenderer>

// The skin lives in a static library, whose resources must be registered by hand.
static void InitSkinResources() {
    // The macro declares a function under the resource's name, so it has to be used outside any
    // namespace.
    Q_INIT_RESOURCE(qorsa);
    Q_INIT_RESOURCE(rooms);
}

namespace qorsa::desktop {

SkinLibrary::SkinLibrary() {
    InitSkinResources();
}
SkinLibrary::~SkinLibrary() = default;

// A picture that is missing or invalid is stored as a null pointer, so a failed load is not tried
// again at each paint. The caller gets a borrowed pointer; the library keeps ownership.
QSvgRenderer* SkinLibrary::Renderer(int id) const {
    auto it = m_renderers.find(id);
    if (it == m_renderers.end()) {
        auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/skin/%1.svg").arg(id));
        if (!renderer->isValid()) {
            renderer.reset();
        }
        it = m_renderers.insert(id, renderer);
    }
    return it->get();
}

bool SkinLibrary::Has(int id) const {
    return Renderer(id) != nullptr;
}

void SkinLibrary::Paint(QPainter& painter, int id, const QRectF& target) const {
    if (QSvgRenderer* r = Renderer(id)) {
        r->render(&painter, target);
    }
}

// The size is in logical pixels: 24 by 24 at ratio 2.0 gives a bitmap of 48 by 48. The ratio is
// set before the painter opens, so drawing uses logical coordinates, and the fill is needed
// because a new pixmap's contents are undefined.
QPixmap SkinLibrary::Pixmap(int id, QSize size, qreal devicePixelRatio) const {
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Paint(painter, id, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// An unknown number still gives an icon that is not null, filled with transparent pixmaps; Has()
// tells whether there is a picture.
QIcon SkinLibrary::Icon(int id) const {
    auto it = m_icons.find(id);
    if (it == m_icons.end()) {
        QIcon icon;
        for (int side : {16, 24, 32, 48, 64, 128}) {
            icon.addPixmap(Pixmap(id, QSize(side, side)));
        }
        it = m_icons.insert(id, icon);
    }
    return *it;
}

QCursor SkinLibrary::Cursor(int id) const {
    const QPixmap pixmap = Pixmap(id, QSize(24, 24), 2.0);
    return pixmap.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pixmap, 12, 12);
}

CSkinButton::CSkinButton(const SkinLibrary& skin, QWidget* parent)
    : QAbstractButton(parent), m_skin(skin) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// Setting a tooltip sends this event, so the accessible name follows whichever code sets the tip.
bool CSkinButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTipChange) {
        NameByToolTip(this);
    }
    return QAbstractButton::event(event);
}

void CSkinButton::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own key already; Enter presses it too, as on a dialog's buttons.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (isEnabled()) {
            click();
        }
        // Accepted so that the key does not go on to the parent window.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// A number of 0 stands for no picture; paintEvent then falls back to the normal face.
void CSkinButton::SetSkin(const common::SkinFaces& faces) {
    m_normal = faces.normal;
    m_pressed = faces.pressed;
    m_hover = faces.hover;
    m_shaded = false;
    update();
}

void CSkinButton::SetShade(QColor base, QColor text, int colouring) {
    m_shaded = true;
    m_base = base;
    m_textColour = text;
    m_colouring = colouring;
    update();
}

QSize CSkinButton::sizeHint() const {
    return QSize(24, 23);
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    if (m_shaded) {
        // Rows alternate lighter and darker around the base colour in bands of 8 pixels; the
        // colouring sets how far the shade swings.
        const int swing = std::max(2, m_colouring / 5);
        // With a colouring of 50 the swing is 10. On a face 20 high, row 0 has phase -4 and no
        // centre part, giving a lift of -5; row 10 has phase -2 and centre part 5, giving 3. The
        // clamp keeps the channels within 0 to 255.
        for (int y = 0; y < r.height(); ++y) {
            const int phase = (y % 8) - 4;
            const int towardsCentre = r.height() / 2 - std::abs(y - r.height() / 2);
            const int lift = phase * swing / 8 + towardsCentre * swing / std::max(1, r.height());
            const QColor c(std::clamp(m_base.red() + lift, 0, 255),
                           std::clamp(m_base.green() + lift, 0, 255),
                           std::clamp(m_base.blue() + lift, 0, 255));
            painter.setPen(c);
            painter.drawLine(0, y, r.width(), y);
        }
        painter.setPen(m_textColour);
        QFont f = font();
        painter.setFont(f);
        painter.drawText(r.adjusted(6, 0, -6, 0), int(m_alignment) | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, r.width() - 12));
        // The shaded face ends here, without icon, dimming or focus frame.
        return;
    }
    int id = m_normal;
    if (isDown() && m_pressed) {
        id = m_pressed;
    } else if (m_hovered && isEnabled() && m_hover) {
        id = m_hover;
    }
    // The opacity holds for the picture, icon and text that follow, until the focus frame resets
    // it.
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    if (id && m_skin.Has(id)) {
        m_skin.Paint(painter, id, QRectF(r));
    } else {
        // Without a picture the style draws a plain push button, text included; returning avoids
        // drawing the text twice.
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.text = text();
        opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButton, &opt, &painter, this);
        return;
    }
    if (!icon().isNull()) {
        // Leaves 2 pixels free on each side: on a 24 by 23 button an icon size of 32 by 32 is cut
        // to 20 by 19.
        const QSize s = iconSize().boundedTo(r.size() - QSize(4, 4));
        icon().paint(&painter, QRect(r.center() - QPoint(s.width() / 2, s.height() / 2), s));
    }
    if (!text().isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        // The keyboard's place, visible on any bitmap.
        painter.setOpacity(1.0);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.drawRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

} // namespace qorsa::desktop
