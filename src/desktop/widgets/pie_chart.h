#pragma once
// The statistics pie chart: the slices the core lays out, a legend, percentages, and turning by
// dragging with the left button held (one pixel, one degree).
#include "core/accounts/driver_charts.h"

#include <QWidget>

class QPainter;

namespace qorsa::desktop {

class CPieChart : public QWidget {
    Q_OBJECT
public:
    explicit CPieChart(QWidget* parent = nullptr);

    void SetChart(const accounts::PieChartData& chart);
    void Clear();
    const accounts::PieChartModel& Model() const { return m_model; }

    static QFont TitleFont();
    static QFont LabelFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // One slice: its wedge, its edges, its legend row and its percentage.
    void DrawSlice(QPainter& p, const accounts::PieSlice& slice, const accounts::SliceLayout& s,
                   const accounts::PieLayout& layout, const QRectF& square, int box) const;
    accounts::PieChartModel m_model;
    bool m_dragging = false;
    int m_lastX = 0;
};

} // namespace qorsa::desktop
