// POSIX implementation of the durable file operations (fsync and rename).
#include "core/games/race_journal_files.h"

#include "core/platform/path_resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

// write may take fewer bytes than asked, so the loop advances data by n and lowers left until
// nothing remains: 10 bytes taken as 6 and then 4 need two rounds. A call interrupted by a signal
// is repeated with the same range. An empty view returns true without a write; on false, part of
// the bytes may already be in the file.
bool WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// A bare name such as "race.ini" has an empty parent, and opening an empty path fails, so
// SyncFolder is given "." instead.
fs::path FolderOf(const fs::path& file) {
    const auto parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

std::optional<std::string> ReadFileBytes(const fs::path& file) {
    std::error_code ec;
    // On Linux an ifstream can open a folder, so the type is checked first. An empty file passes
    // and gives an empty string, which callers can tell apart from nullopt.
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// A rename changes the folder's entries, not the file, so the folder itself has to be flushed for
// the new name to last through a power loss.
bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool SyncFileSystems(const std::set<fs::path>& folders) {
    std::set<dev_t> done;
    bool ok = true;
    for (const auto& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            ok = false;
            continue;
        }
        // One syncfs covers a whole file system, so three folders on two devices make two calls.
        // The device is recorded before the open, so a failure is not retried through another
        // folder on it.
        if (!done.insert(st.st_dev).second) {
            continue;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // ok stands last so that the sync still runs after an earlier failure, while that failure
        // stays in the result.
        ok = fd >= 0 && ::syncfs(fd) == 0 && ok;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return ok;
}

bool SyncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The bytes go to a sibling file that is then renamed over the target, so a reader finds either
// the old content or the new, not a mixture. With Deferred neither the file nor its folder is
// flushed here, and lasting through a power loss depends on a later sync by the caller.
bool WriteFileAtomic(const fs::path& file, std::string_view bytes, FolderSync sync) {
    fs::path temp = file;
    temp += ".qorsa-new";
    // Keep the permissions of the file being replaced, as an in-place rewrite would.
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    // O_TRUNC empties a temp file left by an interrupted run. The umask can strip bits from mode
    // at creation; the fchmodat below sets them again.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    // Flushing before the rename keeps the target's name from pointing at content that has not
    // reached the disk.
    bool ok = WriteAll(fd, bytes) && (sync == FolderSync::Deferred || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        // A file without write permission is still replaced: that is what clearing the
        // read-only attribute does on the games' home system.
        ::fchmodat(AT_FDCWD, temp.c_str(), mode | S_IWUSR, 0);
        ok = ::rename(temp.c_str(), file.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (sync == FolderSync::Now) {
        SyncFolder(FolderOf(file));
    }
    return true;
}

bool CopyFileAtomic(const fs::path& from, const fs::path& to, FolderSync sync) {
    // The source is read whole before the target is touched, so a missing source returns false and
    // leaves the target as it was. Permissions come from the old target or the default, not from
    // the source.
    const auto bytes = ReadFileBytes(from);
    return bytes && WriteFileAtomic(to, *bytes, sync);
}

void ClearReadOnly(const fs::path& file) {
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    }
}

void ClearReadOnlyInFolder(const fs::path& folder) {
    std::error_code ec;
    // A folder that cannot be opened sets ec and ends the loop at once. Subfolders are not
    // entered, and ClearReadOnly passes over them because they are not regular files.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ClearReadOnly(it->path());
    }
}

bool FileExists(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

bool DownloadAtomic(const DownloadFile& download, const std::string& servicePath,
                    const fs::path& target) {
    if (!download) {
        return false;
    }
    fs::path part = target;
    part += ".qorsa-part";
    std::error_code ec;
    // A part file left by an earlier run must go first, or the FileExists check below could take
    // it for the result of this download.
    fs::remove(part, ec);
    bool ok = download(servicePath, part) && FileExists(part);
    if (ok) {
        const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ok = ok && ::rename(part.c_str(), target.c_str()) == 0;
    if (!ok) {
        fs::remove(part, ec);
        return false;
    }
    SyncFolder(FolderOf(target));
    return true;
}

ResolveUnder ResolveWith(const platform::PathResolver& paths) {
    // The function keeps a reference to paths, so the resolver must outlive every copy of it.
    return [&paths](const fs::path& base, std::string_view relative) {
        return paths.ResolveUnder(base, relative);
    };
}

fs::path JoinWindowsPath(const fs::path& base, std::string_view relative) {
    fs::path out = base;
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const auto part = relative.substr(start, end - start);
        // "." and ".." never lead out of the base: names come from downloaded tables.
        if (!part.empty() && part != "." && part != "..") {
            out /= fs::path(std::string(part));
        }
        start = end + 1;
    }
    return out;
}

} // namespace qorsa::games
