#pragma once
// The button that owns a panel: a click toggles it (the carrying window decides when).
#include "desktop/widgets/skin.h"

namespace qorsa::desktop {

class CQORSABaseDlg;

class CPopupButton : public CSkinButton {
    Q_OBJECT
public:
    CPopupButton(const SkinLibrary& skin, QWidget* parent) : CSkinButton(skin, parent) {}

    void Attach(CQORSABaseDlg* panel, bool moveWithParent, bool closeWithParent);
    // Opens the panel when closed, closes it when open.
    void Toggle();
    // Opens the panel unless it is open, and closes it unless it is closed.
    void Open() {
        if (!m_open) {
            Toggle();
        }
    }
    void Close() {
        if (m_open) {
            Toggle();
        }
    }
    bool IsOpen() const { return m_open; }
    CQORSABaseDlg* Panel() const { return m_panel; }
    bool MovesWithParent() const { return m_moveWithParent; }
    bool ClosesWithParent() const { return m_closeWithParent; }

    // Kept by the panel as it opens and closes.
    void SetOpenState(bool open) { m_open = open; }

private:
    CQORSABaseDlg* m_panel = nullptr;
    bool m_open = false;
    bool m_moveWithParent = false;
    bool m_closeWithParent = false;
};

} // namespace qorsa::desktop
