// The game profiles window in the main window's menu: the add-on car install with a signed
// archive from a web server, run as a person would drive it.
#include "desktop_fixture.h"

#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/platform/clock.h"
#include "core/platform/path_resolver.h"
#include "core/platform/posix_process_runner.h"
#include "core/platform/zip_writer.h"
#include "desktop/platform/qt_event_pump.h"
#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/game_profiles_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"
#include "support/http_fixture.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

#include <QAccessible>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sodium.h>

namespace qorsa::desktop::test {
namespace {

namespace fs = std::filesystem;
using qorsa::test::ReadFile;
using qorsa::test::WriteFile;

// Records what is started and starts it for real.
struct WatchedProcesses final : platform::ProcessRunner {
    // Does the actual work for every method; only Start adds something of its own.
    platform::PosixProcessRunner real;
    std::vector<platform::ProcessSpec> started;
    std::optional<platform::ProcessId> Start(const platform::ProcessSpec& request) override {
        // Recorded before the start is tried, so a start that fails is listed too, and an empty
        // list proves that none was attempted.
        started.push_back(request);
        return real.Start(request);
    }
    bool IsRunning(platform::ProcessId id) override { return real.IsRunning(id); }
    std::optional<int> ExitCode(platform::ProcessId id) override { return real.ExitCode(id); }
    void Terminate(platform::ProcessId id) override { real.Terminate(id); }
    std::vector<platform::ProcessId>
    FindByExecutableName(const std::vector<std::string>& names) override {
        return real.FindByExecutableName(names);
    }
};

// Puts a small game on disk and a signed car archive in memory, and has the main window build the
// real dialog on the fixture's own parts. m_table is what the dialog reads when it opens and
// m_saved collects what it saves. SetUp shows no window: a test first tells m_web what to serve
// and then calls Open with the address.
class GameProfilesTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // sodium_init returns 0 the first time, 1 when the library is already initialised and -1
        // on failure, so a second test in the same process passes as well. The key pair is new for
        // each test.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_public.data(), m_secret.data());

        // A game with its player profile and car 40 installed.
        m_game = m_temp / "F1 2002";
        // These entries name the folders filled below: GameData and Vehicles lead to CarA/a40.VEH,
        // and Save leads to Ace/Ace.PLR.
        WriteFile(m_game / "Config.ini",
                  "[COMPONENTS]\r\nSEASONDIR=GameData\\\r\nVEHICLESDIR=Vehicles\\\r\n"
                  "SAVEDIR=Save\\\r\n");
        WriteFile(m_game / "Save" / "Ace" / "Ace.PLR", "[PLAYER]\n");
        WriteFile(m_game / "GameData" / "Vehicles" / "CarA" / "a40.VEH", "veh");
        // Mod 12 is played as Ace, with vehicle 40 chosen in class 3. The ids match the catalogue
        // rows in Open.
        m_table[12] = {m_game.string(), "Ace", {{3, 40}}};
        fs::create_directories(m_temp / "tmp");

        // The archive: a readme and a setup program that notes where it ran.
        const fs::path archive = m_temp / "car.zip";
        // A shell script despite its .exe name in the archive; the first line lets a POSIX system
        // run it. It appends, so a second run would leave a second line in setup-ran.
        const std::string setup = "#!/bin/sh\npwd >> '" + (m_temp / "setup-ran").string() + "'\n";
        ASSERT_TRUE(platform::WriteZip(
            archive, {{"readme.txt", "Unzip me somewhere"}, {"Setup\\CarB_setup.exe", setup}}));
        m_archive = ReadFile(archive);
        const auto manifest = content::ManifestOf(archive, content::PackageKind::AddOn, "0");
        ASSERT_TRUE(manifest);
        // Signed with the secret half of the pair whose public half the dialog receives as its
        // key, so the signature holds for this archive only.
        m_signature = content::SignatureFileText(*manifest, m_secret);

        m_downloads = std::make_unique<content::Downloads>(m_prompts, m_pump, m_clock);
        // Must be set before StartMain, which Open calls. The dependencies are mostly raw pointers
        // to fixture members, so these have to stay alive as long as the dialog.
        m_customise = [this](MainFrameDeps& deps) {
            deps.panels.gameProfiles = [this](ShellContext& ctx, CPopupButton* owner) {
                GameProfilesDlgDeps d;
                d.catalogue = &m_catalogue;
                d.paths = &m_paths;
                d.prompts = &m_prompts;
                d.fetcher = &m_fetcher;
                d.downloads = m_downloads.get();
                d.processes = &m_processes;
                d.clock = &m_clock;
                d.serviceUrl = "http://svc";
                d.key = m_public;
                d.tempRoot = m_temp / "tmp";
                // Returns a copy of the table as it is at the time of the call, so edits in the
                // dialog cannot reach m_table.
                d.table = [this] { return m_table; };
                d.driverName = [] { return std::string("Ace"); };
                d.save = [this](const games::GameProfileTable& t) { m_saved.push_back(t); };
                // The fixture keeps the pointer only to look at the dialog and never deletes it.
                m_dialog = new CGameProfilesDlg(ctx, owner, std::move(d));
                return m_dialog;
            };
        };
    }

    // Held answers are let go first, so that no request is left hanging. The downloads go after
    // the base's teardown, because the dialog holds a raw pointer to them.
    void TearDown() override {
        m_web.ReleaseHeld();
        DesktopTest::TearDown();
        m_downloads.reset();
    }

    // Opens the window as a person does, with car 41's add-on address at `addOnAddress`.
    CGameProfilesDlg& Open(const std::string& addOnAddress) {
        // The rows are tied by id: vehicles 40 and 41 both belong to mod 12 and class 3. SetUp put
        // a40.VEH on disk but no b41, so 41 counts as not installed and its address is where the
        // install starts.
        content::CatalogueTexts texts;
        texts.games = "1,F1 2002;";
        texts.mods = "12,1,F1 2002,,,,;";
        texts.classes = "3,12,Front;";
        texts.vehicles =
            "40,12,3,Ann,CarA,Alpha,a40,,,,h;\n41,12,3,Bea,CarB,Beta,b41,,," + addOnAddress + ",h;";
        // Parsing reports to m_quiet, which keeps m_prompts for what the dialog itself says and
        // asks.
        m_catalogue = content::Catalogue::FromTexts(texts, m_quiet);
        CMainFrameDlg& main = StartMain();
        LogIn();
        main.StartPanel()->MenuButton()->Toggle();
        main.MenuPanel()->GameProfilesButton()->Toggle();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a reference.
        EXPECT_NE(m_dialog, nullptr);
        EXPECT_TRUE(m_dialog->isVisible());
        return *m_dialog;
    }

    // Picks a vehicle as a person does: through the list.
    static void Pick(QComboBox* list, int vehicleId) {
        // Looks the entry up by vehicle id and gets -1 when it is missing. The ASSERT then leaves
        // only this helper, and the calling test goes on.
        const int index = list->findData(vehicleId);
        ASSERT_GE(index, 0);
        list->setCurrentIndex(index);
        // Setting the index alone does not emit activated, the signal that stands for a person's
        // choice.
        emit list->activated(index);
    }

    // Success, failure and cancelling all end in idle, so the caller still has to check which one
    // it was.
    static bool WaitUntilIdle(CGameProfilesDlg& dlg) {
        return WaitUntil([&dlg] { return !dlg.Logic().Busy(); }, 30000);
    }

    // Declared before m_paths, which is initialised from it; members are built in order of
    // declaration.
    qorsa::test::TempFolder m_temp;
    qorsa::test::HttpFixture m_web;
    content::PublicKey m_public{};
    content::SecretKey m_secret{};
    test_support::RecordingPrompts m_quiet;
    test_support::RecordingPrompts m_prompts;
    content::Catalogue m_catalogue;
    platform::PathResolver m_paths{m_temp.Path() / "drive_c"};
    QtEventPump m_pump;
    platform::SteadyClock m_clock;
    WatchedProcesses m_processes;
    std::unique_ptr<content::Downloads> m_downloads;
    games::GameProfileTable m_table;
    std::vector<games::GameProfileTable> m_saved;
    fs::path m_game;
    std::string m_archive;
    std::string m_signature;
    CGameProfilesDlg* m_dialog = nullptr;
};

// The full good course: question, download, signature check, setup, new choice and save.
TEST_F(GameProfilesTest, AnAddOnCarRunsOnlyItsSignedSetupProgram) {
    m_web.ServeBody("/cars/car.zip", m_archive);
    m_web.ServeBody("/cars/car.zip.sig", m_signature);
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    EXPECT_EQ(dlg.PathEdit()->text(), QString::fromStdString(m_game.string()));
    EXPECT_EQ(dlg.VehicleList()->currentData().toInt(), 40);
    EXPECT_FALSE(dlg.ClassList()->isEnabled()) << "one class: shown, not choosable";

    // Queued first, because the question is asked while Pick is still running.
    m_prompts.QueueAnswer(true);
    Pick(dlg.VehicleList(), 41);
    EXPECT_EQ(m_prompts.Questions().back(),
              "You do not have this vehicle installed.\nWould you like to download & install it "
              "now ?");
    ASSERT_TRUE(WaitUntilIdle(dlg));

    // One start only: the readme in the same archive is not run.
    ASSERT_EQ(m_processes.started.size(), 1u);
    EXPECT_EQ(m_processes.started[0].program.filename(), "CarB_setup.exe");
    EXPECT_EQ(m_processes.started[0].workingFolder.filename(), "temp_vehicles");
    // It ran, in that folder, which is gone with everything else of the install.
    EXPECT_EQ(ReadFile(m_temp / "setup-ran"), m_processes.started[0].workingFolder.string() + "\n");
    // The install clears its working files from the temporary root, even after success.
    EXPECT_TRUE(fs::is_empty(m_temp / "tmp"));
    EXPECT_TRUE(m_prompts.Messages().empty()) << m_prompts.LastMessage();
    // Only the working copy has changed so far; the choice reaches the save callback when Save is
    // clicked below.
    EXPECT_EQ(dlg.Logic().WorkingCopy().at(12).vehicleByClass.at(3), 41);
    EXPECT_EQ(dlg.TitleStrip()->text(), "Game Profiles");
    EXPECT_TRUE(dlg.SaveButton()->isEnabled());
    EXPECT_TRUE(dlg.VehicleList()->isEnabled());

    dlg.SaveButton()->click();
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0].at(12).vehicleByClass.at(3), 41);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(GameProfilesTest, AnUnsignedSetupIsNeverRun) {
    m_web.ServeBody("/cars/car.zip", m_archive);
    std::string forged = m_signature;
    // Changes one character near the end and keeps the length. A '0' becomes '1' and anything else
    // becomes '0', so the result differs from the real signature whatever stood there.
    forged[forged.size() - 3] = forged[forged.size() - 3] == '0' ? '1' : '0';
    m_web.ServeBody("/cars/car.zip.sig", forged);
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    m_prompts.QueueAnswer(true);
    Pick(dlg.VehicleList(), 41);
    ASSERT_TRUE(WaitUntilIdle(dlg));
    EXPECT_TRUE(m_processes.started.empty());
    // Compares the whole list, so a second message would fail the test as well.
    EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{"Failed to run Vechile setup"});
    // The old choice of car 40 stays in the working copy, while the list shows nothing selected.
    EXPECT_EQ(dlg.Logic().WorkingCopy().at(12).vehicleByClass.at(3), 40);
    EXPECT_EQ(dlg.VehicleList()->currentIndex(), -1);
    EXPECT_TRUE(fs::is_empty(m_temp / "tmp"));
}

TEST_F(GameProfilesTest, ClosingDuringTheDownloadAndAnsweringNoKeepsItRunning) {
    // Half the archive comes at once, the rest when the test lets it.
    m_web.ServeHeld("/cars/car.zip", m_archive, m_archive.size() / 2);
    m_web.ServeHeld("/cars/car.zip.sig", m_signature, m_signature.size());
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    m_prompts.QueueAnswer(true);
    Pick(dlg.VehicleList(), 41);
    // Pick returns while the download is still running, which lets the test look at the locked
    // window.
    ASSERT_TRUE(dlg.Logic().Busy());
    EXPECT_EQ(dlg.TitleStrip()->text(), "Game Profiles - Downloading AddonCar...");
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    EXPECT_FALSE(dlg.ModList()->isEnabled());
    EXPECT_FALSE(dlg.VehicleList()->isEnabled());
    // Runs the event loop so the first half can arrive. The install has to be still busy
    // afterwards; had it failed, it would be idle with a message.
    QTest::qWait(200);
    ASSERT_TRUE(dlg.Logic().Busy()) << m_prompts.LastMessage();

    m_prompts.QueueAnswer(false);
    dlg.CloseButton()->click();
    EXPECT_EQ(m_prompts.Questions().back(), "Cancel the vehicle download ?");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Logic().Busy());

    // The rest of the archive comes, and the car installs as if nothing had been asked.
    m_web.ReleaseHeld();
    ASSERT_TRUE(WaitUntilIdle(dlg));
    ASSERT_EQ(m_processes.started.size(), 1u) << m_prompts.LastMessage();
    EXPECT_EQ(dlg.Logic().WorkingCopy().at(12).vehicleByClass.at(3), 41);
}

TEST_F(GameProfilesTest, ClosingDuringTheDownloadAndAnsweringYesCancelsIt) {
    m_web.ServeHeld("/cars/car.zip", m_archive, m_archive.size() / 2);
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    m_prompts.QueueAnswer(true);
    Pick(dlg.VehicleList(), 41);
    QTest::qWait(100);
    // The same question as in the test before, now answered with yes.
    m_prompts.QueueAnswer(true);
    dlg.CloseButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    // The window is hidden at once, but the install may still be winding down. The dialog object
    // lives on, so its state can be read.
    ASSERT_TRUE(WaitUntilIdle(dlg));
    EXPECT_TRUE(m_processes.started.empty());
    EXPECT_EQ(dlg.Logic().WorkingCopy().at(12).vehicleByClass.at(3), 40);
    EXPECT_TRUE(fs::is_empty(m_temp / "tmp"));
}

TEST_F(GameProfilesTest, EscapeClosesWithoutSavingAndTheNextOpeningStartsAfresh) {
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    // Changes the working copy by dropping mod 12, so a wrongful save or a leftover edit would
    // show.
    dlg.Logic().Browse((m_temp / "elsewhere").string());
    EXPECT_FALSE(dlg.Logic().WorkingCopy().contains(12));
    // Sent to a child, so the key has to work while one of the lists has the focus.
    QTest::keyClick(dlg.VehicleList(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(m_saved.empty());
    m_main->MenuPanel()->GameProfilesButton()->Toggle();
    EXPECT_TRUE(dlg.isVisible());
    // The second opening reads the table again and has lost the edit.
    EXPECT_EQ(dlg.Logic().WorkingCopy(), m_table);
    EXPECT_EQ(dlg.PathEdit()->text(), QString::fromStdString(m_game.string()));
}

// Browse asks for the file its title names and takes that file's folder as the game folder.
TEST_F(GameProfilesTest, BrowseAsksForTheMarkerFileAndTakesItsFolder) {
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    const fs::path other = m_temp / "Other F1";
    fs::create_directories(other);
    // The changed letter case shows that the marker file is found whatever the case of its name,
    // even on a file system that tells them apart.
    fs::copy(m_game / "Config.ini", other / "config.INI");
    fs::copy(m_game / "Save", other / "Save", fs::copy_options::recursive);
    QString title;
    // Starts with a value other than the expected one, so the check below cannot pass if the
    // timer's code never ran.
    QFileDialog::FileMode mode = QFileDialog::Directory;
    // Set up before the click, because the click does not return while the modal dialog is open;
    // the timer fires inside that dialog's event loop.
    QTimer::singleShot(0, &dlg, [&] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        title = picker->windowTitle();
        mode = picker->fileMode();
        picker->selectFile(QString::fromStdString((other / "config.INI").string()));
        // QFileDialog makes accept protected, but it is public in QDialog. The call is virtual and
        // still reaches the file dialog's own version.
        static_cast<QDialog*>(picker)->accept();
    });
    dlg.BrowseButton()->click();
    EXPECT_EQ(title, "Browse to Config.ini");
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(dlg.PathEdit()->text(), QString::fromStdString(other.string()));
}

// The mod is the first thing to choose: the first row of the window's body, under the title row,
// where the keyboard starts, read by its caption with the chosen mod as its value.
TEST_F(GameProfilesTest, TheModIsChosenFirstInTheWindowsBody) {
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    QComboBox* mods = dlg.ModList();
    EXPECT_GE(mods->geometry().top(), dlg.TitleStrip()->geometry().bottom());
    // Needed beside the check above, because bottom() is the last row inside a rectangle: a strip
    // at 0 with height 20 ends at 19, and a list starting at 19 would pass there and still
    // overlap.
    EXPECT_FALSE(mods->geometry().intersects(dlg.TitleStrip()->geometry()));
    for (const QWidget* row : std::initializer_list<const QWidget*>{
             dlg.PathEdit(), dlg.ProfileNameList(), dlg.ClassList(), dlg.VehicleList()}) {
        EXPECT_LT(mods->geometry().top(), row->geometry().top());
    }
    // Asks the dialog for its own focus child, which does not depend on the window being active on
    // the desktop.
    EXPECT_EQ(dlg.focusWidget(), mods);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(mods);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), "Mod");
    EXPECT_EQ(spoken->text(QAccessible::Value), "F1 2002");
    bool captioned = false;
    for (const QLabel* label : dlg.findChildren<QLabel*>()) {
        // Text and buddy must match on the same label; the buddy link is what ties a caption to
        // its field. Once found, later labels cannot undo it.
        captioned = captioned || (label->text() == "Mod" && label->buddy() == mods);
    }
    EXPECT_TRUE(captioned);
}

// A picture for a person to look at; written to QORSA_SHOT_DIR when it is set.
TEST_F(GameProfilesTest, RendersAtItsSize) {
    // Registered before Open, because the dialog asks for its page while opening. The address
    // joins the service address with mod 12 and its chosen vehicle 40 from m_table.
    m_fetcher.pages["http://svc/profiles/profile_settings.php?mod_id=12&veh_id=40"] =
        "<h2>CarA - Alpha</h2><p>Driven by Ann in the Front class.</p>";
    CGameProfilesDlg& dlg = Open(m_web.Url("/cars/car.zip"));
    const QImage image = dlg.grab().toImage();
    // Divides out the screen's scale: at a ratio of 2, a grab 1200 pixels wide counts as 600, the
    // width of the dialog.
    EXPECT_EQ(image.deviceIndependentSize().toSize(), dlg.size());
    EXPECT_EQ(dlg.Browser()->Address(),
              "http://svc/profiles/profile_settings.php?mod_id=12&veh_id=40");
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    // Without the variable nothing is written, and the checks above still count.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + "/game_profiles.png");
    }
}

} // namespace
} // namespace qorsa::desktop::test
