#include "desktop/windows/accounts/drivers_dlg.h"

#include "core/app/window_places.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/driver_icons.h"
#include "desktop/widgets/page_tab_ctrl.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/chat/chat_extras.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QSoundEffect>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace qorsa::desktop {
namespace {

constexpr int kFilterWidthDlu = 60;
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kIconRole = Qt::UserRole + 2;

} // namespace

CDriversDlg::CDriversDlg(ShellContext& context, CPopupButton* owner, const DriverWindowDeps& deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kDriversPlace), owner, true, QPoint(100, 60),
                    QSize(280, 180)),
      m_deps(deps), m_list(new QTreeWidget(this)), m_filter(new QComboBox(this)) {
    // The profile is this window's drop-down and exists from the start, so private lines that
    // arrive before it is first opened are held for their senders.
    m_profile = new CDriverProfileDlg(context, OptionsButton(), deps, this);
    OptionsButton()->Attach(m_profile, true, true);
    OptionsButton()->setToolTip(QStringLiteral("Driver Profile"));
    OptionsButton()->setAccessibleName(QStringLiteral("Driver Profile"));
}

CDriversDlg::~CDriversDlg() = default;

void CDriversDlg::OnInitDialog() {
    PlaceFrameControls(kFilterWidthDlu);
    const QSize s = TemplateSize();
    m_body = AddPanelBody(*this, s);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_list);

    m_filter->setGeometry(s.width() - DluX(16) - DluX(kFilterWidthDlu), 1, DluX(kFilterWidthDlu),
                          DluY(14) - 2);
    for (const char* text : accounts::kFilterTexts) {
        m_filter->addItem(QString::fromLatin1(text));
    }
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setToolTip(QStringLiteral("Filter"));
    RegisterControl(m_filter, true, false, true, false);

    m_list->setAccessibleName(QStringLiteral("Drivers Online"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    if (m_deps.extras != nullptr) {
        // The menu key and a right click both ask for the row's menu.
        m_list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QTreeWidgetItem* item = m_list->itemAt(at);
            if (item == nullptr) {
                item = m_list->currentItem();
            }
            if (std::unique_ptr<QMenu> menu = RowMenu(item)) {
                menu->exec(m_list->viewport()->mapToGlobal(at));
            }
        });
        auto* toggle = new QAction(QStringLiteral("Ignore"), m_list);
        toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        toggle->setShortcutContext(Qt::WidgetShortcut);
        connect(toggle, &QAction::triggered, this,
                [this] { ToggleIgnored(m_list->currentItem()); });
        m_list->addAction(toggle);
        connect(m_deps.extras, &ChatExtras::IgnoredChanged, this, [this](const QString& name) {
            const std::string driver = ToWire(name);
            // Lines he sent before are dropped too: no blink, no ring for him.
            if (m_deps.pending != nullptr && m_deps.extras->Ignored().Ignores(driver)) {
                m_deps.pending->Take(driver);
            }
            RefillRow(driver);
        });
    } else {
        m_list->setContextMenuPolicy(Qt::NoContextMenu);
    }
    // The icon columns are 20 pixels wide, below the header's usual least width.
    m_list->header()->setMinimumSectionSize(16);
    SetupColumns(*m_list, accounts::kDriversColumns);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, m_deps.Background());
    palette.setColor(QPalette::Text, Qt::black);
    m_list->setPalette(palette);

    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        SetFilter(index == 1 ? accounts::DriversFilter::ActiveChat
                             : accounts::DriversFilter::AllOnline);
    });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { SelectRow(item, false); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { SelectRow(item, true); });
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { SelectRow(item, true); });
    connect(OptionsButton(), &QAbstractButton::clicked, this, [this] { CornerButton(); });

    if (!m_deps.ringFile.isEmpty()) {
        m_ring = new QSoundEffect(this);
        m_ring->setSource(QUrl::fromLocalFile(m_deps.ringFile));
    }
    SetTitleText(FromWire(accounts::DriversTitle(0)));
    CQORSABaseDlg::OnInitDialog();
}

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
    if (!IsOpen()) {
        m_blinkTimer.stop();
        return;
    }
    BlinkStep();
}

void CDriversDlg::BlinkStep() {
    // The list follows the user's chat room even when the change came from another window.
    if (m_filterValue == accounts::DriversFilter::ActiveChat &&
        m_filteredRoom != m_deps.session->CurrentChatRoom()) {
        RebuildList();
    }
    if (m_deps.pending == nullptr) {
        return;
    }
    const accounts::BlinkStep step = m_blink.Tick(
        *m_deps.pending, [this](const std::string& name) { return RowOf(name) != nullptr; },
        m_deps.inGame && m_deps.inGame());
    std::set<std::string> blinking;
    for (const auto& [name, on] : step.icons) {
        blinking.insert(name);
    }
    // A row whose lines were read gets its icon back (it may have been blanked last), and a
    // row whose lines just came is read with them.
    std::vector<std::string> changed;
    std::set_symmetric_difference(m_blinking.begin(), m_blinking.end(), blinking.begin(),
                                  blinking.end(), std::back_inserter(changed));
    for (const std::string& name : changed) {
        RefillRow(name);
    }
    m_blinking = std::move(blinking);
    for (const auto& [name, on] : step.icons) {
        if (QTreeWidgetItem* item = RowOf(name)) {
            item->setIcon(0, on ? StatusIconImage(static_cast<accounts::StatusIcon>(
                                      item->data(0, kIconRole).toInt()))
                                : BlankIcon());
        }
    }
    if (step.ring) {
        PlayRing();
    }
}

void CDriversDlg::PlayRing() {
    ++m_rings;
    if (m_ring != nullptr) {
        m_ring->play();
    }
}

QTreeWidgetItem* CDriversDlg::RowOf(const std::string& name) const {
    const QString key = FromWire(name);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->data(0, kNameRole).toString() == key) {
            return item;
        }
    }
    return nullptr;
}

std::unique_ptr<QMenu> CDriversDlg::RowMenu(QTreeWidgetItem* item) {
    if (item == nullptr || m_deps.extras == nullptr) {
        return nullptr;
    }
    const std::string name = ToWire(item->data(0, kNameRole).toString());
    if (name == m_deps.session->UserName()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(m_list);
    QAction* ignore = menu->addAction(QStringLiteral("Ignore"));
    ignore->setCheckable(true);
    ignore->setChecked(m_deps.extras->Ignored().Ignores(name));
    connect(ignore, &QAction::triggered, this,
            [this, name](bool checked) { m_deps.extras->SetIgnored(name, checked); });
    return menu;
}

void CDriversDlg::ToggleIgnored(QTreeWidgetItem* item) {
    if (item == nullptr || m_deps.extras == nullptr) {
        return;
    }
    const std::string name = ToWire(item->data(0, kNameRole).toString());
    m_deps.extras->SetIgnored(name, !m_deps.extras->Ignored().Ignores(name));
}

void CDriversDlg::RefillRow(const std::string& name) {
    QTreeWidgetItem* item = RowOf(name);
    const lobby::DriverEntry* driver = m_deps.session->Directory().FindDriver(name);
    if (item != nullptr && driver != nullptr) {
        FillRow(item, *driver);
    }
}

void CDriversDlg::FillRow(QTreeWidgetItem* item, const lobby::DriverEntry& driver) {
    accounts::DriverRow row = accounts::MakeDriverRow(
        driver, m_deps.extras != nullptr ? &m_deps.extras->Ignored() : nullptr);
    row.linesWaiting = m_deps.pending != nullptr && m_deps.pending->Has(driver.Name);
    item->setData(0, kNameRole, FromWire(row.name));
    item->setData(0, kIconRole, static_cast<int>(row.icon));
    item->setText(0, FromWire(row.name));
    item->setData(0, Qt::AccessibleTextRole, FromWire(accounts::DriverNameReading(row)));
    item->setToolTip(0, row.ignored ? QStringLiteral("Ignored") : QString());
    QFont nameFont = m_list->font();
    nameFont.setStrikeOut(row.ignored);
    nameFont.setItalic(row.ignored);
    item->setFont(0, nameFont);
    item->setIcon(0, StatusIconImage(row.icon));
    item->setText(1, FromWire(row.status));
    item->setText(2, FromWire(row.room));
    for (std::size_t i = 0; i < row.flags.size(); ++i) {
        const int column = 3 + static_cast<int>(i);
        item->setIcon(column, row.flags[i] ? GameFlagIcon(static_cast<int>(i)) : BlankIcon());
        item->setData(column, Qt::AccessibleTextRole,
                      row.flags[i] ? QStringLiteral("set") : QStringLiteral("not set"));
    }
    const QColor text = row.dimmed ? QColor(140, 140, 140) : QColor(Qt::black);
    for (int c = 0; c < m_list->columnCount(); ++c) {
        item->setForeground(c, text);
    }
}

void CDriversDlg::AddOrUpdateDriver(const lobby::DriverEntry& driver) {
    if (!IsCreated()) {
        return;
    }
    QTreeWidgetItem* item = RowOf(driver.Name);
    if (!accounts::PassesDriversFilter(driver, m_filterValue, m_deps.session->CurrentChatRoom())) {
        delete item;
        UpdateTitle();
        return;
    }
    if (item == nullptr) {
        // Rows stay in the directory's byte order of names.
        int at = 0;
        while (at < m_list->topLevelItemCount() &&
               ToWire(m_list->topLevelItem(at)->data(0, kNameRole).toString()) < driver.Name) {
            ++at;
        }
        item = new QTreeWidgetItem();
        m_list->insertTopLevelItem(at, item);
    }
    FillRow(item, driver);
    UpdateTitle();
}

void CDriversDlg::RemoveDriver(const std::string& name) {
    delete RowOf(name);
    UpdateTitle();
}

void CDriversDlg::RebuildList() {
    if (!IsCreated()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string selected = m_deps.session->SelectedDriver();
    m_list->clear();
    m_filteredRoom = m_deps.session->CurrentChatRoom();
    for (const lobby::DriverEntry* driver : accounts::FilteredDrivers(
             m_deps.session->Directory().Drivers(), m_filterValue, m_filteredRoom)) {
        auto* item = new QTreeWidgetItem(m_list);
        FillRow(item, *driver);
        if (driver->Name == selected) {
            item->setSelected(true);
        }
    }
    UpdateTitle();
    QApplication::restoreOverrideCursor();
}

void CDriversDlg::RefreshFilter() {
    if (m_filterValue == accounts::DriversFilter::ActiveChat) {
        RebuildList();
    }
}

void CDriversDlg::SetFilter(accounts::DriversFilter filter) {
    m_filterValue = filter;
    const int index = filter == accounts::DriversFilter::ActiveChat ? 1 : 0;
    if (m_filter->currentIndex() != index) {
        m_filter->setCurrentIndex(index);
    }
    RebuildList();
}

void CDriversDlg::UpdateTitle() {
    SetTitleText(FromWire(accounts::DriversTitle(m_list->topLevelItemCount())));
}

void CDriversDlg::ScrollToDriver(const std::string& name) {
    if (QTreeWidgetItem* item = RowOf(name); item != nullptr && IsOpen()) {
        m_list->scrollToItem(item);
    }
}

void CDriversDlg::RedrawDriverRow(const std::string& name) {
    if (QTreeWidgetItem* item = RowOf(name)) {
        item->setIcon(0, StatusIconImage(
                             static_cast<accounts::StatusIcon>(item->data(0, kIconRole).toInt())));
    }
}

void CDriversDlg::SelectRow(QTreeWidgetItem* item, bool openProfile) {
    if (item == nullptr) {
        return;
    }
    m_deps.session->SelectedDriver() = ToWire(item->data(0, kNameRole).toString());
    if (openProfile && !m_profile->IsOpen()) {
        OptionsButton()->Toggle();
    }
    if (m_profile->IsOpen()) {
        m_profile->OpenSelected();
    }
}

void CDriversDlg::CornerButton() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (item == nullptr || !item->isSelected()) {
        if (m_deps.messageBox) {
            m_deps.messageBox("Select driver before opening options");
        }
        return;
    }
    m_deps.session->SelectedDriver() = ToWire(item->data(0, kNameRole).toString());
    const bool wasOpen = m_profile->IsOpen();
    OptionsButton()->Toggle();
    if (wasOpen) {
        m_profile->Closed();
        return;
    }
    m_profile->OpenSelected();
}

} // namespace qorsa::desktop
