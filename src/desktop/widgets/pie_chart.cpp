/*
 * Draws the pie afresh on each paint, from a layout the model works out for the current widget
 * size and title height; this code turns those angles, edges, legend rows and percentages into
 * painter calls and keeps no picture between paints. SetChart and Clear change the model and ask
 * for a repaint. A drag with the left button passes its horizontal steps to the model's Turn, and
 * the repaint that follows shows the new angle.
 */
#include "desktop/widgets/pie_chart.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/driver_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <qdrawutil.h>

namespace qorsa::desktop {
namespace {

QFont Arial(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

QPointF ToQt(accounts::PiePoint p) {
    return {p.x, p.y};
}

} // namespace

CPieChart::CPieChart(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Pie Stats"));
    setMinimumSize(80, 80);
}

QFont CPieChart::TitleFont() {
    return Arial(15);
}
QFont CPieChart::LabelFont() {
    return Arial(13);
}

void CPieChart::SetChart(const accounts::PieChartData& chart) {
    m_model.Set(chart);
    setAccessibleDescription(FromWire(chart.title));
    update();
}

void CPieChart::Clear() {
    m_model.Clear();
    update();
}

void CPieChart::paintEvent(QPaintEvent*) {
    // Painted off screen first, so a turn never shows half a chart.
    QPixmap canvas(size() * devicePixelRatioF());
    // The pixmap is sized in device pixels; with the ratio set, the painter still counts in widget
    // units. At ratio 2 a 200 x 100 widget paints into a 400 x 200 picture.
    canvas.setDevicePixelRatio(devicePixelRatioF());
    canvas.fill(palette().color(QPalette::Button));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);

    const QFontMetrics titleMetrics(TitleFont());
    const accounts::PieLayout layout = m_model.Layout(width(), height(), titleMetrics.height());
    const QRectF square(layout.square.x, layout.square.y, layout.square.width,
                        layout.square.height);

    if (layout.nothingToCompare) {
        p.setPen(QPen(FromColourRef(accounts::kPieBackground), 1));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(FromColourRef(accounts::kPieBackground));
    }
    p.drawEllipse(square);

    const QFontMetrics labelMetrics(LabelFont());
    const int box = labelMetrics.height();
    const auto& slices = m_model.Slices();
    // Slice i and its layout belong together by index, and the shorter list ends the loop.
    for (std::size_t i = 0; i < slices.size() && i < layout.slices.size(); ++i) {
        DrawSlice(p, slices[i], layout.slices[i], layout, square, box);
    }

    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(square);

    if (!m_model.Title().empty()) {
        p.setFont(TitleFont());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPoint(1, 1 + titleMetrics.ascent()), FromWire(m_model.Title()));
    }
    // The painter has to let go of the pixmap before another one draws from it.
    p.end();
    QPainter(this).drawPixmap(0, 0, canvas);
}

void CPieChart::DrawSlice(QPainter& p, const accounts::PieSlice& slice,
                          const accounts::SliceLayout& s, const accounts::PieLayout& layout,
                          const QRectF& square, int box) const {
    // The layout's start angle counts clockwise from twelve o'clock. Start 0 with angle 90 becomes
    // 1440 with a span of -1440, the quarter from the top to three o'clock. An unfilled slice
    // still gets its two edges below.
    if (s.filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(FromColourRef(slice.fill));
        // Qt counts from three o'clock, anticlockwise, in sixteenths of a degree.
        p.drawPie(square, (90 - s.start) * 16, -slice.angle * 16);
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(ToQt(s.first), ToQt(layout.centre));
    p.drawLine(ToQt(layout.centre), ToQt(s.second));
    // A negative row means no legend entry. Rows stack down the right edge by font height, so with
    // a box of 15 row 2 starts at y 30.
    if (s.legendRow >= 0) {
        const QRect boxRect(width() - box, s.legendRow * box, box, box);
        qDrawShadePanel(&p, boxRect, palette(), true, 1, nullptr);
        p.fillRect(boxRect.adjusted(1, 1, -1, -1), FromColourRef(slice.fill));
        p.setFont(LabelFont());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, boxRect.top(), boxRect.left() - 3, box),
                   Qt::AlignRight | Qt::AlignVCenter, FromWire(slice.label));
    }
    if (s.percent) {
        p.setFont(LabelFont());
        p.setPen(FromColourRef(slice.text));
        const QString text = FromWire(*s.percent);
        const QPointF c = ToQt(s.percentCentre);
        const QRectF r(c.x() - 50, c.y() - box / 2.0, 100, box);
        p.drawText(r, Qt::AlignCenter, text);
    }
}

void CPieChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The widget keeps the mouse while the button is held.
    m_dragging = true;
    m_lastX = event->position().toPoint().x();
}

void CPieChart::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    const int x = event->position().toPoint().x();
    // The turn is the step since the last handled move, not since the press: from 50 to 53 and
    // then 51 turns by 3 and then by -2. A purely vertical move costs no repaint.
    if (x != m_lastX) {
        m_model.Turn(x - m_lastX);
        m_lastX = x;
        update();
    }
}

void CPieChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}

} // namespace qorsa::desktop
