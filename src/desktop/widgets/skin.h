#pragma once
// The skin: vector bitmaps addressed by their resource number, rendered at the size and pixel
// ratio they are drawn at, and the skinned push button that shows them.
#include "core/common/skin_images.h"

#include <QAbstractButton>
#include <QColor>
#include <QCursor>
#include <QHash>
#include <QIcon>
#include <QPixmap>

#include <memory>

class QSvgRenderer;

namespace qorsa::desktop {

class SkinLibrary {
public:
    SkinLibrary();
    ~SkinLibrary();
    SkinLibrary(const SkinLibrary&) = delete;
    SkinLibrary& operator=(const SkinLibrary&) = delete;

    bool Has(int id) const;
    // Draws bitmap `id` stretched over `target`; nothing when the bitmap is unknown.
    void Paint(QPainter& painter, int id, const QRectF& target) const;
    QPixmap Pixmap(int id, QSize size, qreal devicePixelRatio = 1.0) const;
    // Drawn once per bitmap and shared by every list row and button that shows it.
    QIcon Icon(int id) const;
    // The move (135) and size (136) cursors.
    QCursor Cursor(int id) const;

private:
    QSvgRenderer* Renderer(int id) const;
    mutable QHash<int, std::shared_ptr<QSvgRenderer>> m_renderers;
    mutable QHash<int, QIcon> m_icons;
};

// A push button drawn from three bitmaps (normal, pressed, hover), or, in shaded mode, a flat
// textured face with its text (the title strip and the status line). It takes focus with Tab,
// is pressed with Space or Enter, and without a text of its own is named by its tooltip (see
// accessible.h).
class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    CSkinButton(const SkinLibrary& skin, QWidget* parent);

    void SetSkin(const common::SkinFaces& faces);
    // Shade style 2: a face whose shade changes from row to row around the base colour.
    void SetShade(QColor base, QColor text, int colouring);
    void SetTextAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    int NormalBitmap() const { return m_normal; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    const SkinLibrary& m_skin;

private:
    int m_normal = 0;
    int m_pressed = 0;
    int m_hover = 0;
    bool m_shaded = false;
    QColor m_base;
    QColor m_textColour;
    int m_colouring = 0;
    bool m_hovered = false;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};

} // namespace qorsa::desktop
