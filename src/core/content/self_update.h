#pragma once
// The update copy's work: fetch the signed client package and its signature, verify them, unpack
// the package beside the program folder and move it in, then start the (new or unchanged) client.
// Nothing lands in the program folder unless the signature holds and every file unpacked.
//
// The steps run from Poll(), which the shell calls from a timer, so the window stays responsive
// and no event loop is nested.
#include "core/content/download_progress_view.h"
#include "core/content/download_watch.h"
#include "core/content/downloads.h"
#include "core/content/package_verify.h"
#include "core/platform/clock.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qorsa::content {

inline constexpr const char* kUpdatePackagePath = "/qorsa2.zip";
inline constexpr const char* kUpdatePackageFile = "qorsa2.zip";
// The client program in the program folder, started after the update.
#ifndef QORSA_CLIENT_PROGRAM
#define QORSA_CLIENT_PROGRAM "qorsa"
#endif
inline constexpr const char* kClientProgramFile = QORSA_CLIENT_PROGRAM;
// Where the package is fetched and unpacked before it is moved in; same file system as the
// program folder, so the final moves are renames.
inline constexpr const char* kUpdateStagingFolder = "QORSA2_update.staging";
// The old client waits this long for the previous process to end and release its files.
inline constexpr int kOldClientGraceMs = 1000;

inline constexpr const char* kFolderNotWritableText =
    "QORSA cannot update itself: the program folder cannot be written.\n\n"
    "Please install the new version of QORSA by hand.";
inline constexpr const char* kUpdateRefusedPrefix = "The update package was refused: ";
inline constexpr const char* kUpdateNotUnpackedText = "The update package could not be unpacked.";

// The client started after a failed update learns why with this option and the reason.
inline constexpr const char* kUpdateFailureOption = "--update-failure";
// The option and the reason as one quoted argument, led by a blank; nothing for no reason. The
// reason's own quotes become apostrophes, as a quote would end the argument.
std::string UpdateFailureArgument(std::string reason);

struct SelfUpdateSettings {
    std::filesystem::path programFolder;
    std::string serviceUrl;
    // The version of the running program; the package must be newer.
    std::string runningVersion;
    // The key the program was built with (BuildPublicKey); see TrustedKeyFor.
    std::optional<PublicKey> buildKey;
    std::uint64_t maxPackageBytes = kMaxUpdatePackageBytes;
    // Arguments handed on to the client that is started at the end (e.g. " --service URL").
    std::string forwardedArguments;
};

class SelfUpdate {
public:
    enum class Step { Idle, Waiting, Package, Signature, Finished };
    enum class Outcome { None, Updated, NotWritable, DownloadFailed, Refused, NotUnpacked };

    // `endProcess` is called last, after the client has been started (or could not be).
    SelfUpdate(SelfUpdateSettings settings, Downloads& downloads, platform::ProcessRunner& runner,
               platform::Prompts& prompts, const platform::Clock& clock,
               std::function<void(int)> endProcess);
    ~SelfUpdate();

    void Start(DownloadProgressView* view);
    // Advances as far as it can without blocking.
    void Poll();

    Step CurrentStep() const { return m_step; }
    Outcome Result() const { return m_outcome; }
    VerifyResult Verification() const { return m_verification; }

private:
    // The steps Poll runs: after the grace time, then while a download runs.
    void BeginPackage();
    void PollDownload();
    void BeginDownload(const std::string& path, const std::filesystem::path& file,
                       std::uint64_t cap);
    void Verify();
    void Install();
    bool MoveIn(const std::filesystem::path& unpacked);
    void Refuse(const std::string& reason, Outcome outcome);
    void Finish(Outcome outcome);

    SelfUpdateSettings m_settings;
    Downloads& m_downloads;
    platform::ProcessRunner& m_runner;
    platform::Prompts& m_prompts;
    const platform::Clock& m_clock;
    std::function<void(int)> m_endProcess;
    DownloadProgressView* m_view = nullptr;

    Step m_step = Step::Idle;
    Outcome m_outcome = Outcome::None;
    VerifyResult m_verification = VerifyResult::MissingSignature;
    // Why the update installed nothing, as the status line said it.
    std::string m_failure;
    PublicKey m_key{};
    std::int64_t m_startedMs = 0;
    std::unique_ptr<DownloadWatch> m_watch;
};

// Whether a file can be created in `folder` (tried with a probe file that is removed again).
bool FolderWritable(const std::filesystem::path& folder);

} // namespace qorsa::content
