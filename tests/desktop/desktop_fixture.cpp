/*
 * Starts and drives the program's main window inside a test process, against recorders held by the
 * fixture. StartMain gathers the dependencies from the fixture's members, lets m_customise change
 * them, builds the window and calls the other two hooks around Create(). UseClient only fills
 * those hooks, so it has to come before StartMain; LogIn and CloseMain need the window StartMain
 * made.
 */
#include "desktop_fixture.h"

#include "client_rig.h"

#include "desktop/widgets/browser_view.h"
#include "desktop/widgets/shell_style.h"
#include "desktop/windows/accounts/login_dlg.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace qorsa::desktop::test {

// Created by the first call and never deleted. QApplication keeps references to argc and argv, so
// both are static and last as long as it does.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_desktop";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Off-screen, keeping the options of a run that names its screen, or on the X display
        // that a run names (a virtual one: every window is shown there).
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        // QApplication reads the variable as it is constructed, so it is set first. An unset
        // variable reads as empty and becomes offscreen too.
        if (!platform.startsWith("offscreen") && platform != "xcb") {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        auto* created = new QApplication(argc, argv);
        ApplyShellStyle(*created);
        return created;
    }();
    return *app;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asked once more after the loop, so a condition met by the last round of events counts even
    // when the deadline has passed.
    return done();
}

bool PagesLoaded(int ms) {
    return WaitUntil(
        [] {
            const QList<QWidget*> widgets = QApplication::allWidgets();
            return std::none_of(widgets.begin(), widgets.end(), [](QWidget* w) {
                auto* view = qobject_cast<CBrowserView*>(w);
                return view != nullptr && view->IsLoading();
            });
        },
        ms);
}

void DesktopTest::SetUp() {
    App();
    m_fetcher.pages["http://svc/login.htm"] = "<h1>Welcome</h1>";
    m_fetcher.pages["http://svc/qorsa2.htm"] = "<h1>Start</h1>";
}

void DesktopTest::TearDown() {
    m_main.reset();
    m_context.reset();
}

// The hooks keep the address of `rig`, which must therefore outlive the StartMain calls that
// follow.
void DesktopTest::UseClient(ClientRig& rig, std::function<void(MainFrameDeps&)> customise) {
    ClientRig* client = &rig;
    m_customise = [client, customise = std::move(customise)](MainFrameDeps& deps) {
        // Starting from the factory's set means that the fixture's fetcher, send and commands give
        // way to the client's; only the fields copied below carry over.
        MainFrameDeps made = client->Factory().MainWindowDeps();
        made.trayAvailable = deps.trayAvailable;
        made.newsText = deps.newsText;
        made.messageBox = deps.messageBox;
        if (made.protector == nullptr) {
            made.protector = deps.protector;
        }
        deps = std::move(made);
        if (customise) {
            customise(deps);
        }
    };
    m_beforeCreate = [client](CMainFrameDlg& main) { client->Factory().AttachMainWindow(main); };
    m_afterCreate = [client](CMainFrameDlg& main) { client->Factory().MainWindowCreated(main); };
}

CMainFrameDlg& DesktopTest::StartMain() {
    // On a second call the old window goes before the context it was built on is replaced.
    // m_settings stays, so what it holds carries over to the new window.
    m_main.reset();
    m_context = std::make_unique<ShellContext>(m_settings, m_skin);
    m_context->fade = false;
    MainFrameDeps deps;
    deps.urls.service = "http://svc";
    deps.urls.partner = "http://partner";
    deps.fetcher = &m_fetcher;
    deps.protector = &m_protector;
    deps.send = [this](const std::string& c) { m_sent.push_back(c); };
    deps.connectToLobby = [this] { ++m_connects; };
    deps.messageBox = [this](const std::string& t) { m_messages.push_back(t); };
    deps.commands = [this] { return &m_commands; };
    // A desktop with a notification area, whatever the test platform offers.
    deps.trayAvailable = [] { return true; };
    deps.userLoggedIn = [this](const std::string& user) { m_session.UserName() = user; };
    deps.newsText = "|First news|Second news|";
    if (m_customise) {
        m_customise(deps);
    }
    m_main = std::make_unique<CMainFrameDlg>(*m_context, std::move(deps));
    if (m_beforeCreate) {
        m_beforeCreate(*m_main);
    }
    m_main->Create();
    if (m_afterCreate) {
        m_afterCreate(*m_main);
    }
    m_main->show();
    return *m_main;
}

void DesktopTest::CloseMain() {
    m_main->CloseButton()->click();
}

void DesktopTest::LogIn(const std::string& name) {
    m_main->AskForLogin();
    CLoginDlg* login = m_main->LoginPanel();
    login->NameEdit()->setText(QString::fromStdString(name));
    login->PasswordEdit()->setText(QStringLiteral("pw"));
    login->LoginButton()->click();
    // The reply is handed to the panel directly, with no event loop run between the click and it.
    login->OnLoginReply("OK");
}

} // namespace qorsa::desktop::test

// Fontconfig keeps its caches until the process ends; they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
