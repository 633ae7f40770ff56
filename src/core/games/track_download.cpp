/*
 * Downloads a track's zip archive from a partner's web server, unpacks it into the game's track
 * folder and, when asked, goes on to join the pending lobby room. DownloadTrack checks the
 * catalogue, lets Fetch do the transfer and extraction, and then settles the room state from the
 * outcome. The transfer is waited for, so Cancel takes effect while DownloadTrack is still
 * running: it sets a flag that Fetch reads once the wait ends.
 */
#include "core/games/track_download.h"

#include "core/common/text_fields.h"
#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/games/install_layout.h"
#include "core/lobby/lobby_session.h"
#include "core/platform/prompts.h"
#include "core/platform/zip_extract.h"

#include <cstdlib>
#include <system_error>

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

// A folder only this user can enter, removed with what is in it when the object goes.
class PrivateFolder {
public:
    // mkdtemp replaces the X characters in the buffer with a unique ending and creates the folder
    // with mode 0700. On failure the path stays empty, which callers must check.
    explicit PrivateFolder(const fs::path& root) {
        std::error_code ec;
        const fs::path base = root.empty() ? fs::temp_directory_path(ec) : root;
        std::string pattern = (base / "qorsa-track-XXXXXX").string();
        if (!ec && mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!m_path.empty()) {
            fs::remove_all(m_path, ec);
        }
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

// The game name must match "XRL" exactly; a database name "Monza" then gives "monza-xrl", and
// "monza" for other games.
std::string TrackArchiveName(std::string_view databaseName, std::string_view gameName) {
    return common::ToLowerAscii(databaseName) + (gameName == "XRL" ? "-xrl" : "");
}

std::string TrackArchiveUrl(std::string_view partnerUrl, std::string_view databaseName,
                            std::string_view gameName) {
    return std::string(partnerUrl) + std::string(kTrackArchivePath) +
           TrackArchiveName(databaseName, gameName) + ".zip";
}

std::optional<fs::path> TrackInstallFolder(const games::InstallLayout& layout, int mod) {
    // Without a game folder the path would start at the root of the disk.
    if (layout.GameFolder(mod).empty()) {
        return std::nullopt;
    }
    return layout.Resolve(layout.SeasonFolder(mod) + layout.TracksDir(mod));
}

TrackDownload::TrackDownload(TrackDownloadDeps deps, TrackDownloadView& view)
    : m_deps(std::move(deps)), m_view(view) {}

// The return value tells only whether the game and track are listed: true also follows a failed or
// cancelled download or an unlisted mod. The actual result is in m_outcome.
bool TrackDownload::DownloadTrack(int gameId, int modId, int trackId,
                                  const std::string& roomPassword, bool joinAfter) {
    m_outcome = TrackDownloadOutcome::None;
    const content::GameEntry* game = m_deps.catalogue.FindGame(gameId);
    if (game == nullptr) {
        m_outcome = TrackDownloadOutcome::NotListed;
        return false;
    }
    const content::TrackEntry* track = game->FindTrack(trackId);
    if (track == nullptr) {
        m_deps.prompts.MessageBox(kTrackNotFound);
        m_outcome = TrackDownloadOutcome::NotListed;
        return false;
    }
    const content::ModEntry* mod = game->FindMod(modId);
    if (mod == nullptr) {
        m_outcome = TrackDownloadOutcome::ModNotListed;
    } else {
        m_view.SetStatusText("Download " + track->databaseName + " for " + mod->name);
        m_password = roomPassword;
        m_running = true;
        m_cancelled = false;
        m_outcome =
            Fetch(TrackArchiveUrl(m_deps.partnerUrl, track->databaseName, game->name), modId);
        m_running = false;
        // Clears the job number so that a later Cancel does not address a finished download.
        m_job = 0;
        // After a cancel the user is in no room and joins none.
        if (joinAfter && m_outcome != TrackDownloadOutcome::Cancelled &&
            m_outcome != TrackDownloadOutcome::DownloadFailed) {
            // Reached after Installed and also after InstallFailed, so a failed extraction does
            // not prevent the join. The pending name is copied before joinRoom runs.
            m_deps.session.ClearCurrentRoom();
            const std::string pending = m_deps.session.PendingRoomName();
            if (!pending.empty() && m_deps.joinRoom) {
                m_deps.joinRoom(pending, m_password);
            }
        }
    }
    // A join that does not follow leaves the driver in no room, free to join another.
    if (joinAfter && m_outcome != TrackDownloadOutcome::Installed &&
        m_outcome != TrackDownloadOutcome::InstallFailed) {
        m_deps.session.ClearCurrentRoom();
        m_deps.session.PendingRoomName().clear();
    }
    if (joinAfter) {
        m_view.CloseWindow();
    }
    return true;
}

TrackDownloadOutcome TrackDownload::Fetch(const std::string& url, int mod) {
    // A private folder per download, never a shared fixed file that others could read or swap.
    const PrivateFolder temp(m_deps.tempRoot);
    // The folder's destructor removes the archive on every return below, after extraction has
    // finished.
    if (temp.Path().empty()) {
        m_deps.prompts.MessageBox("Failed to download file");
        return TrackDownloadOutcome::DownloadFailed;
    }
    const fs::path archive = temp.Path() / "track.zip";
    Progress progress(*this);
    const content::DownloadResult result =
        m_deps.downloads.DownloadFile({.url = url,
                                       .destination = archive,
                                       .maxBytes = m_deps.maxArchiveBytes,
                                       .wait = true,
                                       .view = &progress});
    // Tested before the result, so a cancelled transfer is not reported as DownloadFailed, and one
    // that completed despite the cancel is not installed.
    if (m_cancelled) {
        return TrackDownloadOutcome::Cancelled;
    }
    if (!result.Done()) {
        return TrackDownloadOutcome::DownloadFailed;
    }
    // An unset installFolder function is treated like one that finds no folder.
    const auto folder = m_deps.installFolder ? m_deps.installFolder(mod) : std::nullopt;
    if (!folder) {
        return TrackDownloadOutcome::InstallFailed;
    }
    return platform::ExtractZip(archive, *folder).ok ? TrackDownloadOutcome::Installed
                                                     : TrackDownloadOutcome::InstallFailed;
}

void TrackDownload::Cancel() {
    if (!m_deps.prompts.AskYesNo(kAskCancelDownload)) {
        return;
    }
    // Set before the transfer is stopped, so that Fetch already sees the flag when its wait
    // returns. Answering no to the question changes nothing.
    m_cancelled = true;
    if (m_job != 0) {
        m_deps.downloads.CancelDownload(m_job);
    }
    m_deps.session.ClearCurrentRoom();
    m_deps.session.PendingRoomName().clear();
    m_view.CloseWindow();
}

} // namespace qorsa::games
