// The client: real settings, secrets, processes, HTTP and paths, then the start-up sequence.
#include "core/accounts/login_secret_box.h"
#include "core/content/http_text_fetcher.h"
#include "core/platform/path_resolver.h"
#include "core/platform/posix_process_runner.h"
#include "core/platform/secret_box.h"
#include "core/platform/settings_store.h"
#include "desktop/app/qorsa_app.h"
#include "desktop/app/single_instance.h"

#include <QMessageBox>

int main(int argc, char** argv) {
    using namespace qorsa;
    desktop::CQORSAApp app(argc, argv);

    std::string error;
    std::unique_ptr<platform::Settings> settings =
        platform::OpenSettingsFile(platform::DefaultSettingsFile(), &error);
    if (!settings) {
        QMessageBox::critical(nullptr, QStringLiteral("QORSA 2"),
                              QStringLiteral("The settings file cannot be opened: %1")
                                  .arg(QString::fromStdString(error)));
        return 1;
    }
    platform::SecretBox box(platform::SecretBox::DefaultKeyFile());
    accounts::SecretBoxProtector protector(box);
    platform::PosixProcessRunner processes;
    content::CurlTextFetcher fetcher;
    platform::PathResolver paths(platform::PathResolver::DefaultDriveC());

    desktop::AppPorts ports;
    ports.settings = settings.get();
    ports.protector = &protector;
    ports.processes = &processes;
    ports.fetcher = &fetcher;
    ports.resolvePath = [&paths](std::string_view p) { return paths.Resolve(p); };
    ports.paths = &paths;
    return app.Run(ports, content::ServiceUrls{}, desktop::SingleInstance::DefaultName());
}
