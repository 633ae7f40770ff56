#pragma once
// A picture of a panel that has just been hidden, fading out over it and deleting itself.
#include <QLabel>

class QGraphicsOpacityEffect;

namespace qorsa::desktop {

class CFadeOutWnd : public QLabel {
    Q_OBJECT
public:
    // Opacity falls by 5 every duration / (start / 5) milliseconds: 9 ms for 500 and 255.
    CFadeOutWnd(QWidget* panel, int durationMs, int startOpacity);
    int Opacity() const { return m_opacity; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QGraphicsOpacityEffect* m_effect;
    int m_opacity;
    int m_timer;
};

} // namespace qorsa::desktop
