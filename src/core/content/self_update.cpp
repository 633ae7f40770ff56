#include "core/content/self_update.h"

#include "core/platform/zip_extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace qorsa::content {
namespace fs = std::filesystem;

namespace {

constexpr const char* kBackupSuffix = ".QORSA2_old";

fs::path Staging(const fs::path& programFolder) {
    return programFolder / kUpdateStagingFolder;
}

} // namespace

bool FolderWritable(const fs::path& folder) {
    const fs::path probe = folder / ".QORSA2_write_probe";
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

SelfUpdate::~SelfUpdate() {
    if (m_watch) {
        m_downloads.CancelDownload(m_watch->Job());
    }
}

void SelfUpdate::Start(DownloadProgressView* view) {
    if (m_step != Step::Idle) {
        return;
    }
    m_view = view;
    m_startedMs = m_clock.NowMs();
    m_step = Step::Waiting;
}

void SelfUpdate::BeginDownload(const std::string& path, const fs::path& file, std::uint64_t cap) {
    const DownloadStart start =
        m_downloads.DownloadFile(m_settings.serviceUrl + path, file, nullptr, false);
    m_watch = std::make_unique<DownloadWatch>(m_downloads, start.job, m_view, m_clock, cap);
}

void SelfUpdate::Poll() {
    switch (m_step) {
    case Step::Idle:
    case Step::Finished:
        return;
    case Step::Waiting: {
        if (m_clock.NowMs() - m_startedMs < kOldClientGraceMs) {
            return;
        }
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
        return;
    }
    case Step::Package:
    case Step::Signature: {
        const DownloadWatch::Status status = m_watch->Poll();
        if (status == DownloadWatch::Status::Running) {
            return;
        }
        m_watch.reset();
        if (status == DownloadWatch::Status::Oversized) {
            m_verification = VerifyResult::TooLarge;
            m_prompts.SetStatusText(std::string(kUpdateRefusedPrefix) +
                                    std::string(VerifyResultText(m_verification)));
            Finish(Outcome::Refused);
            return;
        }
        if (m_step == Step::Package) {
            if (status != DownloadWatch::Status::Succeeded) {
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
        return;
    }
    }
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
    request.key = m_settings.key;
    m_verification = VerifyPackage(request);
    if (m_verification != VerifyResult::Ok) {
        m_prompts.SetStatusText(std::string(kUpdateRefusedPrefix) +
                                std::string(VerifyResultText(m_verification)));
        Finish(Outcome::Refused);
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
        m_prompts.SetStatusText(kUpdateNotUnpackedText);
        Finish(Outcome::NotUnpacked);
        return;
    }
    // The verified package stays beside the program, as the service's tools expect.
    fs::rename(staging / kUpdatePackageFile, m_settings.programFolder / kUpdatePackageFile, ec);
    Finish(Outcome::Updated);
}

bool SelfUpdate::MoveIn(const fs::path& unpacked) {
    // Every file goes in by rename; a replaced file is kept aside until all are in, so a failure
    // half way puts the old files back and the program folder is as it was.
    struct Moved {
        fs::path target;
        bool hadOld = false;
    };
    std::vector<Moved> moved;
    std::error_code ec;
    const auto rollBack = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code ignore;
            fs::remove(it->target, ignore);
            if (it->hadOld) {
                fs::path backup = it->target;
                backup += kBackupSuffix;
                fs::rename(backup, it->target, ignore);
            }
        }
    };
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(unpacked, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        return false;
    }
    for (const fs::path& file : files) {
        const fs::path target = m_settings.programFolder / fs::relative(file, unpacked);
        fs::create_directories(target.parent_path(), ec);
        Moved entry{target, fs::exists(target, ec)};
        auto perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                     fs::perms::others_read;
        if (entry.hadOld) {
            // A replaced file keeps its permissions (a program stays runnable).
            perms = fs::status(target, ec).permissions();
            fs::path backup = target;
            backup += kBackupSuffix;
            fs::rename(target, backup, ec);
            if (ec) {
                rollBack();
                return false;
            }
        }
        if (target.filename() == kClientProgramFile) {
            perms |= fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        }
        fs::permissions(file, perms, ec);
        fs::rename(file, target, ec);
        moved.push_back(entry);
        if (ec) {
            rollBack();
            return false;
        }
    }
    for (const Moved& entry : moved) {
        if (entry.hadOld) {
            fs::path backup = entry.target;
            backup += kBackupSuffix;
            fs::remove(backup, ec);
        }
    }
    return true;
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
    }
    client.workingFolder = m_settings.programFolder;
    m_runner.Start(client);
    if (m_endProcess) {
        m_endProcess(0);
    }
}

} // namespace qorsa::content
