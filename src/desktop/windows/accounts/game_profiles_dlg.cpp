/*
 * Shows the game profile form over an accounts::GameProfilesWindow, which holds the state and
 * makes the decisions while the widgets mirror it. The handlers for the lists and for Browse pass
 * the user's choice to that object and then call Render, which copies the whole state back into
 * the controls. OnOpened must run Setup before the first Render so that there is a current table
 * to draw. While the state is busy, Render keeps a timer going whose ticks poll the logic and
 * render again. Saving and closing both ask the logic first, and the window goes away only if it
 * agrees.
 */
#include "desktop/windows/accounts/game_profiles_dlg.h"

#include "desktop/platform/windows1252.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/panel_body.h"
#include "desktop/widgets/popup_button.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimerEvent>

namespace qorsa::desktop {
namespace {

constexpr int kPollMs = 50;

// Rebuilds a list from the state. Each item's id is stored as its data, which is what the handlers
// read back when the user picks an entry. Signals are blocked so that no listener sees the passing
// selections made by clearing and refilling.
void Fill(QComboBox* box, const accounts::ListState& list, bool busy) {
    const QSignalBlocker block(box);
    box->clear();
    for (const accounts::ListItem& item : list.items) {
        box->addItem(FromWire(item.text), item.id);
    }
    box->setCurrentIndex(list.selected);
    box->setEnabled(list.enabled && !busy);
}

} // namespace

// The browser takes its fetcher from m_deps rather than `deps`, which has been moved from by then.
CGameProfilesDlg::CGameProfilesDlg(ShellContext& context, CPopupButton* owner,
                                   GameProfilesDlgDeps deps)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kGameProfilesPlace), owner, true,
                    QPoint(100, 100), QSize(300, 250)),
      m_deps(std::move(deps)), m_modLabel(new QLabel(QStringLiteral("Mod"), this)),
      m_mods(new QComboBox(this)), m_save(new QPushButton(this)),
      m_pathLabel(new QLabel(QStringLiteral("Path To Game "), this)), m_path(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("Browse"), this)),
      m_profileLabel(new QLabel(QStringLiteral("Game Profile Name"), this)),
      m_profileNames(new QComboBox(this)),
      m_skillLabel(new QLabel(QStringLiteral("Skill Level"), this)),
      m_skills{new QRadioButton(QStringLiteral("Amateur"), this),
               new QRadioButton(QStringLiteral("Professional"), this),
               new QRadioButton(QStringLiteral("Expert"), this)},
      m_classLabel(new QLabel(QStringLiteral("Class"), this)), m_classes(new QComboBox(this)),
      m_vehicleLabel(new QLabel(QStringLiteral("Vehicle"), this)), m_vehicles(new QComboBox(this)),
      m_browser(new CBrowserView(m_deps.fetcher, this)) {
    // The catalogue, paths and prompts are dereferenced at once, so they must not be null;
    // downloads, processes and clock may be.
    accounts::GameProfilesWindow::Ports ports{
        *m_deps.catalogue, *m_deps.paths, *m_deps.prompts, m_deps.serviceUrl, {}, m_deps.save};
    ports.store = &context.settings;
    // Add-on installs are offered to the logic only when all three services exist. The callback
    // reads m_deps through `this` when it is called, and each call builds a separate install
    // object for one address.
    if (m_deps.downloads && m_deps.processes && m_deps.clock) {
        ports.startAddOn = [this](const std::string& address, content::DownloadProgressView* view) {
            return std::make_unique<accounts::AddOnCarInstall>(
                accounts::AddOnCarInstall::Ports{*m_deps.downloads, *m_deps.processes,
                                                 *m_deps.prompts, *m_deps.clock, m_deps.key,
                                                 m_deps.tempRoot},
                address, view);
        };
    }
    m_logic = std::make_unique<accounts::GameProfilesWindow>(std::move(ports));
}

CGameProfilesDlg::~CGameProfilesDlg() = default;

void CGameProfilesDlg::OnInitDialog() {
    // The face keeps the labels and lists inside the window's shape.
    AddPanelBody(*this, TemplateSize());
    PlaceControls();
    NameControls();
    // The base set-up below runs once the controls are placed, named and registered.
    RegisterControl(m_mods, "ModList", app::kFixed);
    RegisterControl(m_save, "Save", app::kFollowRight);
    RegisterControl(m_browser, "Page", app::kStretchRightDown);
    SetTitleText(QString::fromLatin1(accounts::kGameProfilesTitle));
    CQORSABaseDlg::OnInitDialog();

    ChainTabOrder();
    ConnectControls();
}

void CGameProfilesDlg::PlaceControls() {
    // Title row: title, save, then the frame's close button at the right end. The mod comes
    // first in the body, as the first thing a newcomer chooses.
    PlaceFrameControls(34);
    // Save ends at 252 + 32 = 284, which leaves 16 of the 300 units for the close button.
    PlaceDlu(m_save, 252, 0, 32, 14);
    // The arguments are x, y, width and height. Rows are 16 units apart, with labels at x 4 and
    // fields at x 86, so a new row means moving everything below it, down to the page at 116.
    PlaceDlu(m_modLabel, 4, 20, 80, 12);
    PlaceDlu(m_mods, 86, 20, 158, 12);
    PlaceDlu(m_pathLabel, 4, 36, 80, 12);
    PlaceDlu(m_path, 86, 36, 158, 12);
    // Two units taller than the field beside it and one unit higher, so both are centred on y 42.
    PlaceDlu(m_browse, 248, 35, 48, 14);
    PlaceDlu(m_profileLabel, 4, 52, 80, 12);
    PlaceDlu(m_profileNames, 86, 52, 158, 12);
    PlaceDlu(m_skillLabel, 4, 68, 80, 12);
    PlaceDlu(m_skills[0], 86, 68, 50, 12);
    PlaceDlu(m_skills[1], 138, 68, 66, 12);
    PlaceDlu(m_skills[2], 206, 68, 42, 12);
    PlaceDlu(m_classLabel, 4, 84, 80, 12);
    PlaceDlu(m_classes, 86, 84, 158, 12);
    PlaceDlu(m_vehicleLabel, 4, 100, 80, 12);
    PlaceDlu(m_vehicles, 86, 100, 210, 12);
    PlaceDlu(m_browser, 0, 116, 300, 120);
}

void CGameProfilesDlg::NameControls() {
    m_save->setText(QStringLiteral("Save"));
    m_save->setToolTip(QStringLiteral("Save and close"));
    m_save->setAccessibleName(QStringLiteral("Save and close"));
    m_modLabel->setBuddy(m_mods);
    m_mods->setAccessibleName(QStringLiteral("Mod"));
    // The path cannot be typed; Render fills it from the state, and the user changes it through
    // Browse.
    m_path->setEnabled(false);
    m_pathLabel->setBuddy(m_path);
    m_profileLabel->setBuddy(m_profileNames);
    m_classLabel->setBuddy(m_classes);
    m_vehicleLabel->setBuddy(m_vehicles);
    m_path->setAccessibleName(QStringLiteral("Path To Game"));
    m_profileNames->setAccessibleName(QStringLiteral("Game Profile Name"));
    m_classes->setAccessibleName(QStringLiteral("Class"));
    m_vehicles->setAccessibleName(QStringLiteral("Vehicle"));
    m_browser->setAccessibleName(QStringLiteral("Vehicle page"));
    m_skillLabel->setEnabled(false);
    for (QRadioButton* skill : m_skills) {
        skill->setEnabled(false); // the skill level carries no data
    }
}

// Each call places its second widget after its first, so the links must be made in this order. The
// path field and skill buttons are disabled and take no focus, so they are left out.
void CGameProfilesDlg::ChainTabOrder() {
    // The save sits on the title row but comes after the choices it saves.
    setTabOrder(m_mods, m_browse);
    setTabOrder(m_browse, m_profileNames);
    setTabOrder(m_profileNames, m_classes);
    setTabOrder(m_classes, m_vehicles);
    setTabOrder(m_vehicles, m_save);
}

// QComboBox::activated fires for a user's choice and not for changes made in code, so the refills
// in Render do not call back into these handlers.
void CGameProfilesDlg::ConnectControls() {
    connect(m_mods, &QComboBox::activated, this, [this](int index) {
        m_logic->ChooseMod(m_mods->itemData(index).toInt());
        Render();
    });
    connect(m_classes, &QComboBox::activated, this, [this](int index) {
        m_logic->ChooseClass(m_classes->itemData(index).toInt());
        Render();
    });
    connect(m_vehicles, &QComboBox::activated, this, [this](int index) {
        m_logic->ChooseVehicle(m_vehicles->itemData(index).toInt());
        Render();
    });
    // The profile name is passed on as text, converted back with ToWire, where the other lists
    // pass an id.
    connect(m_profileNames, &QComboBox::activated, this, [this](int index) {
        m_logic->ChooseProfileName(ToWire(m_profileNames->itemText(index)));
        Render();
    });
    connect(m_browse, &QPushButton::clicked, this, &CGameProfilesDlg::PressBrowse);
    connect(m_save, &QPushButton::clicked, this, &CGameProfilesDlg::PressSave);
}

void CGameProfilesDlg::OnOpened() {
    CQORSABaseDlg::OnOpened();
    // Each opening edits a fresh copy of the table.
    m_logic->Setup(m_deps.table ? m_deps.table() : games::GameProfileTable(),
                   m_deps.driverName ? m_deps.driverName() : std::string());
    Render();
    // The keyboard starts where a newcomer starts: choosing the mod.
    m_mods->setFocus();
}

// Draws everything from the state and keeps no decisions of its own, so it can follow any call
// into the logic.
void CGameProfilesDlg::Render() {
    const accounts::GameProfilesState& s = m_logic->State();
    SetTitleText(FromWire(s.title));
    Fill(m_mods, s.mods, s.busy);
    // Overrides what Fill just set: the mod list, like the vehicle list below, is usable whenever
    // the logic is idle, even if its state says disabled. Profile names and classes keep their own
    // flag.
    m_mods->setEnabled(!s.busy);
    Fill(m_profileNames, s.profileNames, s.busy);
    Fill(m_classes, s.classes, s.busy);
    Fill(m_vehicles, s.vehicles, s.busy);
    m_vehicles->setEnabled(!s.busy);
    m_path->setText(FromWire(s.path));
    m_save->setEnabled(!s.busy);
    m_browse->setEnabled(!s.busy);
    SetStatusText(FromWire(s.status));
    const QString page = FromWire(s.page);
    // Render runs on every poll tick, so without this comparison the page would be loaded again
    // every 50 ms while busy.
    if (page != m_shownPage) {
        m_shownPage = page;
        m_browser->Navigate(page);
    }
    // Started only when idle, since restarting on each tick would keep resetting the interval.
    // Once a poll leaves the state no longer busy, the Render that follows stops the timer.
    if (s.busy && !m_poll.isActive()) {
        m_poll.start(kPollMs, this);
    } else if (!s.busy) {
        m_poll.stop();
    }
}

// Timers other than the poll belong to the base class and must be passed on to it.
void CGameProfilesDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_poll.timerId()) {
        CQORSABaseDlg::timerEvent(event);
        return;
    }
    m_logic->Poll();
    Render();
}

// The folder comes from the supplied picker or, without one, from Qt's file dialog. It stays empty
// when the user cancels, and then neither the logic nor the form is touched.
void CGameProfilesDlg::PressBrowse() {
    const std::string title = m_logic->BrowseTitle();
    std::optional<std::string> folder;
    if (m_deps.pickFolder) {
        folder = m_deps.pickFolder(title);
    } else {
        // The title names the mod's marker file, so the picker asks for that file (matched
        // case-blind, as the game's files are under Wine); its folder is the game folder.
        QFileDialog dialog(this, FromWire(title));
        const QString marker = FromWire(m_logic->MarkerFile());
        // With no marker file to look for, the user picks the folder itself.
        if (marker.isEmpty()) {
            dialog.setFileMode(QFileDialog::Directory);
        } else {
            dialog.setFileMode(QFileDialog::ExistingFile);
            QString pattern;
            // Letters become two-way sets and other characters stay as they are: "Race1.exe" turns
            // into "[rR][aA][cC][eE]1.[eE][xX][eE]".
            for (const QChar c : marker) {
                pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper())
                                        : QString(c);
            }
            // The filter reads as the file's name; the case-blind pattern stays behind it.
            dialog.setOption(QFileDialog::HideNameFilterDetails);
            dialog.setNameFilters({marker + QStringLiteral(" (") + pattern + QStringLiteral(")"),
                                   QStringLiteral("All files (*)")});
        }
        // Folder paths travel in the file system's own encoding, decoded here and encoded again
        // below, unlike the form's texts, which go through FromWire.
        dialog.setDirectory(QFile::decodeName(m_logic->BrowseStart().c_str()));
        // The highlighted path shows as the dialog's status text.
        connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
            dialog.setLabelText(QFileDialog::FileName, path);
        });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            const QFileInfo file(dialog.selectedFiles().front());
            // A chosen file stands for the folder holding it, so "/games/one/race.exe" gives
            // "/games/one"; a chosen folder is taken as it is.
            folder = QFile::encodeName(file.isDir() ? file.absoluteFilePath() : file.absolutePath())
                         .toStdString();
        }
    }
    if (folder) {
        m_logic->Browse(*folder);
        Render();
    }
}

// After a successful save the base class's close is called directly, so the logic's Close is not
// consulted as it is for the close button. If Save returns false the window stays open.
void CGameProfilesDlg::PressSave() {
    if (m_logic->Save()) {
        CQORSABaseDlg::OnCloseButton();
    }
}

// The logic may refuse to close, and the window then stays up. Render runs either way, so the
// controls and the poll timer match the state that Close left behind.
void CGameProfilesDlg::OnCloseButton() {
    if (m_logic->Close()) {
        CQORSABaseDlg::OnCloseButton();
    }
    Render();
}

} // namespace qorsa::desktop
