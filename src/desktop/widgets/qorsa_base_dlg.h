#pragma once
// The skinned window every lobby window derives from: no system frame, a shape made of its own
// controls, title strip, close and options buttons, grip, status line, fades, remembered places.
// Windows other than the main window are panels: children of the main window, opened and closed
// by the CPopupButton that owns them.
#include "core/app/control_places.h"
#include "desktop/widgets/shell_context.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

class QBasicTimer;
class QGraphicsOpacityEffect;

namespace qorsa::desktop {

class CMoveButton;
class CSizeButton;
class CPopupButton;
class CSkinButton;

struct AnchorEntry {
    QPointer<QWidget> control;
    // What the window's stored place keeps it under (see app::ControlsOf).
    std::string name;
    app::Anchor anchor;
};

class CQORSABaseDlg : public QWidget {
    Q_OBJECT
public:
    // `sizeDlu` is the template size in dialog units; `defaultOffset` is where a panel opens,
    // relative to its button, when no place is stored.
    CQORSABaseDlg(ShellContext& context, QString persistenceName, CPopupButton* owner, bool frame,
                  QPoint defaultOffset, QSize sizeDlu);
    ~CQORSABaseDlg() override;

    // Builds the controls once (the dialog initialisation); later calls do nothing.
    void Create();
    bool IsCreated() const { return m_created; }

    // `name` is the control's entry in the window's stored place; `anchor` how it follows the
    // window's size.
    void RegisterControl(QWidget* control, std::string_view name, const app::Anchor& anchor);
    const std::vector<AnchorEntry>& Anchors() const { return m_anchors; }
    void SetStatusText(const QString& text);
    QString StatusText() const;

    void OpenPanel();
    void ClosePanel();
    // Cut to the main window's client area where larger, and held inside it.
    void KeepInsideMain();
    // Above the other panels of the main window (a click or the focus on it does this).
    void BringToFront();
    bool IsPanelOpen() const;
    void StorePlace();
    // Applies the stored place; false when none is stored.
    bool LoadPlace();
    void RecomputeShape();
    void SetSavePlace(bool save) { m_savePlace = save; }

    const QString& PersistenceName() const { return m_name; }
    CPopupButton* Owner() const { return m_owner; }
    bool IsTopLevelWindow() const { return m_owner == nullptr; }
    ShellContext& Context() const { return m_context; }

    CMoveButton* IconButton() const { return m_icon; }
    CMoveButton* TitleStrip() const { return m_title; }
    CSkinButton* CloseButton() const { return m_close; }
    CPopupButton* OptionsButton() const { return m_options; }
    CSizeButton* Grip() const { return m_grip; }
    CSkinButton* StatusLine() const { return m_status; }
    void SetTitleText(const QString& text);

protected:
    // Wider, as far as the main window allows, when the text of `strip` (the title or the
    // status strip) does not fit it.
    void WidenToShow(const QWidget* strip);
    // Wider and taller, as far as the main window allows, until `control` is as large as
    // `need`; the anchored controls follow the window's edges.
    void GrowFor(const QWidget* control, QSize need);
    // Derived windows create and register their own controls, then call the base.
    virtual void OnInitDialog();
    // After a panel has been shown; stores the open flag.
    virtual void OnOpened();
    virtual void OnCloseButton();
    // Lays out frame controls for the template size; derived windows may move them afterwards.
    // `titleReserve` is the width in dialog units kept free right of the title strip.
    void PlaceFrameControls(int titleReserveDlu);
    // Places a control in dialog units.
    static void PlaceDlu(QWidget* w, int x, int y, int width, int height);
    // Applies a geometry (window and controls) without the anchors reacting to it.
    void ApplyGeometry(const QRect& window, const std::vector<QRect>& controls);
    QRect ButtonOriginRect() const;
    QSize TemplateSize() const { return m_templateSize; }

    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes a panel as its close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShiftCarriedPanels(const QRect& before, const QRect& after);
    // Where a panel without a stored place opens: clear of the open panels where there is room.
    app::Rect ClearPlace(const app::Rect& wanted) const;
    // Where a person presses on this panel, and its name, in the main window's coordinates.
    std::vector<app::Rect> ButtonsInMain() const;
    // The shown controls with their anchors, as the placement of a panel that opens sees them.
    std::vector<app::PanelControl> PlaceControls() const;
    // Whether a person presses or types on `control` of this panel: one opening keeps clear.
    bool IsPressed(const QWidget* control) const;
    void FadeIn();

    ShellContext& m_context;
    QString m_name;
    CPopupButton* m_owner;
    bool m_frame;
    QPoint m_defaultOffset;
    QSize m_templateSize;
    bool m_created = false;
    bool m_savePlace = true;
    bool m_applying = false;
    QRect m_lastGeometry;
    std::vector<AnchorEntry> m_anchors;

    CMoveButton* m_icon = nullptr;
    CMoveButton* m_title = nullptr;
    CSkinButton* m_close = nullptr;
    CPopupButton* m_options = nullptr;
    CSizeButton* m_grip = nullptr;
    CSkinButton* m_status = nullptr;

    int m_fadeTimer = 0;
    int m_opacity = 255;
    QGraphicsOpacityEffect* m_fadeEffect = nullptr;
};

} // namespace qorsa::desktop
