/*
 * Edits the chat fonts and colours, the notification switches and a few lobby settings on tabs
 * that share one area of the panel. SetUp fills the controls and the working formats from the
 * stored values, and Apply copies them back, stores them and closes the panel, so closing it any
 * other way drops the edits. The reconnect and port switches stand apart: they are stored the
 * moment they are toggled. Without a ChatExtras there is no Alerts tab, its controls stay null and
 * the Lobby tab moves up one place.
 */
#include "desktop/windows/chat/chat_options_dlg.h"

#include "core/lobby/reconnect.h"
#include "core/platform/prompts.h"
#include "desktop/windows/chat/chat_extras.h"

#include "core/chat/chat_links.h"
#include "core/rooms/host_port_mapping.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/chat_text_format.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/popup_button.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace qorsa::desktop {
namespace {

// Indexed by alert kind. SetUp casts the same index to chat::AttentionKind and Apply reads the
// boxes by number, so a change of order here has to be made in both of those too.
constexpr const char* kAlertTexts[CChatOptionsDlg::kAlertKinds] = {
    "Private lines", "Lines that name me", "Drivers joining my room", "Host launching the race"};
constexpr const char* kClearQuestion =
    "Clear the kept lines of every chat room and private conversation?";

// Passes the page index on to a callback, which lets the panel switch its controls without being a
// tab control itself.
class OptionsTabs : public CPageTabCtrl {
public:
    OptionsTabs(QWidget* parent, std::function<void(int)> show)
        : CPageTabCtrl(parent), m_show(std::move(show)) {}
    void ShowPage(int index) override { m_show(index); }

private:
    std::function<void(int)> m_show;
};

} // namespace

CColorButton::CColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    connect(this, &QPushButton::clicked, this, &CColorButton::Choose);
}

void CColorButton::SetColour(const QColor& colour) {
    m_colour = colour;
    QPixmap swatch(14, 14);
    swatch.fill(colour);
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // With a one pixel pen the outline covers one pixel more than the given size, so 13 reaches
    // the last row and column of the 14 pixel swatch.
    p.drawRect(0, 0, 13, 13);
    setIcon(QIcon(swatch));
}

void CColorButton::Choose() {
    const QColor chosen = QColorDialog::getColor(m_colour, this, text());
    // A cancelled palette returns an invalid colour, and the button then keeps the one it had.
    if (chosen.isValid()) {
        SetColour(chosen);
    }
}

// The controls are made here and placed in OnInitDialog. The taller template with extras makes
// room for the alerts page, whose lowest control ends at 84 + 14 = 98 units, past the 90 that are
// enough for the other pages.
CChatOptionsDlg::CChatOptionsDlg(ShellContext& context, CPopupButton* owner,
                                 chat::ChatAppearance& appearance,
                                 std::function<void()> textApplied,
                                 std::function<void()> backgroundApplied, ChatExtras* extras,
                                 platform::Prompts* prompts)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kChatOptionsPlace), owner, true,
                    QPoint(0, -100),
                    QSize(WidthDlu(extras != nullptr), extras != nullptr ? 118 : 90)),
      m_appearance(appearance), m_textApplied(std::move(textApplied)),
      m_backgroundApplied(std::move(backgroundApplied)), m_body(nullptr),
      m_tabs(new OptionsTabs(this, [this](int i) { ShowTab(i); })),
      m_linksOutside(new QCheckBox(QStringLiteral("Open links in desktop browser"), this)),
      m_showTimes(new QCheckBox(QStringLiteral("Show the time of each line"), this)),
      m_apply(new QPushButton(QStringLiteral("Apply"), this)), m_extras(extras),
      m_prompts(prompts) {
    for (int i = 0; i < 2; ++i) {
        m_fontLabels[i] = new QLabel(QStringLiteral("&Font"), this);
        m_faces[i] = new QComboBox(this);
        m_colours[i] = new CColorButton(QStringLiteral("Colour"), this);
    }
    if (m_extras != nullptr) {
        for (int k = 0; k < kAlertKinds; ++k) {
            m_alerts[k] = new QCheckBox(QString::fromLatin1(kAlertTexts[k]), this);
        }
        m_clearHistory = new QPushButton(QStringLiteral("Clear Chat History"), this);
    }
}

int CChatOptionsDlg::WidthDlu(bool alerts) {
    // Four page tabs need more room than three: every tab shows, none behind scroll arrows.
    return alerts ? 190 : 160;
}

// SetUp comes last because it needs the face lists filled and every control made; its ShowTab call
// then hides the pages that would otherwise lie on top of each other.
void CChatOptionsDlg::OnInitDialog() {
    m_body = AddPanelBody(*this, TemplateSize());
    PlaceFrameControls(36);
    const int width = WidthDlu(m_extras != nullptr);
    PlaceTabs(width);
    PlaceFontPages(width);
    SetUpReconnect();
    PlaceSwitch(m_linksOutside, 8, 45, 144, 11, "LinksOutside");
    PlaceSwitch(m_showTimes, 8, 69, 144, 11, "ShowTimes");
    SetTitleText(QStringLiteral("Chat Options"));
    CQORSABaseDlg::OnInitDialog();
    connect(m_apply, &QPushButton::clicked, this, &CChatOptionsDlg::Apply);
    SetUp();
}

void CChatOptionsDlg::PlaceTabs(int width) {
    PlaceDlu(m_apply, width - 16 - 34, 1, 32, 12);
    m_apply->setToolTip(QStringLiteral("Apply"));
    m_apply->setAccessibleName(QStringLiteral("Apply"));
    m_tabs->addTab(QStringLiteral("Name"));
    m_tabs->addTab(QStringLiteral("Text"));
    if (m_extras != nullptr) {
        // Has to be the third tab added, since ShowTab compares the index with kAlertsTab, which
        // is 2.
        m_tabs->addTab(QStringLiteral("Alerts"));
        PlaceAlertsPage();
    }
    // Switches of the lobby as a whole, on a page of their own after the alerts.
    m_tabs->addTab(QStringLiteral("Lobby"));
    m_tabs->setAccessibleName(QStringLiteral("Font of"));
    PlaceDlu(m_tabs, 4, 16, width - 8, 13);
    RegisterControl(m_tabs, "Tabs", app::kFixed);
    RegisterControl(m_apply, "Apply", app::kFollowRight);
}

void CChatOptionsDlg::PlaceAlertsPage() {
    for (int k = 0; k < kAlertKinds; ++k) {
        // The rows start at 33, 45, 57 and 69, so the last ends at 80 and leaves 4 units above the
        // clear button. The controls are registered as Alert0 to Alert3.
        PlaceSwitch(m_alerts[k], 8, 33 + 12 * k, 144, 11, "Alert" + std::to_string(k));
    }
    PlaceSwitch(m_clearHistory, 8, 84, 80, 14, "ClearHistory");
    connect(m_clearHistory, &QPushButton::clicked, this, &CChatOptionsDlg::ClearHistory);
}

void CChatOptionsDlg::PlaceFontPages(int width) {
    const char* pages[] = {"Name", "Text"};
    // Faces in the reverse of the system's enumeration, each once.
    std::vector<std::string> enumerated;
    for (const QString& family : QFontDatabase::families()) {
        enumerated.push_back(ToWire(family));
    }
    const std::vector<std::string> faces = chat::FaceListOrder(enumerated);
    // Both font pages get the same coordinates, and ShowTab keeps just one of them visible. Index
    // 0 is the name format and 1 the text format, as in m_working.
    for (int i = 0; i < 2; ++i) {
        PlaceDlu(m_fontLabels[i], 6, 34, 26, 12);
        PlaceDlu(m_faces[i], 34, 33, width - 40, 13);
        PlaceDlu(m_colours[i], 34, 52, 60, 14);
        m_fontLabels[i]->setBuddy(m_faces[i]);
        m_faces[i]->setAccessibleName(QString::fromLatin1(pages[i]) + QStringLiteral(" font"));
        m_colours[i]->setAccessibleName(QString::fromLatin1(pages[i]) + QStringLiteral(" colour"));
        for (const std::string& face : faces) {
            m_faces[i]->addItem(FromWire(face));
        }
        const std::string page = pages[i];
        RegisterControl(m_fontLabels[i], page + "FontLabel", app::kFixed);
        RegisterControl(m_faces[i], page + "Font", app::kFixed);
        RegisterControl(m_colours[i], page + "Colour", app::kFixed);
        // textActivated fires when the user picks an entry, not when SetUp sets the index. The
        // working face therefore changes only by a real choice.
        connect(m_faces[i], &QComboBox::textActivated, this, [this, i](const QString& face) {
            m_working[i].face = chat::CutFace(ToWire(face));
        });
    }
}

// Opening again throws away edits that were not applied. SetUp leaves out the two switches that
// store themselves, so they are read again here; this relies on OnInitDialog having made them.
void CChatOptionsDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    SetUp();
    m_reconnect->setChecked(lobby::ReconnectEnabled(Context().settings));
    m_portMapping->setChecked(rooms::PortMappingEnabled(Context().settings));
}

void CChatOptionsDlg::PlaceSwitch(QAbstractButton* button, int x, int y, int width, int height,
                                  const std::string& name) {
    PlaceDlu(button, x, y, width, height);
    // Its own text is its caption.
    button->setAccessibleName(button->text());
    RegisterControl(button, name, app::kFixed);
}

void CChatOptionsDlg::SetUpReconnect() {
    m_reconnect = new QCheckBox(QStringLiteral("Reconnect automatically"), this);
    PlaceSwitch(m_reconnect, 8, 33, 144, 11, "Reconnect");
    // Set before the signal is connected, so loading the stored value does not write it back.
    m_reconnect->setChecked(lobby::ReconnectEnabled(Context().settings));
    connect(m_reconnect, &QCheckBox::toggled, this,
            [this](bool on) { lobby::StoreReconnectEnabled(Context().settings, on); });

    m_portMapping = new QCheckBox(QStringLiteral("Open game ports on router"), this);
    PlaceSwitch(m_portMapping, 8, 57, 144, 11, "PortMapping");
    m_portMapping->setChecked(rooms::PortMappingEnabled(Context().settings));
    connect(m_portMapping, &QCheckBox::toggled, this,
            [this](bool on) { rooms::StorePortMappingEnabled(Context().settings, on); });
}

// Loads the working formats and the controls from the current settings and returns to the first
// tab. Runs once when the panel is built and again at each opening.
void CChatOptionsDlg::SetUp() {
    m_working[0] = m_appearance.name;
    m_working[1] = m_appearance.text;
    for (int i = 0; i < 2; ++i) {
        m_colours[i]->SetColour(ToQColor(m_working[i].colour));
        // A stored face that is not in the list gives -1. The box then keeps its earlier selection
        // while the working copy holds the stored face, and Apply writes that face back unchanged
        // unless the user picks another.
        const int at = m_faces[i]->findText(FromWire(m_working[i].face));
        if (at >= 0) {
            m_faces[i]->setCurrentIndex(at);
        }
    }
    if (m_extras != nullptr) {
        const chat::AttentionSettings& on = m_extras->Attention();
        for (int k = 0; k < kAlertKinds; ++k) {
            m_alerts[k]->setChecked(on.Enabled(static_cast<chat::AttentionKind>(k)));
        }
    }
    m_linksOutside->setChecked(chat::ChatLinksOpenOutside(Context().settings));
    m_showTimes->setChecked(m_appearance.showTimes);
    m_tabs->setCurrentIndex(0);
    // Called directly as well, because a tab control that is already on tab 0 may have no change
    // to report.
    ShowTab(0);
}

// Shows the controls of one page and hides the rest. Index 0 and 1 are the font pages; the meaning
// of 2 depends on whether there are extras.
void CChatOptionsDlg::ShowTab(int index) {
    for (int i = 0; i < 2; ++i) {
        m_fontLabels[i]->setVisible(i == index);
        m_faces[i]->setVisible(i == index);
        m_colours[i]->setVisible(i == index);
    }
    if (m_extras != nullptr) {
        for (QCheckBox* box : m_alerts) {
            box->setVisible(index == kAlertsTab);
        }
        m_clearHistory->setVisible(index == kAlertsTab);
    }
    // With extras the tabs are Name 0, Text 1, Alerts 2 and Lobby 3; without them Lobby itself is
    // 2.
    const int lobbyTab = m_extras != nullptr ? kAlertsTab + 1 : kAlertsTab;
    if (m_reconnect != nullptr) { // made after the tabs
        m_reconnect->setVisible(index == lobbyTab);
        m_portMapping->setVisible(index == lobbyTab);
    }
    m_linksOutside->setVisible(index == lobbyTab);
    m_showTimes->setVisible(index == lobbyTab);
}

// Takes effect at once, without waiting for Apply. With no prompts object the lines are cleared
// without a question.
void CChatOptionsDlg::ClearHistory() {
    if (m_extras == nullptr || (m_prompts != nullptr && !m_prompts->AskYesNo(kClearQuestion))) {
        return;
    }
    m_extras->ClearHistory();
}

void CChatOptionsDlg::Apply() {
    // Only the colours are collected here, since the faces went into the working copies as they
    // were picked.
    for (int i = 0; i < 2; ++i) {
        m_working[i].colour = FromQColor(m_colours[i]->Colour());
    }
    m_appearance.name = m_working[0];
    m_appearance.text = m_working[1];
    m_appearance.showTimes = m_showTimes->isChecked();
    // Runs after the shared appearance has changed, so a callback that reads it sees the new
    // formats.
    if (m_textApplied) {
        m_textApplied();
    }
    chat::StoreChatAppearance(Context().settings, m_appearance);
    if (m_extras != nullptr) {
        chat::AttentionSettings on;
        // The box numbers follow kAlertTexts: 0 private lines, 1 mentions, 2 joins, 3 launch.
        on.privateLines = m_alerts[0]->isChecked();
        on.mentions = m_alerts[1]->isChecked();
        on.driverJoins = m_alerts[2]->isChecked();
        on.raceLaunch = m_alerts[3]->isChecked();
        m_extras->SetAttention(on);
    }
    chat::StoreChatLinksOpenOutside(Context().settings, m_linksOutside->isChecked());
    if (m_backgroundApplied) {
        m_backgroundApplied();
    }
    // The panel is closed through the button that owns it; without an owner it stays open.
    if (Owner() != nullptr) {
        Owner()->Close();
    }
}

} // namespace qorsa::desktop
