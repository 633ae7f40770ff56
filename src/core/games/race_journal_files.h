#pragma once
// Durable file operations for the race writers. A game file is only ever replaced by a complete
// new version: the bytes go to a file beside it, are flushed to disk, and the new file is renamed
// over the old one, so a crash leaves either the old or the new file, never a part of one.
#include <cstdint>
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

// The file that a write to `file` changes: `file` itself, or the file a symbolic link points to
// (a chain of links followed, a relative one from its link's folder), so that a game file that is
// a link stays one.
std::filesystem::path WriteTarget(const std::filesystem::path& file);

// Writes `bytes` to a file beside the write target of `file` (named after it with ".qorsa-new"),
// flushes it, renames it over the target and flushes the folder. The new file keeps the
// permission bits of the one it replaces, or takes `mode` when given. False, with `file`
// untouched and errno telling why, on any failure.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes,
                     FolderSync sync = FolderSync::Now,
                     std::optional<std::uint32_t> mode = std::nullopt);

// Copies `from` over `to` the same way; false when `from` cannot be read or `to` not written.
bool CopyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to,
                    FolderSync sync = FolderSync::Now,
                    std::optional<std::uint32_t> mode = std::nullopt);

// Makes `to` a second name of the file `from` names (of the file a link points to), replacing
// what `to` was, without copying a byte. False when the file system cannot (another file system,
// no hard links), with `to` as it was.
bool LinkFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to);
// Both name the same file (one has not been replaced since they were linked).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The permission bits of a file (of the file a link points to); nullopt when it does not exist.
std::optional<std::uint32_t> FileMode(const std::filesystem::path& file);
// What a symbolic link says; empty when `file` is not a link.
std::string LinkText(const std::filesystem::path& file);
// Makes `file` the symbolic link `text` again when something else stands there now. False when
// that fails.
bool RestoreLink(const std::filesystem::path& file, const std::string& text);
// A file whose write bits are all clear (the read-only attribute under Wine), or that this
// process may not write.
bool IsReadOnly(const std::filesystem::path& file);
// Renames `from` over the write target of `to`, giving it `mode` first when given. Needs no free
// space, unlike a copy. When both already name the same file, `from` is removed. False, with
// errno telling why, when it fails.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::optional<std::uint32_t> mode);
// True for the errors of a full disk or an exhausted quota.
bool IsDiskFull(int error);

// A file's identity and last change, to notice that another writer replaced it.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& file);

// `file` with `suffix` appended to its name ("Bob.PLR" + ".QORSA_BAK").
std::filesystem::path Beside(const std::filesystem::path& file, std::string_view suffix);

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
