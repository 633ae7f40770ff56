/*
 * Works as a state machine that Poll drives: the constructor looks for a key, makes the folder and
 * starts the archive download, and later polls either return at once or move the work on. The
 * Archive and Signature steps share m_watch, which is replaced for the second download.
 * VerifyAndUnpack then fills the m_setups queue, and RunNextSetup takes one program at a time from
 * it. Failures end in Finish too, so an object whose constructor gave up is already Done and its
 * Poll does nothing.
 */
#include "core/accounts/addon_car_install.h"

#include "core/platform/zip_extract.h"

#include <cstdlib>
#include <system_error>

namespace qorsa::accounts {
namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveFile = "temp_car.zip";
constexpr const char* kUnpackedFolder = "temp_vehicles";

// mkdtemp replaces the X characters inside the string's own buffer, so the pattern must be
// writable, and it makes a new folder that only its owner can enter. An empty path means failure.
fs::path MakePrivateFolder(const fs::path& root) {
    std::string pattern = (root / "qorsa-addon-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

} // namespace

// Cutting at either slash first keeps folder names out of the test: "cars.exe\readme.txt" is
// judged as "readme.txt" and does not count.
bool IsSetupProgram(std::string_view entryName) {
    const auto slash = entryName.find_last_of("\\/");
    const std::string_view name =
        slash == std::string_view::npos ? entryName : entryName.substr(slash + 1);
    return name.find(".exe") != std::string_view::npos;
}

AddOnCarInstall::AddOnCarInstall(Ports ports, std::string address,
                                 content::DownloadProgressView* view)
    : m_ports(std::move(ports)), m_address(std::move(address)), m_view(view) {
    // Nothing is fetched from a service whose packages this build cannot check.
    const auto key = content::TrustedKeyFor(m_address, m_ports.buildKey);
    if (!key) {
        m_ports.prompts.MessageBox(content::NoKeyText(m_address));
        Finish(false);
        return;
    }
    m_key = *key;
    m_folder = MakePrivateFolder(m_ports.tempRoot);
    // On failure m_folder stays empty, which is what Finish and the destructor test before they
    // delete anything.
    if (m_folder.empty()) {
        m_ports.prompts.MessageBox("Failed to Open dest file");
        Finish(false);
        return;
    }
    StartDownload(m_address, m_folder / kArchiveFile, content::kMaxAddOnArchiveBytes);
}

AddOnCarInstall::~AddOnCarInstall() {
    if (m_watch) {
        m_ports.downloads.CancelDownload(m_watch->Job());
    }
    // A setup program has its file and current folder inside m_folder, so it is stopped before the
    // folder is deleted.
    if (m_running && m_ports.processes.IsRunning(*m_running)) {
        m_ports.processes.Terminate(*m_running);
    }
    if (!m_folder.empty()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
}

void AddOnCarInstall::StartDownload(const std::string& address, const fs::path& file,
                                    std::uint64_t cap) {
    const content::DownloadResult start =
        m_ports.downloads.DownloadFile({.url = address, .destination = file, .maxBytes = cap});
    m_watch = std::make_unique<content::DownloadWatch>(m_ports.downloads, start.job, m_view,
                                                       m_ports.clock);
}

// Leaves m_step alone: the next Poll that sees a status other than Running decides how the install
// goes on.
void AddOnCarInstall::CancelDownload() {
    if (m_watch) {
        m_ports.downloads.CancelDownload(m_watch->Job());
    }
}

void AddOnCarInstall::Poll() {
    switch (m_step) {
    case Step::Done:
        return;
    case Step::Archive:
    case Step::Signature: {
        const auto status = m_watch->Poll();
        if (status == content::DownloadStatus::Running) {
            return;
        }
        // Dropped before the result is acted on, so neither CancelDownload nor the destructor
        // cancels a job that has already ended.
        m_watch.reset();
        if (status == content::DownloadStatus::TooLarge) {
            m_ports.prompts.MessageBox(kSetupFailedText);
            Finish(false);
            return;
        }
        if (m_step == Step::Archive) {
            if (status != content::DownloadStatus::Done) {
                Finish(false); // the download's own failure box has been shown
                return;
            }
            // Set before the second download starts, so that its result is read as the signature's
            // and leads to VerifyAndUnpack.
            m_step = Step::Signature;
            StartDownload(m_address + ".sig", m_folder / (std::string(kArchiveFile) + ".sig"),
                          content::kMaxSignatureBytes);
            return;
        }
        VerifyAndUnpack();
        return;
    }
    case Step::Setup:
        if (m_running && m_ports.processes.IsRunning(*m_running)) {
            return;
        }
        // The finished program's file is deleted and m_running cleared before the next one is
        // started.
        if (m_running) {
            std::error_code ec;
            fs::remove(m_runningFile, ec);
            m_running.reset();
        }
        RunNextSetup();
        return;
    }
}

void AddOnCarInstall::VerifyAndUnpack() {
    content::VerifyRequest request;
    request.file = m_folder / kArchiveFile;
    request.signatureFile = m_folder / (std::string(kArchiveFile) + ".sig");
    request.kind = content::PackageKind::AddOn;
    request.publishedName = content::PublishedName(m_address);
    request.maxBytes = content::kMaxAddOnArchiveBytes;
    request.key = m_key;
    if (content::VerifyPackage(request) != content::VerifyResult::Ok) {
        // Nothing of an unverified archive is opened, let alone run.
        m_ports.prompts.MessageBox(kSetupFailedText);
        Finish(false);
        return;
    }
    const fs::path unpacked = m_folder / kUnpackedFolder;
    std::error_code ec;
    fs::create_directory(unpacked, ec);
    const platform::ZipExtractResult result = platform::ExtractZip(request.file, unpacked);
    if (!result.ok) {
        m_ports.prompts.MessageBox(kSetupFailedText);
        Finish(false);
        return;
    }
    for (const fs::path& file : result.extracted) {
        if (IsSetupProgram(file.filename().string())) {
            m_setups.push_back(file);
        }
    }
    // The first program starts here without waiting for another Poll; with an empty queue this
    // call finishes the install.
    m_step = Step::Setup;
    RunNextSetup();
}

void AddOnCarInstall::RunNextSetup() {
    // Success covers both a queue that has been worked through and an archive that held no setup
    // program.
    if (m_setups.empty()) {
        Finish(true);
        return;
    }
    // The path leaves the queue but is kept in m_runningFile, because Poll needs it to delete the
    // file afterwards.
    m_runningFile = m_setups.front();
    m_setups.erase(m_setups.begin());
    std::error_code ec;
    // Unpacked files are not executable; a native setup needs the bit, Wine does not mind it.
    fs::permissions(m_runningFile, fs::perms::owner_exec, fs::perm_options::add, ec);
    platform::ProcessSpec request;
    request.program = m_runningFile;
    request.workingFolder = m_folder / kUnpackedFolder;
    m_running = m_ports.processes.Start(request);
    if (!m_running) {
        m_ports.prompts.MessageBox(kSetupFailedText);
        Finish(false);
    }
}

// m_folder keeps its path here, so the destructor calls remove_all again and finds nothing left.
// The error code overload stops a failed deletion from throwing.
void AddOnCarInstall::Finish(bool ok) {
    m_succeeded = ok;
    m_step = Step::Done;
    if (!m_folder.empty()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
}

} // namespace qorsa::accounts
