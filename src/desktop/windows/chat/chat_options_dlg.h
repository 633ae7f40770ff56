#pragma once
// The chat options panel: the face and colour of the name font and of the text font, on two
// tabs, applied to the user's formats, the registry and the open chat panes together; and under
// both tabs, whether chat links open in the desktop's web browser instead of the browser panel.
#include "core/chat/chat_format.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
#include <QPushButton>

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::desktop {

class CPageTabCtrl;
class ChatExtras;

// A button that shows its colour and offers a palette when pressed.
class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(const QString& text, QWidget* parent = nullptr);
    void SetColour(const QColor& colour);
    QColor Colour() const { return m_colour; }

private:
    void Choose();
    QColor m_colour;
};

class CChatOptionsDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    // Apply copies the working formats over `appearance`, then runs `textApplied` (the chat
    // window's input takes the text format), writes the registry, and runs `backgroundApplied`
    // (every chat pane and input takes the background).
    // With `extras`, a third tab "Alerts" turns each kind of notification on or off (kept on
    // Apply) and clears the chat history (after a question through `prompts`).
    CChatOptionsDlg(ShellContext& context, CPopupButton* owner, chat::ChatAppearance& appearance,
                    std::function<void()> textApplied, std::function<void()> backgroundApplied,
                    ChatExtras* extras = nullptr, platform::Prompts* prompts = nullptr);

    static constexpr int kAlertsTab = 2;
    static constexpr int kAlertKinds = 4;

    void Apply();
    void ShowTab(int index);

    CPageTabCtrl* Tabs() const { return m_tabs; }
    QComboBox* FaceList(int page) const { return m_faces[page]; }
    CColorButton* ColourButton(int page) const { return m_colours[page]; }
    QPushButton* ApplyButton() const { return m_apply; }
    // In the order of chat::AttentionKind.
    QCheckBox* AlertBox(int kind) const { return m_alerts[kind]; }
    QPushButton* ClearHistoryButton() const { return m_clearHistory; }
    QCheckBox* ReconnectBox() const { return m_reconnect; }
    QCheckBox* PortMappingBox() const { return m_portMapping; }
    QCheckBox* LinksOutsideBox() const { return m_linksOutside; }
    QCheckBox* ShowTimesBox() const { return m_showTimes; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;

private:
    // The steps of OnInitDialog.
    void PlaceTabs(int width);
    void PlaceAlertsPage();
    void PlaceFontPages(int width);
    void PlaceSwitch(QAbstractButton* button, int x, int y, int width, int height,
                     const std::string& name);
    void SetUp();
    void ClearHistory();
    // The template's width in dialog units, with or without the alerts page.
    static int WidthDlu(bool alerts);

    chat::ChatAppearance& m_appearance;
    std::function<void()> m_textApplied;
    std::function<void()> m_backgroundApplied;
    // Working copies: the name format (page 0) and the text format (page 1).
    chat::ChatFormat m_working[2];
    QWidget* m_body;
    CPageTabCtrl* m_tabs;
    QLabel* m_fontLabels[2];
    QComboBox* m_faces[2];
    CColorButton* m_colours[2];
    QCheckBox* m_linksOutside;
    QCheckBox* m_showTimes;
    QPushButton* m_apply;
    ChatExtras* m_extras;
    platform::Prompts* m_prompts;
    QCheckBox* m_alerts[kAlertKinds] = {};
    QPushButton* m_clearHistory = nullptr;

    // Reconnecting after a drop: its own setting, stored as it is toggled.
    void SetUpReconnect();
    QCheckBox* m_reconnect = nullptr;
    // Asking the router for the host's game ports, likewise; off for ports forwarded by hand.
    QCheckBox* m_portMapping = nullptr;
};

} // namespace qorsa::desktop
