/*
 * Shows a driver's profile in pages, with the user's own profile as an editable form and other
 * drivers' with statistics, private chat and lap records. OpenSelected asks the model for the
 * selected driver; the record comes in through ShowCareer, and the model's answer decides between
 * ignoring it, redrawing the comparison and a full Fill. Fill sets the tabs from the model's page
 * list, and m_pageOrder turns a tab position into a page. Private lines are drawn into one pane
 * per driver, made when that driver is first shown. The controls exist only after Create.
 */
#include "desktop/windows/accounts/driver_profile_dlg.h"

#include "core/accounts/country_table.h"
#include "core/accounts/driver_lap_records.h"
#include "core/accounts/driver_list.h"
#include "core/accounts/login.h"
#include "core/accounts/speed_table.h"
#include "core/chat/chat_history.h"
#include "core/chat/chat_line.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/chat_input.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/driver_icons.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/peer_text.h"
#include "desktop/widgets/pie_chart.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop/windows/chat/chat_extras.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace qorsa::desktop {

// The profile's tab control: a click shows the page's controls.
class CProfileTabs : public CPageTabCtrl {
public:
    // The callback may be empty, in which case changing the page does nothing.
    CProfileTabs(QWidget* parent, std::function<void(int)> show)
        : CPageTabCtrl(parent), m_show(std::move(show)) {}
    void ShowPage(int index) override {
        if (m_show) {
            m_show(index);
        }
    }

private:
    std::function<void(int)> m_show;
};

namespace {

// Stops construction with an exception when a required part is absent. The extras, the appearance
// and the callbacks may be missing, as their users test for that; `pending` has to be set, since
// Fill uses it directly.
lobby::LobbyCommands& RequiredCommands(const DriverWindowDeps& deps) {
    lobby::LobbyCommands* commands = deps.Commands();
    if (commands == nullptr || deps.session == nullptr || deps.privateChat == nullptr) {
        throw std::logic_error(
            "the driver profile needs the lobby's commands, session and private lines");
    }
    return *commands;
}

QLabel* Label(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    // The caption doubles as the field's accessible name, so changing the text changes what a
    // screen reader says.
    if (buddy != nullptr) {
        label->setBuddy(buddy);
        buddy->setAccessibleName(QString::fromLatin1(text));
    }
    return label;
}

// The rows at the top of a profile page: the driver's login name and his profile text.
QFormLayout* NameAndProfileRows(QWidget* page, QLabel*& name, QLabel*& text) {
    // The labels go back through the references because the own page and the other driver's page
    // keep separate pairs; Fill writes both.
    auto* rows = new QFormLayout();
    name = PlainLabel(new QLabel(page));
    text = PlainLabel(new QLabel(page));
    text->setWordWrap(true);
    rows->addRow(Label("Login Name", name, page), name);
    rows->addRow(Label("Driver Profile", text, page), text);
    return rows;
}

} // namespace

QColor DriverWindowDeps::Background() const {
    const std::uint32_t c =
        appearance != nullptr ? appearance->background : chat::kDefaultBackground;
    return FromColourRef(c);
}

CDriverProfileDlg::CDriverProfileDlg(ShellContext& context, CPopupButton* owner,
                                     const DriverWindowDeps& deps, CDriversDlg* drivers)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kDriverProfilePlace), owner, true,
                    QPoint(0, 20), QSize(250, 340)),
      m_deps(deps), m_drivers(drivers), m_model(*deps.session, RequiredCommands(deps)),
      m_privateChat(*deps.privateChat) {
    // Attached before Create has built a control, so calls made through the view must cope with
    // that; PaneFor, for one, then finds no pane.
    m_privateChat.AttachView(this);
}

CDriverProfileDlg::~CDriverProfileDlg() {
    // The private chat object is held by reference and not owned, so it must drop its pointer to
    // this window before the window is gone.
    m_privateChat.AttachView(nullptr);
}

void CDriverProfileDlg::OnInitDialog() {
    // The 16 units kept free are the width of the OK button below, which runs from 32 to 16 units
    // before the right edge.
    PlaceFrameControls(16);
    const QSize s = TemplateSize();
    m_body = AddPanelBody(*this, s);
    SetTitleText(QStringLiteral("Driver Profile"));

    // The title-bar button applies the status as "Set Status" does, then closes the window.
    m_titleSet = new QToolButton(this);
    m_titleSet->setText(QStringLiteral("OK"));
    m_titleSet->setToolTip(QStringLiteral("Set Status and Close"));
    m_titleSet->setAccessibleName(m_titleSet->toolTip());
    m_titleSet->setGeometry(s.width() - DluX(32), 0, DluX(16), DluY(14));
    // The name is the button's key in the stored place; renaming it breaks the match with places
    // already stored.
    RegisterControl(m_titleSet, "SetStatus", app::kFollowRight);
    // When the status is refused, the window stays open with the typed text still in the edit.
    connect(m_titleSet, &QToolButton::clicked, this, [this] {
        // The status edit is on "My Profile" only: another driver's profile just closes.
        if (!m_model.ShowsOwnProfile() || SetStatus()) {
            OnCloseButton();
        }
    });

    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(2, 2, 2, 2);
    m_browser = new CBrowserView(m_deps.fetcher, m_body);
    m_browser->setAccessibleName(QStringLiteral("Driver Web Page"));
    // The page gives up its height first when the window is cut to a small main window.
    m_browser->setMinimumHeight(DluY(24));
    // Stretch 2 here against 5 for the pages: of 700 pixels to share, about 200 go to the web page
    // and 500 to the pages, as far as their minimum sizes allow.
    layout->addWidget(m_browser, 2);
    // A tab change before the first Fill has no effect, since ShowPageIndex finds m_pageOrder
    // empty.
    m_tabs = new CProfileTabs(m_body, [this](int index) { ShowPageIndex(index); });
    m_tabs->setAccessibleName(QStringLiteral("Profile Pages"));
    layout->addWidget(m_tabs);
    m_pages = new QStackedWidget(m_body);
    layout->addWidget(m_pages, 5);
    // All four pages are built once and stay in the stack; Fill merely chooses which of them get a
    // tab. They take m_pages as parent, so it has to exist first.
    m_pageWidgets[accounts::ProfilePage::MyProfile] = BuildMyProfilePage();
    m_pageWidgets[accounts::ProfilePage::Profile] = BuildProfilePage();
    m_pageWidgets[accounts::ProfilePage::Chat] = BuildChatPage();
    m_pageWidgets[accounts::ProfilePage::LapRecords] = BuildLapRecordsPage();
    for (const auto& [page, widget] : m_pageWidgets) {
        m_pages->addWidget(widget);
    }
    CQORSABaseDlg::OnInitDialog();
}

QWidget* CDriverProfileDlg::BuildMyProfilePage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    // The tabs above and the bottom strip set it apart: its rows fit the window at its default
    // size without scrolling.
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), 0, margins.right(), 0);
    layout->addLayout(NameAndProfileRows(page, m_ownName, m_ownText));
    layout->addWidget(BuildStatusGroup(page));
    layout->addWidget(BuildProfileGroup(page));
    layout->addStretch(1);

    // These connections need the buttons and the edit that the two group builders above create.
    // The result of SetStatus is dropped here: unlike the title-bar button, these leave the window
    // open either way.
    connect(m_setStatus, &QPushButton::clicked, this, [this] { SetStatus(); });
    connect(m_status, &QLineEdit::returnPressed, this, [this] { SetStatus(); });
    connect(m_updateProfile, &QPushButton::clicked, this, [this] { UpdateProfile(); });
    // On a short screen at twice the size its rows would be squeezed flat.
    return ScrollWhenShort(page);
}

QGroupBox* CDriverProfileDlg::BuildStatusGroup(QWidget* page) {
    auto* statusGroup = new QGroupBox(QStringLiteral("QORSA Status"), page);
    auto* statusRow = new QHBoxLayout(statusGroup);
    m_status = new QLineEdit(statusGroup);
    m_setStatus = new QPushButton(QStringLiteral("Set Status"), statusGroup);
    statusRow->addWidget(Label("User Status", m_status, statusGroup));
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_setStatus);
    return statusGroup;
}

QGroupBox* CDriverProfileDlg::BuildProfileGroup(QWidget* page) {
    auto* profileGroup = new QGroupBox(QStringLiteral("Profile"), page);
    auto* form = new QFormLayout(profileGroup);
    m_userName = new QLineEdit(profileGroup);
    // Shown for information: UpdateProfile does not send the user name.
    m_userName->setReadOnly(true);
    m_userName->setMaxLength(20);
    m_password = new QLineEdit(profileGroup);
    m_confirm = new QLineEdit(profileGroup);
    for (QLineEdit* e : {m_password, m_confirm}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(20);
    }
    m_realName = new QLineEdit(profileGroup);
    m_email = new QLineEdit(profileGroup);
    m_realName->setMaxLength(50);
    m_email->setMaxLength(50);
    m_country = new QComboBox(profileGroup);
    for (const accounts::CountryRow& row : accounts::CountryTable()) {
        // The id is kept as item data. PrefillMyProfile finds the row by it and UpdateProfile
        // reads it back, so the order of the rows carries no meaning.
        m_country->addItem(FromWire(row.name), row.id);
    }
    m_upload = new QComboBox(profileGroup);
    m_download = new QComboBox(profileGroup);
    for (const accounts::SpeedRow& row : accounts::SpeedTable()) {
        // The data is the speed in bits per second, which is what the profile update sends, not
        // the text shown.
        m_upload->addItem(FromWire(row.text), row.bitsPerSecond);
        m_download->addItem(FromWire(row.text), row.bitsPerSecond);
    }
    const std::pair<const char*, QWidget*> rows[] = {
        {"User Name", m_userName},  {"Password", m_password},       {"Confirm Password", m_confirm},
        {"Real Name", m_realName},  {"E-Mail Address", m_email},    {"Country", m_country},
        {"Upload Speed", m_upload}, {"Download Speed", m_download},
    };
    // Label also makes the caption the field's accessible name, so a row added to the table needs
    // nothing further for that.
    for (const auto& [text, field] : rows) {
        form->addRow(Label(text, field, profileGroup), field);
    }
    m_updateProfile = new QPushButton(QStringLiteral("Update Profile"), profileGroup);
    form->addRow(QString(), m_updateProfile);
    return profileGroup;
}

QWidget* CDriverProfileDlg::BuildProfilePage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(NameAndProfileRows(page, m_name, m_profileText));
    auto* group = new QGroupBox(QStringLiteral("Statistics"), page);
    auto* grid = new QHBoxLayout(group);
    auto* buttons = new QVBoxLayout();
    for (const accounts::StatButton button : accounts::kStatButtons) {
        auto* b = new QPushButton(QString::fromLatin1(accounts::StatButtonText(button)), group);
        buttons->addWidget(b);
        m_statButtons[button] = b;
        // `button` is captured by value because the loop variable is gone by the time of the
        // click.
        connect(b, &QPushButton::clicked, this, [this, button] { ShowChart(button); });
    }
    buttons->addStretch(1);
    grid->addLayout(buttons);
    m_chart = new CPieChart(group);
    grid->addWidget(m_chart, 1);
    layout->addWidget(group, 1);
    return page;
}

QWidget* CDriverProfileDlg::BuildChatPage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    // Without extras there is no ignore list: the box is not made, m_ignore stays null and
    // ShowIgnored returns at once.
    if (m_deps.extras != nullptr) {
        m_ignore = new QCheckBox(QStringLiteral("Ignore this driver"), page);
        m_ignore->setAccessibleName(m_ignore->text());
        layout->addWidget(m_ignore);
        connect(m_ignore, &QCheckBox::toggled, this, [this](bool checked) {
            const std::string& shown = m_model.Shown().name;
            // A refused change puts the box back to what the list holds. ShowIgnored blocks the
            // box's signals, so this handler does not run again.
            if (!shown.empty() && !m_deps.extras->SetIgnored(shown, checked)) {
                ShowIgnored();
            }
        });
        // Keeps the box right when the list is changed from elsewhere while this window exists.
        connect(m_deps.extras, &ChatExtras::IgnoredChanged, this, [this] { ShowIgnored(); });
    }
    // Starts empty; ShowPane adds a driver's pane when he is first shown.
    m_paneStack = new QStackedWidget(page);
    m_paneStack->setAccessibleName(QStringLiteral("Private Chat"));
    layout->addWidget(m_paneStack, 1);
    m_input = new CChatInput([this](const std::string& typed) { SendTyped(typed); }, page);
    m_input->setAccessibleName(QStringLiteral("Private Message"));
    // A line typed while the connection is being made again waits in the box.
    m_input->SetHold([this] { return m_deps.session != nullptr && m_deps.session->Offline(); });
    m_input->setFixedHeight(DluY(14) * 2);
    if (m_deps.appearance != nullptr) {
        m_input->SetTextFormat(m_deps.appearance->text);
        m_input->SetBackground(m_deps.appearance->background);
    }
    layout->addWidget(m_input);
    return page;
}

QWidget* CDriverProfileDlg::BuildLapRecordsPage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    m_laps = new QTreeWidget(page);
    m_laps->setAccessibleName(QStringLiteral("Lap Records"));
    m_laps->setRootIsDecorated(false);
    m_laps->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_laps->setIconSize(QSize(16, 16));
    SetupColumns(*m_laps, accounts::kLapRecordColumns);
    layout->addWidget(m_laps, 1);
    auto* totals = new QHBoxLayout();
    const char* names[] = {"Total", "Total You", "Total Opp", "Total +/-"};
    for (int i = 0; i < 4; ++i) {
        m_totals[i] = PlainLabel(new QLabel(i == 0 ? QStringLiteral("Total") : QString(), page));
        m_totals[i]->setAccessibleName(QString::fromLatin1(names[i]));
        // The widths are read from the list so that the totals stand under their columns, which is
        // why SetupColumns must run first. The three labels after the first get their text from
        // FillLapRecords.
        m_totals[i]->setFixedWidth(m_laps->columnWidth(i));
        totals->addWidget(m_totals[i]);
    }
    totals->addStretch(1);
    layout->addLayout(totals);
    return page;
}

// Starts the request and the web page but fills nothing: the pages change when the record reaches
// ShowCareer. With no driver selected it leaves the window as it is.
void CDriverProfileDlg::OpenSelected() {
    const std::string& selected = m_deps.session->SelectedDriver();
    if (selected.empty()) {
        return;
    }
    // The browser used below does not exist until Create has run.
    Create();
    // A driver missing from the directory has no profile number to build an address from, so the
    // web page stays as it was; the record is requested all the same.
    if (const lobby::DriverEntry* driver = m_deps.session->Directory().FindDriver(selected)) {
        m_browser->Navigate(
            FromWire(accounts::DriverPageUrl(m_deps.partnerUrl, driver->ProfileNumber)));
    }
    m_model.RequestSelected();
}

void CDriverProfileDlg::Closed() {
    m_model.Closed();
}

// The base may hide the window, and hideEvent calls Closed as well, so the model can be told twice
// about one close.
void CDriverProfileDlg::OnCloseButton() {
    CQORSABaseDlg::OnCloseButton();
    Closed();
}

void CDriverProfileDlg::hideEvent(QHideEvent* event) {
    CQORSABaseDlg::hideEvent(event);
    // Tells hiding this window from hiding its parent. When the main window alone is hidden, the
    // panel still counts as visible to it, and the model is not told of a close.
    if (parentWidget() != nullptr && !isVisibleTo(parentWidget())) {
        Closed();
    }
}

void CDriverProfileDlg::ShowCareer(const lobby::CareerRecord& career) {
    // A record can arrive before the window was ever opened, and the calls below need the
    // controls.
    Create();
    const auto effect = m_model.OnCareer(career);
    if (effect == accounts::DriverProfileModel::CareerEffect::Stale) {
        return;
    }
    if (effect == accounts::DriverProfileModel::CareerEffect::RefreshOwn) {
        // New figures for the user alter just the comparison with another driver, so the chart
        // last chosen and the lap table are redrawn while the current tab and the chat stay. The
        // own profile's form is left alone, which keeps text being typed.
        if (m_model.Shown().hasCareer && !m_model.ShowsOwnProfile()) {
            ShowChart(m_chartButton);
            FillLapRecords();
        }
        return;
    }
    Fill();
}

// Rebuilds the window for the driver the model now shows: texts, tabs, page contents, then the
// private lines held for him. It ends on the first tab.
void CDriverProfileDlg::Fill() {
    const lobby::CareerRecord& shown = m_model.Shown();
    const bool own = m_model.ShowsOwnProfile();
    m_name->setText(FromWire(shown.name));
    m_profileText->setText(FromWire(shown.profileText));
    m_ownName->setText(FromWire(shown.name));
    m_ownText->setText(FromWire(shown.profileText));
    if (!own) {
        // Has to come before the held lines below, because DrawPrivateLine writes only into a pane
        // that exists.
        ShowPane(shown.name);
        ShowIgnored();
    }

    m_pageOrder = m_model.Pages();
    // Blocks the tab control's signals until the function ends, so removing and adding tabs does
    // not switch pages halfway. That is why ShowPageIndex is called directly at the end.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0) {
        m_tabs->removeTab(0);
    }
    // The tabs must be added in the order of m_pageOrder, since a tab's position is used as its
    // index there.
    for (const accounts::ProfilePage page : m_pageOrder) {
        m_tabs->addTab(QString::fromLatin1(accounts::ProfilePageText(page)));
    }
    if (own) {
        PrefillMyProfile();
    } else if (shown.hasCareer) {
        FillLapRecords();
        // A newly shown driver starts with this chart, whatever was chosen for the one before.
        ShowChart(accounts::StatButton::TotalLaps);
    }

    // Lines that came from this driver while someone else was shown, in arrival order.
    if (!own) {
        const accounts::HeldPrivateLines held = m_deps.pending->Take(shown.name);
        CQORSARichEdit* pane = PaneFor(shown.name);
        // Drawn ahead of the held lines, so the notice about dropped lines stands above them.
        if (held.dropped > 0 && pane != nullptr) {
            pane->AppendServerLine(accounts::DroppedLinesNotice(held.dropped));
            pane->Flush();
        }
        for (const lobby::ChatLineFields& line : held.lines) {
            // Held lines take the same path as live ones, including the routing by their text.
            DrawPrivateLine(line);
        }
        if (m_drivers != nullptr) {
            // Comes after Take, so the row is redrawn once the waiting lines have been handed
            // over.
            m_drivers->RedrawDriverRow(shown.name);
        }
    }
    m_tabs->setCurrentIndex(0);
    ShowPageIndex(0);
}

// The index is a tab position, not a page: if the order is Profile then Chat, index 1 shows Chat.
// An index of -1, meaning no current tab, is ignored.
void CDriverProfileDlg::ShowPageIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_pageOrder.size())) {
        return;
    }
    m_pages->setCurrentWidget(m_pageWidgets[m_pageOrder[static_cast<std::size_t>(index)]]);
}

// Empty before Create. SelectPage relies on that: it then finds no match and does not touch the
// null m_tabs.
QStringList CDriverProfileDlg::PageTexts() const {
    QStringList texts;
    for (int i = 0; m_tabs != nullptr && i < m_tabs->count(); ++i) {
        texts << m_tabs->tabText(i);
    }
    return texts;
}

int CDriverProfileDlg::CurrentPage() const {
    return m_tabs ? m_tabs->currentIndex() : -1;
}

void CDriverProfileDlg::SelectPage(const QString& text) {
    const int index = PageTexts().indexOf(text);
    if (index >= 0) {
        m_tabs->setCurrentIndex(index);
    }
}

QPushButton* CDriverProfileDlg::StatButton(accounts::StatButton button) const {
    const auto it = m_statButtons.find(button);
    return it == m_statButtons.end() ? nullptr : it->second;
}

void CDriverProfileDlg::ShowChart(accounts::StatButton button) {
    // Remembered so that ShowCareer can redraw the same chart when the user's own figures change.
    m_chartButton = button;
    m_chart->SetChart(accounts::StatChart(button, m_model.Own(), m_model.Shown()));
}

void CDriverProfileDlg::FillLapRecords() {
    m_laps->clear();
    const accounts::LapRecordTable table =
        accounts::BuildLapRecords(m_model.Own(), m_model.Shown());
    for (const accounts::LapRecordRow& row : table.rows) {
        auto* item = new QTreeWidgetItem(m_laps);
        item->setIcon(0, LapRowIconImage(row.icon));
        item->setText(0, FromWire(row.track));
        item->setText(1, FromWire(row.you));
        item->setText(2, FromWire(row.opp));
        item->setText(3, FromWire(row.diff));
        // The colour is decided from the two lap times, not from the difference text shown in this
        // cell.
        switch (accounts::DiffCellColour(row.you, row.opp)) {
        case accounts::CellColour::Red:
            item->setForeground(3, QColor(255, 0, 0));
            break;
        case accounts::CellColour::Green:
            item->setForeground(3, QColor(0, 255, 0));
            break;
        case accounts::CellColour::Black:
            item->setForeground(3, QColor(0, 0, 0));
            break;
        }
    }
    m_totals[1]->setText(FromWire(table.totalYou));
    m_totals[2]->setText(FromWire(table.totalOpp));
    m_totals[3]->setText(FromWire(table.totalDiff));
}

// Brings a driver's pane to the front, creating it on the first visit. Panes are kept in the
// stack, so going back to a driver finds his earlier lines still there.
void CDriverProfileDlg::ShowPane(const std::string& driver) {
    auto it = m_panes.find(driver);
    if (it == m_panes.end()) {
        auto* pane = new CQORSARichEdit(m_paneStack);
        pane->setAccessibleName(FromWire(driver));
        if (m_deps.appearance != nullptr) {
            pane->SetBackground(m_deps.appearance->background);
            pane->SetShowTimes(m_deps.appearance->showTimes);
        }
        connect(pane, &CQORSARichEdit::linkActivated, this, [this](const QString& url) {
            // A link click does nothing when no handler was given.
            if (m_deps.openLink) {
                m_deps.openLink(url);
            }
        });
        m_paneStack->addWidget(pane);
        it = m_panes.emplace(driver, pane).first;
        // Kept lines are loaded just when the pane is created; loading them at each visit would
        // repeat them. The ignore list goes along with the query.
        if (m_deps.extras != nullptr) {
            for (const chat::HistoryLine& kept : m_deps.extras->History().Earlier(
                     m_deps.session->UserName(), chat::Conversation::Private, driver,
                     &m_deps.extras->Ignored())) {
                pane->AppendLine(chat::HistoryChatLine(kept));
            }
        }
        // A private pane is not announced: the lobby takes JOINED_CHAT_ROOM as entering the
        // chat room of that name, and a chat room may be named like a driver.
    }
    m_paneStack->setCurrentWidget(it->second);
}

void CDriverProfileDlg::ShowIgnored() {
    if (m_ignore == nullptr) {
        return;
    }
    // Without the block, setChecked would run the toggled handler and write the value back to the
    // ignore list. A box that exists implies that extras does too, so it is used below without a
    // test.
    const QSignalBlocker block(m_ignore);
    m_ignore->setChecked(m_deps.extras->Ignored().Ignores(m_model.Shown().name));
}

bool CDriverProfileDlg::HasPane(const std::string& partner) const {
    return PaneFor(partner) != nullptr;
}

// Looks up without creating: a driver who has not been shown gives null, and callers must test for
// it.
CQORSARichEdit* CDriverProfileDlg::PaneFor(const std::string& driver) const {
    const auto it = m_panes.find(driver);
    return it == m_panes.end() ? nullptr : it->second;
}

CQORSARichEdit* CDriverProfileDlg::CurrentPane() const {
    // Null before Create, and also while the stack has no pane.
    return m_paneStack ? qobject_cast<CQORSARichEdit*>(m_paneStack->currentWidget()) : nullptr;
}

void CDriverProfileDlg::PrefillMyProfile() {
    const accounts::OwnProfileForm form = accounts::PrefillOwnProfile(*m_deps.session);
    m_status->setText(FromWire(form.status));
    m_userName->setText(FromWire(form.userName));
    m_password->setText(FromWire(form.password));
    // The password fills both fields, so an update that leaves it alone sends a matching pair.
    m_confirm->setText(FromWire(form.password));
    m_realName->setText(FromWire(form.realName));
    m_email->setText(FromWire(form.email));
    // A value that is not in the table gives index -1 and leaves the box without a choice, which
    // UpdateProfile sends as -1.
    m_country->setCurrentIndex(m_country->findData(form.country));
    m_upload->setCurrentIndex(m_upload->findData(form.uploadSpeed));
    m_download->setCurrentIndex(m_download->findData(form.downloadSpeed));
}

bool CDriverProfileDlg::SetStatus() {
    // Asked for anew at each use, because the commands can be absent later even though the
    // constructor required them. The result is then false, and the title-bar button keeps the
    // window open.
    lobby::LobbyCommands* commands = m_deps.Commands();
    return commands != nullptr && commands->SetStatus(ToWire(m_status->text()));
}

void CDriverProfileDlg::UpdateProfile() {
    lobby::LobbyCommands* commands = m_deps.Commands();
    if (commands == nullptr) {
        return;
    }
    // With nothing chosen, currentData() is invalid and toInt() would give 0, which could pass for
    // a real value; -1 marks the lack of a choice.
    auto chosen = [](const QComboBox* box) {
        return box->currentIndex() < 0 ? -1 : box->currentData().toInt();
    };
    lobby::ProfileUpdate form;
    form.password = ToWire(m_password->text());
    form.confirmPassword = ToWire(m_confirm->text());
    form.realName = ToWire(m_realName->text());
    form.email = ToWire(m_email->text());
    form.country = chosen(m_country);
    form.uploadSpeed = chosen(m_upload);
    form.downloadSpeed = chosen(m_download);
    // Both passwords go along as typed, equal or not; no comparison is made here.
    commands->UpdateProfile(form);
}

void CDriverProfileDlg::SendTyped(const std::string& typed) {
    lobby::LobbyCommands* commands = m_deps.Commands();
    // The sender takes the appearance by reference, so without one nothing can be sent.
    if (commands == nullptr || m_deps.appearance == nullptr) {
        return;
    }
    // Nothing goes out while no partner is selected; the box is emptied all the same.
    chat::ChatSender(*commands, *m_deps.session, *m_deps.appearance)
        .Send(chat::ChatMode::Private, typed);
}

void CDriverProfileDlg::DrawPrivateLine(const lobby::ChatLineFields& line) {
    // The routed text names the pane; a partner without a pane gets nothing, and a line that
    // names no partner is not spread over every conversation.
    const chat::ChatRoute route = chat::RouteChatText(line.Text);
    CQORSARichEdit* pane =
        route.target == chat::ChatRoute::Target::Room ? PaneFor(route.room) : nullptr;
    if (pane == nullptr) {
        return;
    }
    // A copy is changed, so the caller's line keeps its routing text while the pane shows just the
    // message.
    lobby::ChatLineFields shown = line;
    shown.Text = route.message;
    pane->AppendLine(shown);
    // Draws the line now, so the pane is up to date when this returns instead of at the next turn
    // of the event loop.
    pane->Flush();
}

void CDriverProfileDlg::ShowBalloon(const std::string& text) {
    if (m_deps.balloon) {
        m_deps.balloon(text);
    }
}

void CDriverProfileDlg::ScrollDriverIntoView(const std::string& name) {
    // A closed drivers window is left alone; it is not opened for the sake of scrolling.
    if (m_drivers != nullptr && m_drivers->IsOpen()) {
        m_drivers->ScrollToDriver(name);
    }
}

bool CDriverProfileDlg::IsMainMinimised() const {
    // Without a callback the main window counts as not minimised.
    return m_deps.mainMinimised && m_deps.mainMinimised();
}

void CDriverProfileDlg::StartAttentionTimer() {
    if (m_deps.startAttention) {
        m_deps.startAttention();
    }
}

} // namespace qorsa::desktop
