/*
 * Shows the session's drivers in a list, narrowed by a filter, and leads from a row to that
 * driver's profile. Rows come from the session's directory through MakeRow, either all at once in
 * RebuildList or one by one as drivers change. A timer started on opening drives BlinkStep, which
 * blinks the icons of drivers with unread private lines, rings, and notices a change of chat room.
 * The selected driver is kept by name in the session, where the window writes it before it opens
 * the profile.
 */
#include "desktop/windows/accounts/drivers_dlg.h"

#include "core/app/column_layout.h"
#include "core/app/window_places.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/cell_image_delegate.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/fit_columns.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/drivers_model.h"
#include "desktop/windows/chat/chat_extras.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QSoundEffect>
#include <QTimerEvent>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace qorsa::desktop {
namespace {

// Used both to lay out the frame controls and to size the filter box, so the two stay in step.
constexpr int kFilterWidthDlu = 60;

// Most rewritten rows are out of sight in a long list; the tree's own handling measures and
// places every changed cell to find that nothing on screen changed.
class DriversTree final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    // Passes a change to the tree only where it can matter. With rows 20 to 40 on screen, a change
    // to row 500 alone is dropped; its new data is read from the model when the row is scrolled
    // into view and painted.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        // The first row sets the height of every row; a screen reader hears every change.
        if (topLeft.row() != bottomRight.row() || topLeft.row() == 0 || QAccessible::isActive() ||
            RowShown(topLeft.row())) {
            QTreeView::dataChanged(topLeft, bottomRight, roles);
        }
    }

private:
    // Errs towards shown: a hidden tree or one with no row at its top edge counts every row as
    // shown. If the rows end above the lower edge, bottom is invalid and each row from top down
    // counts.
    bool RowShown(int row) const {
        const QModelIndex top = indexAt(QPoint(0, 0));
        const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
        return !isVisible() || !top.isValid() ||
               (row >= top.row() && (!bottom.isValid() || row <= bottom.row()));
    }
};

} // namespace

CDriversDlg::CDriversDlg(ShellContext& context, CPopupButton* owner, const DriverWindowDeps& deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kDriversPlace), owner, true, QPoint(100, 60),
                    QSize(280, 180)),
      m_deps(deps), m_list(new DriversTree(this)),
      m_model(new DriversModel(accounts::kDriversColumns, this)), m_filter(new QComboBox(this)) {
    // The profile is this window's drop-down and exists from the start, so private lines that
    // arrive before it is first opened are held for their senders.
    m_profile = new CDriverProfileDlg(context, OptionsButton(), deps, this);
    OptionsButton()->Attach(m_profile, true, true);
    OptionsButton()->setToolTip(QStringLiteral("Driver Profile"));
    OptionsButton()->setAccessibleName(QStringLiteral("Driver Profile"));
}

CDriversDlg::~CDriversDlg() = default;

// Builds the controls and connects them once; the rows themselves come later, from RebuildList in
// OnOpened.
void CDriversDlg::OnInitDialog() {
    PlaceFrameControls(kFilterWidthDlu);
    const QSize s = TemplateSize();
    m_body = AddPanelBody(*this, s);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_list);

    m_filter->setGeometry(s.width() - DluX(16) - DluX(kFilterWidthDlu), 1, DluX(kFilterWidthDlu),
                          DluY(14) - 2);
    // Filled before the signal is connected below, because adding the first item moves the current
    // index from -1 to 0 and would otherwise run SetFilter during setup.
    for (const char* text : accounts::kFilterTexts) {
        m_filter->addItem(QString::fromLatin1(text));
    }
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setToolTip(QStringLiteral("Filter"));
    RegisterControl(m_filter, "Filter", app::kFollowRight);

    SetUpList();
    // Index 1 stands for ActiveChat and any other index for AllOnline. SetFilter maps the other
    // way, so both must change together with the order of kFilterTexts.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        SetFilter(index == 1 ? accounts::DriversFilter::ActiveChat
                             : accounts::DriversFilter::AllOnline);
    });
    // A single click only selects, and refreshes the profile if it is already open; a double click
    // or activation also opens it.
    connect(m_list, &QTreeView::clicked, this,
            [this](const QModelIndex& row) { SelectRow(row, false); });
    connect(m_list, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& row) { SelectRow(row, true); });
    connect(m_list, &QTreeView::activated, this,
            [this](const QModelIndex& row) { SelectRow(row, true); });
    connect(OptionsButton(), &QAbstractButton::clicked, this, [this] { CornerButton(); });

    // Without a ring file no sound object is made, and PlayRing only counts.
    if (!m_deps.ringFile.isEmpty()) {
        m_ring = new QSoundEffect(this);
        m_ring->setSource(QUrl::fromLocalFile(m_deps.ringFile));
    }
    SetTitleText(FromWire(accounts::DriversTitle(0)));
    CQORSABaseDlg::OnInitDialog();
}

void CDriversDlg::SetUpList() {
    m_list->setAccessibleName(QStringLiteral("Drivers Online"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new CCellImageDelegate(m_list));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The tree then measures only the first row, which is why DriversTree lets every change to row
    // 0 through.
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    SetUpRowMenu();
    // The icon columns are 20 pixels wide, below the header's usual least width.
    m_list->header()->setMinimumSectionSize(16);
    // Parsed from the same layout text the model was built with, so index c means the same column
    // in both. The model must be set by now, as the header has no sections to size before that.
    const auto columns = app::ParseColumnLayout(accounts::kDriversColumns);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        m_list->setColumnWidth(static_cast<int>(c), columns[c].width);
    }
    FitColumnsToContent(m_list);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, m_deps.Background());
    // Fixed to black rather than left to the system theme, because the background behind it comes
    // from the user's chat settings.
    palette.setColor(QPalette::Text, Qt::black);
    m_list->setPalette(palette);
}

// With the ignore list: the row's menu and Ctrl+I.
void CDriversDlg::SetUpRowMenu() {
    // Without the ignore list neither the menu nor the shortcut exists.
    if (m_deps.extras != nullptr) {
        // The menu key and a right click both ask for the row's menu.
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        // A point that hits no row, such as one below the last, falls back to the current row.
        // RowMenu may still return null, and then nothing opens.
        connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QModelIndex row = m_list->indexAt(at);
            if (!row.isValid()) {
                row = m_list->currentIndex();
            }
            if (std::unique_ptr<QMenu> menu = RowMenu(row)) {
                menu->exec(m_list->viewport()->mapToGlobal(at));
            }
        });
        auto* toggle = new QAction(QStringLiteral("Ignore"), m_list);
        toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        toggle->setShortcutContext(Qt::WidgetShortcut);
        connect(toggle, &QAction::triggered, this,
                [this] { ToggleIgnored(m_list->currentIndex()); });
        m_list->addAction(toggle);
        connect(m_deps.extras, &ChatExtras::IgnoredChanged, this, [this](const QString& name) {
            const std::string driver = ToWire(name);
            // Lines he sent before are dropped too: no blink, no ring for him.
            if (m_deps.pending != nullptr && m_deps.extras->Ignored().Ignores(driver)) {
                m_deps.pending->Take(driver);
            }
            // Comes after Take, because MakeRow asks the pending lines whether any wait for him;
            // the other way round the row would still be marked as waiting.
            RefillRow(driver);
        });
    } else {
        m_list->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// Each opening starts from a fresh list, then sets the blink timer going.
void CDriversDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    RebuildList();
    m_blinkTimer.start(kBlinkMs, this);
}

void CDriversDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_blinkTimer.timerId()) {
        CQORSABaseDlg::timerEvent(event);
        return;
    }
    // Nothing here stops the timer at the moment of closing; the first tick after it does.
    if (!IsOpen()) {
        m_blinkTimer.stop();
        return;
    }
    BlinkStep();
}

// Does one timer step: follow the chat room, work out which icons blink, refill the rows that
// started or stopped blinking, then set the icons and ring.
void CDriversDlg::BlinkStep() {
    // The list follows the user's chat room even when the change came from another window.
    if (m_filterValue == accounts::DriversFilter::ActiveChat &&
        m_filteredRoom != m_deps.session->CurrentChatRoom()) {
        RebuildList();
    }
    if (m_deps.pending == nullptr) {
        return;
    }
    // The callback tells Tick which senders have a row under the present filter. An unset inGame
    // counts as no game running.
    const accounts::BlinkStep step = m_blink.Tick(
        *m_deps.pending, [this](const std::string& name) { return m_model->RowOf(name) >= 0; },
        m_deps.inGame && m_deps.inGame());
    std::set<std::string> blinking;
    for (const auto& [name, on] : step.icons) {
        blinking.insert(name);
    }
    // A row whose lines were read gets its icon back (it may have been blanked last), and a
    // row whose lines just came is read with them.
    std::vector<std::string> changed;
    // Keeps the names found in just one of the two sets. With A and B blinking before and B and C
    // now, A and C are refilled, while B only has its icon switched. Both ranges must be sorted,
    // which the sets guarantee.
    std::set_symmetric_difference(m_blinking.begin(), m_blinking.end(), blinking.begin(),
                                  blinking.end(), std::back_inserter(changed));
    for (const std::string& name : changed) {
        RefillRow(name);
    }
    m_blinking = std::move(blinking);
    // Runs after the refills, since a refill gives a row its icon back and would undo the state
    // chosen for this step.
    for (const auto& [name, on] : step.icons) {
        m_model->SetIconShown(name, on);
    }
    if (step.ring) {
        PlayRing();
    }
}

// The count rises even when there is no sound to play.
void CDriversDlg::PlayRing() {
    ++m_rings;
    if (m_ring != nullptr) {
        m_ring->play();
    }
}

// Turns the model's -1 for a driver without a row into an invalid index, which callers test with
// isValid().
QModelIndex CDriversDlg::RowOf(const std::string& name) const {
    const int row = m_model->RowOf(name);
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

// Returns null when there is nothing to offer: no row, no ignore list, or the user's own row. The
// caller owns the menu.
std::unique_ptr<QMenu> CDriversDlg::RowMenu(const QModelIndex& row) {
    if (!row.isValid() || m_deps.extras == nullptr) {
        return nullptr;
    }
    const std::string name = m_model->NameAt(row);
    if (name == m_deps.session->UserName()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(m_list);
    QAction* ignore = menu->addAction(QStringLiteral("Ignore"));
    ignore->setCheckable(true);
    ignore->setChecked(m_deps.extras->Ignored().Ignores(name));
    // The name is captured by value rather than the row, because rows can move or vanish while the
    // menu is open.
    connect(ignore, &QAction::triggered, this,
            [this, name](bool checked) { m_deps.extras->SetIgnored(name, checked); });
    return menu;
}

void CDriversDlg::ToggleIgnored(const QModelIndex& row) {
    if (!row.isValid() || m_deps.extras == nullptr) {
        return;
    }
    const std::string name = m_model->NameAt(row);
    m_deps.extras->SetIgnored(name, !m_deps.extras->Ignored().Ignores(name));
}

// Rewrites a row only if it is already listed, so a driver hidden by the filter is not brought in
// by a blink or an ignore change.
void CDriversDlg::RefillRow(const std::string& name) {
    const lobby::DriverEntry* driver = m_deps.session->Directory().FindDriver(name);
    if (driver != nullptr && m_model->RowOf(name) >= 0) {
        m_model->Put(MakeRow(*driver));
    }
}

// Every row is made here, so the ignore state and the waiting mark are the same whether one row or
// the whole list is filled.
accounts::DriverRow CDriversDlg::MakeRow(const lobby::DriverEntry& driver) const {
    accounts::DriverRow row = accounts::MakeDriverRow(
        driver, m_deps.extras != nullptr ? &m_deps.extras->Ignored() : nullptr);
    row.linesWaiting = m_deps.pending != nullptr && m_deps.pending->Has(driver.Name);
    return row;
}

void CDriversDlg::AddOrUpdateDriver(const lobby::DriverEntry& driver) {
    // Changes that arrive before the controls exist can be skipped, because OnOpened rebuilds the
    // list from the whole directory.
    if (!IsCreated()) {
        return;
    }
    // An update can also take a row away, for example when a driver no longer passes ActiveChat.
    if (!accounts::PassesDriversFilter(driver, m_filterValue, m_deps.session->CurrentChatRoom())) {
        m_model->Remove(driver.Name);
    } else {
        m_model->Put(MakeRow(driver));
    }
    UpdateTitle();
}

void CDriversDlg::RemoveDriver(const std::string& name) {
    m_model->Remove(name);
    UpdateTitle();
}

void CDriversDlg::RebuildList() {
    if (!IsCreated()) {
        return;
    }
    // The override cursor is a stack, so each set needs its restore; an early return added in
    // between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Remembered so that BlinkStep can tell when the user has since changed rooms.
    m_filteredRoom = m_deps.session->CurrentChatRoom();
    std::vector<accounts::DriverRow> rows;
    for (const lobby::DriverEntry* driver : accounts::FilteredDrivers(
             m_deps.session->Directory().Drivers(), m_filterValue, m_filteredRoom)) {
        rows.push_back(MakeRow(*driver));
    }
    m_model->Reset(std::move(rows));
    // Looked up by name, since a rebuild can move the driver to another row or filter him out; in
    // the latter case nothing is selected.
    if (const QModelIndex selected = RowOf(m_deps.session->SelectedDriver()); selected.isValid()) {
        m_list->selectionModel()->select(selected,
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateTitle();
    QApplication::restoreOverrideCursor();
}

void CDriversDlg::RefreshFilter() {
    if (m_filterValue == accounts::DriversFilter::ActiveChat) {
        RebuildList();
    }
}

// Serves both the combo box and callers in code. Setting the index fires the signal and enters
// this method again, but the nested call finds the index already in place and goes no deeper.
void CDriversDlg::SetFilter(accounts::DriversFilter filter) {
    m_filterValue = filter;
    const int index = filter == accounts::DriversFilter::ActiveChat ? 1 : 0;
    if (m_filter->currentIndex() != index) {
        m_filter->setCurrentIndex(index);
    }
    RebuildList();
}

void CDriversDlg::UpdateTitle() {
    // Most lines change a row, not the count.
    if (m_model->rowCount() != m_titleRows) {
        // Counts the rows that pass the filter, not everyone online. If 12 rows are listed and one
        // is merely updated, the count stays 12 and the title is left alone.
        m_titleRows = m_model->rowCount();
        SetTitleText(FromWire(accounts::DriversTitle(m_titleRows)));
    }
}

// Does nothing if the filter hides the driver or the window is closed.
void CDriversDlg::ScrollToDriver(const std::string& name) {
    if (const QModelIndex row = RowOf(name); row.isValid() && IsOpen()) {
        m_list->scrollTo(row);
    }
}

// Forces the icon on, so a row caught in the blank half of its blink is drawn whole again.
void CDriversDlg::RedrawDriverRow(const std::string& name) {
    m_model->SetIconShown(name, true);
}

void CDriversDlg::SelectRow(const QModelIndex& row, bool openProfile) {
    if (!row.isValid()) {
        return;
    }
    // Assigns through the reference the session returns, and does so before the profile is opened
    // or refreshed for that driver.
    m_deps.session->SelectedDriver() = m_model->NameAt(row);
    if (openProfile && !m_profile->IsOpen()) {
        OptionsButton()->Toggle();
    }
    // Tested again after the toggle, so a profile just opened and one that was open all along both
    // load the new driver.
    if (m_profile->IsOpen()) {
        m_profile->OpenSelected();
    }
}

void CDriversDlg::CornerButton() {
    const QModelIndex row = m_list->currentIndex();
    // A row can be current without being selected, so both are checked.
    if (!row.isValid() || !m_list->selectionModel()->isSelected(row)) {
        if (m_deps.messageBox) {
            m_deps.messageBox("Select driver before opening options");
        }
        return;
    }
    m_deps.session->SelectedDriver() = m_model->NameAt(row);
    // Read before Toggle, which reverses the state. If the profile was open, the toggle closes it
    // and Closed() clears the selected driver; otherwise the toggle opens it and the driver is
    // loaded.
    const bool wasOpen = m_profile->IsOpen();
    OptionsButton()->Toggle();
    if (wasOpen) {
        m_profile->Closed();
        return;
    }
    m_profile->OpenSelected();
}

} // namespace qorsa::desktop
