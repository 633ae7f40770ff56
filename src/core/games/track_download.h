#pragma once
// Fetches a missing track from the partner site's download area and installs it into the game's
// tracks folder; after a join's download, goes on with the join.
#include "core/content/download_progress_view.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::content {
class Catalogue;
class Downloads;
} // namespace qorsa::content
namespace qorsa::lobby {
class LobbySession;
}
namespace qorsa::platform {
class Prompts;
}

namespace qorsa::games {

class InstallLayout;

inline constexpr const char* kTrackNotFound = "Track ID not Found. Please report to QORSA Admin";
inline constexpr const char* kAskCancelDownload = "Cancel Download ?";
inline constexpr std::string_view kTrackArchivePath = "/dloads/Games/f12002/tracks/";
// No track archive of the games comes near this; a bigger download only fills the disk.
inline constexpr std::uint64_t kMaxTrackArchiveBytes = 256ull << 20;

// The database name in lower case, with "-xrl" for a track of the game named exactly "XRL".
std::string TrackArchiveName(std::string_view databaseName, std::string_view gameName);
// partner + kTrackArchivePath + archive name + ".zip".
std::string TrackArchiveUrl(std::string_view partnerUrl, std::string_view databaseName,
                            std::string_view gameName);
// Where a mod's tracks are installed: the season folder and tracks folder of the driver's game;
// nullopt when the driver has no game folder for the mod.
std::optional<std::filesystem::path> TrackInstallFolder(const InstallLayout& layout, int mod);

// The download panel as the core sees it: progress, status text and its closing.
class TrackDownloadView : public content::DownloadProgressView {
public:
    // Closes the panel; closing a closed panel does nothing.
    virtual void CloseWindow() = 0;
};

enum class TrackDownloadOutcome {
    None,
    // The game or the track is not in the catalogue.
    NotListed,
    // The mod is not one of the game's: nothing was fetched.
    ModNotListed,
    Installed,
    DownloadFailed,
    // Fetched, but the archive could not be installed (or there is no game folder).
    InstallFailed,
    Cancelled,
};

struct TrackDownloadDeps {
    const content::Catalogue& catalogue;
    content::Downloads& downloads;
    platform::Prompts& prompts;
    lobby::LobbySession& session;
    std::string partnerUrl;
    // The install folder of a mod's tracks (see TrackInstallFolder).
    std::function<std::optional<std::filesystem::path>(int mod)> installFolder;
    // The rooms list's join of a room by name with a password.
    std::function<void(const std::string& roomName, const std::string& password)> joinRoom;
    // Where the private download folders are made; the system's temporary folder when empty.
    std::filesystem::path tempRoot;
    std::uint64_t maxArchiveBytes = kMaxTrackArchiveBytes;
};

class TrackDownload {
public:
    TrackDownload(TrackDownloadDeps deps, TrackDownloadView& view);

    // Runs one download and installation, waiting for it while the event loop keeps running.
    // False when the game or the track is not in the catalogue; true otherwise, also when the
    // download failed or was cancelled (LastOutcome tells which).
    bool DownloadTrack(int game, int mod, int track, const std::string& roomPassword,
                       bool joinAfter);
    // The panel's close button: asks, then cancels the download, leaves the room being joined
    // and closes the panel.
    void Cancel();

    bool Running() const { return m_running; }
    TrackDownloadOutcome LastOutcome() const { return m_outcome; }

private:
    // Passes the progress on to the panel and keeps the job's number for a cancel.
    class Progress final : public content::DownloadProgressView {
    public:
        explicit Progress(TrackDownload& owner) : m_owner(owner) {}
        void SetJob(int job) override { m_owner.m_job = job; }
        void SetProgressRange(std::int64_t maximum) override {
            m_owner.m_view.SetProgressRange(maximum);
        }
        void SetProgressPosition(std::int64_t position) override {
            m_owner.m_view.SetProgressPosition(position);
        }
        void SetStatusText(const std::string& text) override { m_owner.m_view.SetStatusText(text); }

    private:
        TrackDownload& m_owner;
    };

    TrackDownloadOutcome Fetch(const std::string& url, int mod);

    TrackDownloadDeps m_deps;
    TrackDownloadView& m_view;
    std::string m_password;
    int m_job = 0;
    bool m_running = false;
    bool m_cancelled = false;
    TrackDownloadOutcome m_outcome = TrackDownloadOutcome::None;
};

} // namespace qorsa::games
