#include "core/content/self_update.h"

#include "core/platform/reversible_moves.h"
#include "core/platform/zip_extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace qorsa::content {
namespace fs = std::filesystem;

namespace {

fs::path Staging(const fs::path& programFolder) {
    return programFolder / kUpdateStagingFolder;
}

// A file's mode for its place in the program folder: the mode unpacked from the package (its run
// bits included); a replaced program stays runnable, and so does the client.
fs::perms ModeInPlace(const fs::path& file, const fs::path& target) {
    constexpr auto kRunBits =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::error_code ec;
    auto perms = fs::status(file, ec).permissions();
    const fs::file_status old = fs::symlink_status(target, ec);
    if (fs::is_regular_file(old)) {
        perms |= old.permissions() & kRunBits;
    }
    if (target.filename() == kClientProgramFile) {
        perms |= kRunBits;
    }
    return perms;
}

// The regular files below `folder`, in a fixed order, so that a package installs, or fails, the
// same way every time.
std::vector<fs::path> FilesBelow(const fs::path& folder, std::error_code& ec) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

bool FolderWritable(const fs::path& folder) {
    const fs::path probe = folder / ".QORSA2_write_probe";
    // Creates a real file, as permission bits alone do not show a read-only mount. O_EXCL keeps an
    // existing file of that name from being opened here and deleted below.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

SelfUpdate::SelfUpdate(SelfUpdateSettings settings, Downloads& downloads,
                       platform::ProcessRunner& runner, platform::Prompts& prompts,
                       const platform::Clock& clock, std::function<void(int)> endProcess)
    : m_settings(std::move(settings)), m_downloads(downloads), m_runner(runner), m_prompts(prompts),
      m_clock(clock), m_endProcess(std::move(endProcess)) {}

// A watch exists only from BeginDownload until Poll sees the download end, so there is nothing to
// cancel at other times.
SelfUpdate::~SelfUpdate() {
    if (m_watch) {
        m_downloads.CancelDownload(m_watch->Job());
    }
}

// Works once: after the first call the step is no longer Idle, and nothing sets it back.
void SelfUpdate::Start(DownloadProgressView* view) {
    if (m_step != Step::Idle) {
        return;
    }
    m_view = view;
    m_startedMs = m_clock.NowMs();
    m_step = Step::Waiting;
}

void SelfUpdate::BeginDownload(const std::string& path, const fs::path& file, std::uint64_t cap) {
    const DownloadResult start = m_downloads.DownloadFile(
        {.url = m_settings.serviceUrl + path, .destination = file, .maxBytes = cap});
    m_watch = std::make_unique<DownloadWatch>(m_downloads, start.job, m_view, m_clock);
}

void SelfUpdate::Poll() {
    switch (m_step) {
    case Step::Idle:
    case Step::Finished:
        return;
    case Step::Waiting:
        if (m_clock.NowMs() - m_startedMs >= kOldClientGraceMs) {
            BeginPackage();
        }
        return;
    case Step::Package:
    case Step::Signature:
        PollDownload();
        return;
    }
}

void SelfUpdate::BeginPackage() {
    // Nothing is fetched from a service whose packages this build cannot check.
    const std::string packageUrl = m_settings.serviceUrl + kUpdatePackagePath;
    const auto key = TrustedKeyFor(packageUrl, m_settings.buildKey);
    if (!key) {
        Refuse(std::string(kUpdateRefusedPrefix) + NoKeyText(packageUrl), Outcome::Refused);
        return;
    }
    m_key = *key;
    if (!FolderWritable(m_settings.programFolder)) {
        m_prompts.MessageBox(kFolderNotWritableText);
        Finish(Outcome::NotWritable);
        return;
    }
    // A fresh private staging folder; what an earlier attempt left there is discarded.
    const fs::path staging = Staging(m_settings.programFolder);
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directory(staging, ec);
    fs::permissions(staging, fs::perms::owner_all, ec);
    m_step = Step::Package;
    BeginDownload(kUpdatePackagePath, staging / kUpdatePackageFile, m_settings.maxPackageBytes);
}

void SelfUpdate::PollDownload() {
    const DownloadStatus status = m_watch->Poll();
    if (status == DownloadStatus::Running) {
        return;
    }
    m_watch.reset();
    if (status == DownloadStatus::TooLarge) {
        m_verification = VerifyResult::TooLarge;
        Refuse(std::string(kUpdateRefusedPrefix) + std::string(VerifyResultText(m_verification)),
               Outcome::Refused);
        return;
    }
    if (m_step == Step::Package) {
        if (status != DownloadStatus::Done) {
            Finish(Outcome::DownloadFailed);
            return;
        }
        // A missing signature is a refusal, found by the verification below.
        m_step = Step::Signature;
        BeginDownload(std::string(kUpdatePackagePath) + ".sig",
                      Staging(m_settings.programFolder) /
                          (std::string(kUpdatePackageFile) + ".sig"),
                      kMaxSignatureBytes);
        return;
    }
    Verify();
}

void SelfUpdate::Verify() {
    const fs::path staging = Staging(m_settings.programFolder);
    VerifyRequest request;
    request.file = staging / kUpdatePackageFile;
    request.signatureFile = staging / (std::string(kUpdatePackageFile) + ".sig");
    request.kind = PackageKind::Update;
    request.publishedName = kUpdatePackageFile;
    request.runningVersion = m_settings.runningVersion;
    request.maxBytes = m_settings.maxPackageBytes;
    request.key = m_key;
    m_verification = VerifyPackage(request);
    if (m_verification != VerifyResult::Ok) {
        Refuse(std::string(kUpdateRefusedPrefix) + std::string(VerifyResultText(m_verification)),
               Outcome::Refused);
        return;
    }
    Install();
}

void SelfUpdate::Install() {
    const fs::path staging = Staging(m_settings.programFolder);
    const fs::path unpacked = staging / "unpacked";
    std::error_code ec;
    fs::create_directory(unpacked, ec);
    const platform::ZipExtractResult result =
        platform::ExtractZip(staging / kUpdatePackageFile, unpacked);
    if (!result.ok || result.extracted.empty() || !MoveIn(unpacked)) {
        Refuse(kUpdateNotUnpackedText, Outcome::NotUnpacked);
        return;
    }
    // The verified package stays beside the program, as the service's tools expect.
    fs::rename(staging / kUpdatePackageFile, m_settings.programFolder / kUpdatePackageFile, ec);
    Finish(Outcome::Updated);
}

bool SelfUpdate::MoveIn(const fs::path& unpacked) {
    // Every file goes in by rename. What it replaces, file or folder, waits in the staging folder
    // until all are in, and every folder made on the way is remembered, so a failure half way
    // puts the program folder back as it was; the staging folder goes in Finish either way.
    std::error_code ec;
    const std::vector<fs::path> files = FilesBelow(unpacked, ec);
    const fs::path replaced = Staging(m_settings.programFolder) / "replaced";
    if (ec || !fs::create_directory(replaced, ec)) {
        return false;
    }
    platform::ReversibleMoves moves(m_settings.programFolder, replaced);
    for (const fs::path& file : files) {
        const fs::path target = m_settings.programFolder / fs::relative(file, unpacked);
        bool placed = moves.MakeFolders(target.parent_path());
        if (placed) {
            fs::permissions(file, ModeInPlace(file, target), ec);
            placed = moves.Move(file, target);
        }
        if (!placed) {
            moves.TakeBack();
            return false;
        }
    }
    return true;
}

std::string UpdateFailureArgument(std::string reason) {
    if (reason.empty()) {
        return {};
    }
    for (char& c : reason) {
        if (c == '"') {
            c = '\'';
        }
    }
    return std::string(" ") + kUpdateFailureOption + " \"" + reason + "\"";
}

// The status line goes with this process; the client started next shows the reason.
void SelfUpdate::Refuse(const std::string& reason, Outcome outcome) {
    m_prompts.SetStatusText(reason);
    m_failure = reason;
    Finish(outcome);
}

void SelfUpdate::Finish(Outcome outcome) {
    m_outcome = outcome;
    m_step = Step::Finished;
    std::error_code ec;
    fs::remove_all(Staging(m_settings.programFolder), ec);
    // The new client, or the unchanged one, which the server will refuse again when it is old.
    platform::ProcessSpec client;
    client.program = m_settings.programFolder / kClientProgramFile;
    client.commandLine = " " + m_settings.forwardedArguments;
    if (outcome != Outcome::Updated) {
        client.commandLine += " --update-failed";
        client.commandLine += UpdateFailureArgument(m_failure);
    }
    client.workingFolder = m_settings.programFolder;
    m_runner.Start(client);
    if (m_endProcess) {
        m_endProcess(0);
    }
}

} // namespace qorsa::content
