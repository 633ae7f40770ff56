#include "core/platform/zip_extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <minizip/unzip.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/path_resolver.h"
#include "core/platform/reversible_moves.h"

namespace qorsa::platform {
namespace fs = std::filesystem;

namespace {

struct CleanName {
    std::string relative; // parts joined with "/", no "." or empty parts
    bool folder = false;
};

// The entry's place below the folder, or nullopt when the name would leave it.
std::optional<CleanName> CleanEntryName(const std::string& raw) {
    std::string name = raw;
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
    if (name.empty() || name.front() == '/' || drive || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    CleanName clean;
    clean.folder = name.back() == '/';
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t end = name.find('/', pos);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(pos, end - pos);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            if (!clean.relative.empty()) {
                clean.relative += '/';
            }
            clean.relative += part;
        }
        pos = end + 1;
    }
    return clean;
}

// The host system in the high byte of "version made by": 3 is Unix, whose mode sits in the upper
// 16 bits of the external attributes.
bool MadeOnUnix(const unz_file_info64& info) {
    return ((info.version >> 8) & 0xFF) == 3;
}

bool IsSymlinkEntry(const unz_file_info64& info) {
    // Unix attributes sit in the upper 16 bits of the external attributes.
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

struct Closer {
    void operator()(void* zip) const { unzClose(zip); }
};

// One entry read whole into the staging folder, waiting to be moved into place.
struct Staged {
    std::string raw; // the name as stored
    std::string relative;
    bool folder = false;
    fs::path staged; // empty for a folder
};

class Extractor {
public:
    Extractor(unzFile zip, fs::path staging, const ZipLimits& limits)
        : m_zip(zip), m_staging(std::move(staging)), m_limits(limits) {}

    // False (with result.error set) when extraction must stop.
    bool Entry(ZipExtractResult& result) {
        if (++m_entries > m_limits.maxEntries) {
            return Fail(result, "the archive holds too many entries");
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return Fail(result, "the archive is damaged");
        }
        std::string raw(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(m_zip, &info, raw.data(), static_cast<uLong>(raw.size()),
                                    nullptr, 0, nullptr, 0) != UNZ_OK) {
            return Fail(result, "the archive is damaged");
        }
        const auto clean = CleanEntryName(raw);
        if (!clean || clean->relative.empty() || IsSymlinkEntry(info)) {
            result.skipped.push_back(raw);
            return true;
        }
        if (clean->folder) {
            m_staged.push_back({raw, clean->relative, true, {}});
            return true;
        }
        // Staged files are numbered: their names in the archive may collide case-insensitively.
        const fs::path staged = m_staging / std::to_string(m_staged.size());
        if (!WriteEntry(staged, info, result)) {
            return false;
        }
        m_staged.push_back({raw, clean->relative, false, staged});
        return true;
    }

    const std::vector<Staged>& StagedEntries() const { return m_staged; }

private:
    bool WriteEntry(const fs::path& target, const unz_file_info64& info, ZipExtractResult& result) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Fail(result, "cannot write " + target.string());
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            close(fd);
            return Fail(result, "the archive is damaged");
        }
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        std::uint64_t entryBytes = 0;
        std::string failure;
        while (failure.empty()) {
            const int got = unzReadCurrentFile(m_zip, buffer.get(), kChunk);
            if (got < 0) {
                failure = "the archive is damaged";
            } else if (got == 0) {
                break;
            } else {
                entryBytes += static_cast<std::uint64_t>(got);
                m_totalBytes += static_cast<std::uint64_t>(got);
                // A header that understates the size is how a bomb slips past a check of headers.
                if (entryBytes > info.uncompressed_size) {
                    failure = "the archive is damaged";
                } else if (m_totalBytes > m_limits.maxTotalBytes) {
                    failure = "the archive unpacks to more than the allowed size";
                } else if (RatioPassed(m_compressedBytes + info.compressed_size)) {
                    failure = "the archive is compressed beyond the allowed ratio";
                } else if (!WriteAll(fd, buffer.get(), static_cast<std::size_t>(got))) {
                    failure = "cannot write " + target.string();
                }
            }
        }
        // A CRC error shows only here.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK && failure.empty()) {
            failure = "the archive is damaged";
        }
        // A program packed on Unix keeps its run bits; nothing else of the stored mode is used.
        const mode_t runBits = MadeOnUnix(info) ? ((info.external_fa >> 16) & 0111) : 0;
        if (failure.empty() && runBits != 0 && fchmod(fd, 0644 | runBits) != 0) {
            failure = "cannot write " + target.string();
        }
        if (close(fd) != 0 && failure.empty()) {
            failure = "cannot write " + target.string();
        }
        m_compressedBytes += info.compressed_size;
        return failure.empty() || Fail(result, failure);
    }

    // Checked while inflating, so a bomb stops after about `ratioFloorBytes`.
    bool RatioPassed(std::uint64_t compressed) const {
        return m_totalBytes > m_limits.ratioFloorBytes &&
               m_totalBytes / std::max<std::uint64_t>(compressed, 1) > m_limits.maxRatio;
    }

    static bool WriteAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    static bool Fail(ZipExtractResult& result, std::string error) {
        result.error = std::move(error);
        return false;
    }

    static constexpr int kChunk = 64 * 1024;
    unzFile m_zip;
    fs::path m_staging;
    const ZipLimits& m_limits;
    std::uint64_t m_entries = 0;
    std::uint64_t m_totalBytes = 0;
    std::uint64_t m_compressedBytes = 0;
    std::vector<Staged> m_staged;
};

// A private folder for the staged entries; inside `folder` so every move is a rename on one disk.
std::optional<fs::path> MakeStaging(const fs::path& folder) {
    std::string pattern = (folder / ".qorsa-unpack-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return fs::path(pattern);
}

// Whether `target` or a folder on the way to it from `folder` is a symbolic link. Such a link may
// point anywhere: the folder's owner or another program put it there, never this archive.
bool ThroughLink(const fs::path& folder, const fs::path& target) {
    fs::path at = folder;
    for (const fs::path& part : target.lexically_relative(folder)) {
        at /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(at, ec))) {
            return true;
        }
    }
    return false;
}

// Moves staged entries into place and remembers every change, so that a failure half way can take
// them all back: folders it created are removed, files it replaced are put back.
class Placement {
public:
    Placement(fs::path folder, fs::path replaced)
        : m_folder(folder), m_moves(std::move(folder), std::move(replaced)) {}

    // Moves every entry, matching existing names case-insensitively; on the first failure takes
    // back what was done and returns false with result.error set.
    bool Place(const std::vector<Staged>& staged, ZipExtractResult& result) {
        const PathResolver resolver({});
        for (const Staged& entry : staged) {
            const fs::path target = resolver.ResolveUnder(m_folder, entry.relative);
            if (ThroughLink(m_folder, target)) {
                result.skipped.push_back(entry.raw);
                continue;
            }
            const fs::path parent = entry.folder ? target : target.parent_path();
            if (!m_moves.MakeFolders(parent)) {
                return Fail(result, "cannot create the folder " + parent.string());
            }
            if (!entry.folder && !PlaceFile(entry.staged, target)) {
                return Fail(result, "cannot write " + target.string());
            }
            if (!entry.folder) {
                result.extracted.push_back(target);
            }
        }
        return true;
    }

private:
    // A file already at `target` is moved aside first, so that it can come back; a folder there
    // stays.
    bool PlaceFile(const fs::path& staged, const fs::path& target) {
        std::error_code ec;
        return !fs::is_directory(fs::symlink_status(target, ec)) && m_moves.Move(staged, target);
    }

    bool Fail(ZipExtractResult& result, std::string error) {
        result.error = std::move(error);
        result.extracted.clear();
        m_moves.TakeBack();
        return false;
    }

    fs::path m_folder;
    ReversibleMoves m_moves;
};

} // namespace

ZipExtractResult ExtractZip(const fs::path& archive, const fs::path& folder,
                            const ZipLimits& limits) {
    ZipExtractResult result;
    std::unique_ptr<void, Closer> zip(unzOpen64(archive.c_str()));
    if (!zip) {
        result.error = "cannot open the archive " + archive.string();
        return result;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto staging = ec ? std::nullopt : MakeStaging(folder);
    if (!staging) {
        result.error = "cannot create the folder " + folder.string();
        return result;
    }
    Extractor extractor(zip.get(), *staging, limits);
    int rc = unzGoToFirstFile(zip.get());
    bool ok = true;
    while (rc == UNZ_OK && (ok = extractor.Entry(result))) {
        rc = unzGoToNextFile(zip.get());
    }
    if (ok && rc != UNZ_END_OF_LIST_OF_FILE) {
        result.error = "the archive is damaged";
        ok = false;
    }
    // Replaced files wait inside the staging folder until every entry is in place.
    const fs::path replaced = *staging / "replaced";
    if (ok && !fs::create_directory(replaced, ec)) {
        result.error = "cannot create the folder " + replaced.string();
        ok = false;
    }
    ok = ok && Placement(folder, replaced).Place(extractor.StagedEntries(), result);
    fs::remove_all(*staging, ec);
    result.ok = ok;
    return result;
}

} // namespace qorsa::platform
