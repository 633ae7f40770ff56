// The client: real settings, secrets, processes, HTTP and paths, then the start-up sequence.
#include "core/accounts/login_secret_box.h"
#include "core/app/startup.h"
#include "core/content/http_text_fetcher.h"
#include "core/games/race_journal.h"
#include "core/platform/path_resolver.h"
#include "core/platform/posix_process_runner.h"
#include "core/platform/secret_box.h"
#include "core/platform/settings_store.h"
#include "core/platform/user_folders.h"
#include "desktop/app/qorsa_app.h"
#include "desktop/app/single_instance.h"
#include "desktop/widgets/peer_text.h"

#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The HTTP waits the command line asks for, and the start-up fetches' budget that goes with them.
struct HttpWaits {
    qorsa::content::HttpLimits limits;
    // In milliseconds; stays in force when the command line gives no timeout.
    std::int64_t startupBudgetMs = 30000;
};

// One option sets both limits and scales the budget to three times the timeout. A timeout of 20
// seconds gives 20 for connecting, 20 for a stall and 3000 * 20 = 60000 ms for start-up. The LL
// suffix keeps the product in 64 bits.
HttpWaits WaitsFor(const qorsa::app::CommandLine& options) {
    HttpWaits waits;
    if (options.httpTimeoutSeconds) {
        waits.limits.connectSeconds = *options.httpTimeoutSeconds;
        waits.limits.stallSeconds = *options.httpTimeoutSeconds;
        waits.startupBudgetMs = 3000LL * *options.httpTimeoutSeconds;
    }
    return waits;
}

} // namespace

// Help and version are answered before the application object exists, so they open no window and
// no settings. The services below are locals that the ports only borrow; being declared after app,
// they are destroyed before it, so their pointers hold for Run and not for app's destructor.
int main(int argc, char** argv) {
    using namespace qorsa;
    // Skips the program name, and copes with an argc of 0: the range is then empty. With an argc
    // of 3 it holds argv[1] and argv[2].
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const app::CommandLine options = app::ParseCommandLine(args);
    if (options.help || options.version) {
        // Help wins when both options are given.
        const std::string text =
            options.help ? app::UsageText(argc > 0 ? argv[0] : "qorsa") : app::VersionText();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    const HttpWaits waits = WaitsFor(options);

    desktop::CQORSAApp app(argc, argv);

    std::string error;
    std::unique_ptr<platform::Settings> settings =
        platform::OpenSettingsFile(platform::DefaultSettingsFile(), &error);
    // The message box needs the application object, which is why app is made before the settings
    // are opened.
    if (!settings) {
        desktop::ShowPlainMessage(nullptr, QMessageBox::Critical, QStringLiteral("QORSA 2"),
                                  QStringLiteral("The settings file cannot be opened: %1")
                                      .arg(QString::fromStdString(error)));
        return 1;
    }
    platform::SecretBox box(platform::SecretBox::DefaultKeyFile());
    // Works on top of box, so box has to be declared first and destroyed last.
    accounts::SecretBoxProtector protector(box);
    platform::PosixProcessRunner processes;
    content::CurlTextFetcher fetcher(waits.limits);
    platform::PathResolver paths(platform::PathResolver::DefaultDriveC());

    desktop::AppPorts ports;
    ports.settings = settings.get();
    ports.protector = &protector;
    ports.processes = &processes;
    ports.fetcher = &fetcher;
    ports.resolvePath = [&paths](std::string_view p) { return paths.Resolve(p); };
    ports.paths = &paths;
    ports.raceJournalFile = games::DefaultRaceJournalFile(platform::UserEnvironment::FromProcess());
    ports.httpLimits = waits.limits;
    ports.userDataFolder = platform::UserEnvironment::FromProcess().DataHome() / "qorsa";
    ports.startupFetchBudgetMs = waits.startupBudgetMs;
    // The result of Run becomes the exit status of the process.
    return app.Run(ports, content::ServiceUrls{}, desktop::SingleInstance::DefaultName());
}
