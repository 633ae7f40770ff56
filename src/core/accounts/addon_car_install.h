#pragma once
// The download and setup of an add-on car: the archive and its signature are fetched into a
// fresh private temporary folder, the signature is checked before the archive is opened, the
// archive is unpacked there, and every setup program in it runs in turn with that folder as its
// current folder (a Windows program through the Wine command). The folder is removed at the end.
//
// Polled from the user-interface thread; nothing blocks, so the window keeps answering.
#include "core/content/download_progress_view.h"
#include "core/content/download_watch.h"
#include "core/content/downloads.h"
#include "core/content/package_verify.h"
#include "core/platform/clock.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::accounts {

inline constexpr const char* kSetupFailedText = "Failed to run Vechile setup";

class AddOnCarInstall {
public:
    enum class Step { Archive, Signature, Setup, Done };

    struct Ports {
        content::Downloads& downloads;
        platform::ProcessRunner& processes;
        platform::Prompts& prompts;
        const platform::Clock& clock;
        // The key the program was built with (content::BuildPublicKey); see TrustedKeyFor.
        std::optional<content::PublicKey> buildKey;
        // Where the private folder is made (the system's temporary folder in the program).
        std::filesystem::path tempRoot;
    };

    // Starts the archive download at once. `view` (may be null) shows the progress.
    AddOnCarInstall(Ports ports, std::string address, content::DownloadProgressView* view);
    // Cancels what still runs and removes the folder.
    ~AddOnCarInstall();

    void Poll();
    bool Finished() const { return m_step == Step::Done; }
    // Once finished: true when the car was installed (every setup program ran).
    bool Succeeded() const { return m_succeeded; }
    // The archive or its signature is still downloading.
    bool Downloading() const { return m_step == Step::Archive || m_step == Step::Signature; }
    void CancelDownload();

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    void StartDownload(const std::string& address, const std::filesystem::path& file,
                       std::uint64_t cap);
    void VerifyAndUnpack();
    void RunNextSetup();
    void Finish(bool ok);

    Ports m_ports;
    std::string m_address;
    content::DownloadProgressView* m_view;
    std::filesystem::path m_folder;
    std::unique_ptr<content::DownloadWatch> m_watch;
    Step m_step = Step::Archive;
    bool m_succeeded = false;
    content::PublicKey m_key{};
    std::vector<std::filesystem::path> m_setups;
    std::optional<platform::ProcessId> m_running;
    std::filesystem::path m_runningFile;
};

// Whether an archive entry is a setup program: its name after the last "\" or "/" holds ".exe".
bool IsSetupProgram(std::string_view entryName);

} // namespace qorsa::accounts
