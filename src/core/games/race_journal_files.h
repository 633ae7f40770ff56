#pragma once
// Durable file operations for the race writers. A game file is only ever replaced by a complete
// new version: the bytes go to a file beside it, are flushed to disk, and the new file is renamed
// over the old one, so a crash leaves either the old or the new file, never a part of one.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qorsa::platform {
class PathResolver;
}

namespace qorsa::games {

// The whole file as bytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file);

// How much of a replacement is flushed at once. Later: the file's bytes, not the rename; a caller
// that renames many files in a few folders flushes each folder once afterwards (SyncFolder).
// Deferred: nothing; the caller either flushes the whole file system once (SyncFileSystem) before
// it relies on the files, or does not need them to survive a crash (an edit of a file whose
// original the race journal holds).
enum class FolderSync { Now, Later, Deferred };

// Writes `bytes` to a file beside `file` (named after it with ".qorsa-new"), flushes it, renames
// it over `file` and flushes the folder. False, with `file` untouched, on any failure.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes,
                     FolderSync sync = FolderSync::Now);

// Copies `from` over `to` the same way; false when `from` cannot be read or `to` not written.
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to,
                    FolderSync sync = FolderSync::Now);

// Flushes a folder's entries (a rename or delete inside it) to disk. False on failure.
bool SyncFolder(const std::filesystem::path& folder);

// Flushes every file and folder of the file systems that hold `folders`, each file system once:
// one flush for many files written with FolderSync::Deferred. False when one cannot be flushed.
bool SyncFileSystems(const std::set<std::filesystem::path>& folders);
// Flushes one file's bytes. False on failure.
bool SyncFile(const std::filesystem::path& file);

// Gives the owner write permission on one file, the counterpart of clearing the read-only
// attribute that the games' installers set. Missing files are ignored.
void ClearReadOnly(const std::filesystem::path& file);
// The same for every file (not folder) directly inside `folder`.
void ClearReadOnlyInFolder(const std::filesystem::path& folder);

bool FileExists(const std::filesystem::path& file);

// Resolves a Windows-style relative path ("Data\\Tracks\\Monza") below a native folder. The
// application passes the platform's case-blind resolver; the default joins the components as
// they are.
using ResolveUnder =
    std::function<std::filesystem::path(const std::filesystem::path& base, std::string_view)>;
std::filesystem::path JoinWindowsPath(const std::filesystem::path& base, std::string_view relative);
// The platform's resolver as a ResolveUnder; it must outlive the function.
ResolveUnder ResolveWith(const platform::PathResolver& paths);

// The service's file downloader: fetches `servicePath` ("/game.gdb", "/games/1/hdv/X.hdv") from
// the service's web server into `target`, waiting for the end. True on success.
using DownloadFile =
    std::function<bool(const std::string& servicePath, const std::filesystem::path& target)>;

// Downloads into a file beside `target` and renames it into place only when the download
// succeeded, so a failed or cut download leaves `target` as it was.
bool DownloadAtomic(const DownloadFile& download, const std::string& servicePath,
                    const std::filesystem::path& target);

} // namespace qorsa::games
