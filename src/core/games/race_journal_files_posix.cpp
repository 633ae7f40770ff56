// POSIX implementation of the durable file operations (fsync and rename).
#include "core/games/race_journal_files.h"

#include "core/platform/path_resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

// Returns true only when write() has taken every byte. One call may take fewer than asked: of 100
// bytes it may accept 60, and the next pass offers the remaining 40. A call interrupted by a
// signal is repeated, and empty input succeeds without a call.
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

// A bare name such as "Bob.PLR" has an empty parent, which open() would reject, so it maps to the
// current folder.
fs::path FolderOf(const fs::path& file) {
    const auto parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

std::optional<std::string> ReadFileBytes(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    // A folder can be opened for reading too, so the type is checked, and on the open descriptor:
    // the file checked is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Sized from the file, read to its end even if it grew meanwhile.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    // The buffer is one byte longer than the file was, so an unchanged file ends without growing
    // it: 10 bytes get a buffer of 11, the first read brings 10 and the second returns 0. The
    // extra byte also keeps an empty file's buffer from having size 0, which doubling could not
    // enlarge.
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            if (n < 0) {
                return std::nullopt;
            }
            bytes.resize(used);
            return bytes;
        }
        used += static_cast<std::size_t>(n);
    }
}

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
        // A second folder on a device already handled is skipped, even when that device's flush
        // failed; `ok` remembers the failure.
        if (!done.insert(st.st_dev).second) {
            continue;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The old `ok` stands last so that an earlier failure does not short-circuit the flush of
        // this file system.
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

fs::path WriteTarget(const fs::path& file) {
    fs::path target = file;
    std::error_code ec;
    // A bounded walk: a loop of links ends at its last name, whose write then fails.
    for (int hop = 0; hop < 16 && fs::is_symlink(target, ec); ++hop) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            break;
        }
        // A link /g/a.gdb that says "data/a.gdb" leads to /g/data/a.gdb. When that file does not
        // exist the walk still ends on its name, so a write creates it there and the link stays.
        target = next.is_absolute() ? next : FolderOf(target) / next;
    }
    return target.lexically_normal();
}

bool WriteFileAtomic(const fs::path& file, std::string_view bytes, FolderSync sync,
                     std::optional<std::uint32_t> mode) {
    const fs::path target = WriteTarget(file);
    const fs::path temp = Beside(target, ".qorsa-new");
    // Keep the permissions of the file being replaced, as an in-place rewrite would; a file
    // without write permission is still replaced, as the game files' read-only attribute is
    // cleared for a race, and it keeps its mode.
    mode_t bits = 0644;
    struct stat st {};
    // The mask drops the file type that st_mode also carries: 0100644 becomes 0644.
    if (mode) {
        bits = static_cast<mode_t>(*mode & 07777);
    } else if (::stat(target.c_str(), &st) == 0) {
        bits = st.st_mode & 07777;
    }
    // The file stays private to the owner until its content is complete. The final bits come from
    // fchmod, which the umask does not reduce and which also corrects the mode of a leftover file
    // that O_TRUNC reused.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The flush has to precede the rename; otherwise a crash could leave the final name on a file
    // whose bytes never reached the disk.
    bool ok = WriteAll(fd, bytes) && (sync == FolderSync::Deferred || ::fsync(fd) == 0);
    ok = ok && ::fchmod(fd, bits) == 0;
    // Kept now because close() and unlink() may overwrite errno before the caller sees it.
    int error = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The new file is already in place here, so the outcome of the folder flush does not change
    // the result.
    if (sync == FolderSync::Now) {
        SyncFolder(FolderOf(target));
    }
    return true;
}

// The whole file passes through memory. Without `mode` the copy takes the permissions of the file
// it replaces, or 0644 when there is none, not those of `from`. An unreadable `from` returns
// before anything is written.
bool CopyFileAtomic(const fs::path& from, const fs::path& to, FolderSync sync,
                    std::optional<std::uint32_t> mode) {
    const auto bytes = ReadFileBytes(from);
    return bytes && WriteFileAtomic(to, *bytes, sync, mode);
}

bool LinkFileAtomic(const fs::path& from, const fs::path& to) {
    // On Linux link() would give the second name to a symbolic link itself, so the chain is
    // followed first. `to` is not followed: a link standing there is itself replaced.
    const fs::path source = WriteTarget(from);
    if (::link(source.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    // An older file of that name is replaced in one step.
    const fs::path temp = Beside(to, ".qorsa-new");
    ::unlink(temp.c_str());
    // link() refuses a name that exists, which is why the temporary name was cleared first; `to`
    // is not touched until the rename.
    if (::link(source.c_str(), temp.c_str()) != 0) {
        return false;
    }
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// An inode number is unique only within its device, so both are compared. The `exists` checks
// matter because two missing files have equal, all-zero stamps.
bool SameFile(const fs::path& a, const fs::path& b) {
    const FileStamp sa = StampOf(a);
    const FileStamp sb = StampOf(b);
    return sa.exists && sb.exists && sa.device == sb.device && sa.inode == sb.inode;
}

std::optional<std::uint32_t> FileMode(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(st.st_mode & 07777);
}

std::string LinkText(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(file, ec)) {
        return {};
    }
    return fs::read_symlink(file, ec).string();
}

// Compares what the link says, not where it leads, so a link to a missing file counts as intact.
// An empty `text` matches any name that is not a link, and nothing is changed then.
bool RestoreLink(const fs::path& file, const std::string& text) {
    if (LinkText(file) == text) {
        return true;
    }
    // Whatever replaced the link (a game that saved a private copy) gives way to it again; the
    // link is made beside and renamed, so the name is never missing.
    const fs::path temp = Beside(file, ".qorsa-new");
    ::unlink(temp.c_str());
    return ::symlink(text.c_str(), temp.c_str()) == 0 && ::rename(temp.c_str(), file.c_str()) == 0;
}

bool IsReadOnly(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return false;
    }
    // The two tests cover different cases: root passes access() on a 0444 file, which the bits
    // reveal, while a 0644 file of another user has a write bit but fails access().
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(file.c_str(), W_OK) != 0;
}

bool RenameOver(const fs::path& from, const fs::path& to, std::optional<std::uint32_t> mode) {
    // The mode is set before the rename so that the file never stands under its final name with
    // the old bits. If the rename then fails, `from` keeps the new mode.
    if (mode && ::chmod(from.c_str(), static_cast<mode_t>(*mode & 07777)) != 0) {
        return false;
    }
    const fs::path target = WriteTarget(to);
    // Two names of one file: rename does nothing then, and the spare name goes.
    if (SameFile(from, target)) {
        return ::unlink(from.c_str()) == 0;
    }
    return ::rename(from.c_str(), target.c_str()) == 0;
}

bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// Follows links, so the stamp describes the file behind one. The time is that of the last content
// change in nanoseconds: 2 s and 5 ns give 2000000005. A file that cannot be examined gets the
// default stamp, so two such stamps compare equal.
FileStamp StampOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return {};
    }
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Appends to the name itself, where /= would add a path component. The result lies in the same
// folder, which lets the callers rename it over the original.
fs::path Beside(const fs::path& file, std::string_view suffix) {
    fs::path out = file;
    out += std::string(suffix);
    return out;
}

// Adds only the owner's write bit and keeps the others: 0444 becomes 0644. Folders are left alone.
void ClearReadOnly(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR);
    }
}

void ClearReadOnlyInFolder(const fs::path& folder) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends.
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
    // A link keeps pointing at the file it names, which gets the download.
    const fs::path file = WriteTarget(target);
    const fs::path part = Beside(file, ".qorsa-part");
    std::error_code ec;
    // A part file left by an earlier attempt must go first, or the existence check below could
    // accept it as this download's result.
    fs::remove(part, ec);
    bool ok = download(servicePath, part) && FileExists(part) && SyncFile(part);
    ok = ok && ::rename(part.c_str(), file.c_str()) == 0;
    if (!ok) {
        fs::remove(part, ec);
        return false;
    }
    SyncFolder(FolderOf(file));
    return true;
}

ResolveUnder ResolveWith(const platform::PathResolver& paths) {
    return [&paths](const fs::path& base, std::string_view relative) {
        return paths.ResolveUnder(base, relative);
    };
}

// Splits at both separators and appends piece by piece: "Data\\Tracks\\Monza" adds three
// components. Empty pieces are dropped, so a leading separator cannot make the path absolute and
// discard `base`. An empty `relative` returns `base`.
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
        // After the last piece this is size + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

} // namespace qorsa::games
