#pragma once
// Buttons that drag their window: the title strip and icon move it, the grip resizes it.
#include "desktop/widgets/skin.h"

namespace qorsa::desktop {

class CQORSABaseDlg;

class CMouseButton : public CSkinButton {
    Q_OBJECT
public:
    CMouseButton(const SkinLibrary& skin, CQORSABaseDlg* owner);
    bool IsDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A drag step in pixels since the last mouse event.
    virtual void DragBy(QPoint step) = 0;
    virtual void DragStarted() {}

    CQORSABaseDlg* m_owner;

private:
    bool m_dragging = false;
    QPoint m_last;
};

class CMoveButton : public CMouseButton {
    Q_OBJECT
public:
    CMoveButton(const SkinLibrary& skin, CQORSABaseDlg* owner);

protected:
    void DragBy(QPoint step) override;
    void DragStarted() override;

private:
    bool m_systemMove = false;
};

class CSizeButton : public CMouseButton {
    Q_OBJECT
public:
    CSizeButton(const SkinLibrary& skin, CQORSABaseDlg* owner);

protected:
    void DragBy(QPoint step) override;
};

} // namespace qorsa::desktop
