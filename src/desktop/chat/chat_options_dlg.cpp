/*
 * Edits the font face and colour of two chat styles, and whether links open in the desktop
 * browser. Index 0 is the name style and index 1 the text style in every array, matching the tab
 * order. Chosen faces go into working copies while colours wait in their buttons; Apply gathers
 * both, updates the appearance, stores the settings and runs the callbacks. SetUp reloads
 * everything on each opening, so choices that were not applied are discarded.
 */
#include "desktop/chat/chat_options_dlg.h"

#include "core/chat/chat_links.h"
#include "desktop/chat/chat_text_format.h"
#include "desktop/platform/windows1252.h"
#include "desktop/ui/dialog_units.h"
#include "desktop/ui/page_tab_ctrl.h"
#include "desktop/ui/panel_body.h"
#include "desktop/ui/popup_button.h"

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

// Forwards page changes to a callback, which lets the dialog show and hide its own controls
// instead of keeping a widget per page.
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
    // With a one-pixel pen Qt draws an outline one pixel larger than the given size: 13 by 13
    // covers pixels 0 to 13, the exact edge of the 14-pixel swatch.
    p.drawRect(0, 0, 13, 13);
    setIcon(QIcon(swatch));
}

// A cancelled picker returns an invalid colour, and the old one stays. The new colour lives only
// in the button until Apply reads it.
void CColorButton::Choose() {
    const QColor chosen = QColorDialog::getColor(m_colour, this, text());
    if (chosen.isValid()) {
        SetColour(chosen);
    }
}

// Only creates the controls, with the dialog as their parent and owner. Placing, registering and
// filling them waits for OnInitDialog.
CChatOptionsDlg::CChatOptionsDlg(ShellContext& context, CPopupButton* owner,
                                 chat::ChatAppearance& appearance,
                                 std::function<void()> textApplied,
                                 std::function<void()> backgroundApplied)
    : CQORSABaseDlg(context, QStringLiteral("ChatOptions"), owner, true, QPoint(0, -100),
                    QSize(160, 90)),
      m_appearance(appearance), m_textApplied(std::move(textApplied)),
      m_backgroundApplied(std::move(backgroundApplied)), m_body(nullptr),
      m_tabs(new OptionsTabs(this, [this](int i) { ShowTab(i); })),
      m_linksOutside(new QCheckBox(QStringLiteral("Open links in desktop browser"), this)),
      m_apply(new QPushButton(QStringLiteral("Apply"), this)) {
    for (int i = 0; i < 2; ++i) {
        m_fontLabels[i] = new QLabel(QStringLiteral("&Font"), this);
        m_faces[i] = new QComboBox(this);
        m_colours[i] = new CColorButton(QStringLiteral("Colour"), this);
    }
}

// The face lists must be filled before SetUp runs at the end, because it looks up the current face
// in them.
void CChatOptionsDlg::OnInitDialog() {
    m_body = AddPanelBody(*this, TemplateSize());
    PlaceFrameControls(36);
    // The left edge is 160 - 16 - 34 = 110 units; with a width of 32 the button ends at 142 of the
    // panel's 160.
    PlaceDlu(m_apply, 160 - 16 - 34, 1, 32, 12);
    m_apply->setToolTip(QStringLiteral("Apply"));
    m_apply->setAccessibleName(QStringLiteral("Apply"));
    m_tabs->addTab(QStringLiteral("Name"));
    m_tabs->addTab(QStringLiteral("Text"));
    m_tabs->setAccessibleName(QStringLiteral("Font of"));
    PlaceDlu(m_tabs, 4, 16, 152, 13);
    RegisterControl(m_tabs, false, false, false, false);
    RegisterControl(m_apply, true, false, true, false);
    const char* pages[] = {"Name", "Text"};
    // Faces in the reverse of the system's enumeration, each once.
    std::vector<std::string> enumerated;
    for (const QString& family : QFontDatabase::families()) {
        enumerated.push_back(ToWire(family));
    }
    const std::vector<std::string> faces = chat::FaceListOrder(enumerated);
    for (int i = 0; i < 2; ++i) {
        // Both styles' controls are placed on the same spots, so only one set may be visible at a
        // time; ShowTab sees to that.
        PlaceDlu(m_fontLabels[i], 6, 34, 26, 12);
        PlaceDlu(m_faces[i], 34, 33, 120, 13);
        PlaceDlu(m_colours[i], 34, 52, 60, 14);
        m_fontLabels[i]->setBuddy(m_faces[i]);
        m_faces[i]->setAccessibleName(QString::fromLatin1(pages[i]) + QStringLiteral(" font"));
        m_colours[i]->setAccessibleName(QString::fromLatin1(pages[i]) + QStringLiteral(" colour"));
        for (const std::string& face : faces) {
            m_faces[i]->addItem(FromWire(face));
        }
        for (QWidget* w :
             {static_cast<QWidget*>(m_fontLabels[i]), static_cast<QWidget*>(m_faces[i]),
              static_cast<QWidget*>(m_colours[i])}) {
            RegisterControl(w, false, false, false, false);
        }
        // textActivated fires only for a user's choice, so the selection SetUp makes in code does
        // not write back into the working copy.
        connect(m_faces[i], &QComboBox::textActivated, this, [this, i](const QString& face) {
            m_working[i].face = chat::CutFace(ToWire(face));
        });
    }
    PlaceDlu(m_linksOutside, 6, 67, 150, 10);
    RegisterControl(m_linksOutside, false, false, false, false);
    SetTitleText(QStringLiteral("Chat Options"));
    CQORSABaseDlg::OnInitDialog();
    connect(m_apply, &QPushButton::clicked, this, &CChatOptionsDlg::Apply);
    SetUp();
}

void CChatOptionsDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    SetUp();
}

void CChatOptionsDlg::SetUp() {
    m_working[0] = m_appearance.name;
    m_working[1] = m_appearance.text;
    for (int i = 0; i < 2; ++i) {
        m_colours[i]->SetColour(ToQColor(m_working[i].colour));
        // A stored face that is not in the list gives -1. The selection is then left alone and the
        // working copy keeps the stored face, which Apply writes back unless the user picks
        // another.
        const int at = m_faces[i]->findText(FromWire(m_working[i].face));
        if (at >= 0) {
            m_faces[i]->setCurrentIndex(at);
        }
    }
    m_linksOutside->setChecked(chat::ChatLinksOpenOutside(Context().settings));
    m_tabs->setCurrentIndex(0);
    // Called directly as well, so the first page's controls are right even if the tab was already
    // at 0 and reports no change.
    ShowTab(0);
}

void CChatOptionsDlg::ShowTab(int index) {
    for (int i = 0; i < 2; ++i) {
        m_fontLabels[i]->setVisible(i == index);
        m_faces[i]->setVisible(i == index);
        m_colours[i]->setVisible(i == index);
    }
}

// The appearance is updated before the first callback, so that one can already use the new values;
// the second runs after the settings are stored. Either callback may be empty.
void CChatOptionsDlg::Apply() {
    for (int i = 0; i < 2; ++i) {
        m_working[i].colour = FromQColor(m_colours[i]->Colour());
    }
    m_appearance.name = m_working[0];
    m_appearance.text = m_working[1];
    if (m_textApplied) {
        m_textApplied();
    }
    chat::StoreChatAppearance(Context().settings, m_appearance);
    chat::StoreChatLinksOpenOutside(Context().settings, m_linksOutside->isChecked());
    if (m_backgroundApplied) {
        m_backgroundApplied();
    }
    // Closes the dialog through its owner button. The test matters because Toggle on a closed
    // panel would not close anything.
    if (Owner() != nullptr && Owner()->IsOpen()) {
        Owner()->Toggle();
    }
}

} // namespace qorsa::desktop
