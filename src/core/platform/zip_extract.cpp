#include "core/platform/zip_extract.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <minizip/unzip.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/platform/path_resolver.h"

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

bool IsSymlinkEntry(const unz_file_info64& info) {
    // Unix attributes sit in the upper 16 bits of the external attributes.
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

struct Closer {
    void operator()(void* zip) const { unzClose(zip); }
};

class Extractor {
public:
    Extractor(unzFile zip, const fs::path& folder) : m_zip(zip), m_folder(folder), m_resolver({}) {}

    // False (with result.error set) when extraction must stop.
    bool Entry(ZipExtractResult& result) {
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
        const fs::path target = m_resolver.ResolveUnder(m_folder, clean->relative);
        std::error_code ec;
        if (clean->folder) {
            fs::create_directories(target, ec);
            return !ec || Fail(result, "cannot create the folder " + target.string());
        }
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            return Fail(result, "cannot create the folder " + target.parent_path().string());
        }
        if (!WriteEntry(target, result)) {
            return false;
        }
        result.extracted.push_back(target);
        return true;
    }

private:
    bool WriteEntry(const fs::path& target, ZipExtractResult& result) {
        std::string temp =
            (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        const int fd = mkstemp(temp.data());
        if (fd < 0) {
            return Fail(result, "cannot write " + target.string());
        }
        bool ok = unzOpenCurrentFile(m_zip) == UNZ_OK;
        bool damaged = !ok;
        bool opened = ok;
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        while (ok) {
            const int got = unzReadCurrentFile(m_zip, buffer.get(), kChunk);
            if (got < 0) {
                ok = false;
                damaged = true;
            } else if (got == 0) {
                break;
            } else {
                ok = WriteAll(fd, buffer.get(), static_cast<std::size_t>(got));
            }
        }
        if (opened && unzCloseCurrentFile(m_zip) != UNZ_OK && ok) {
            ok = false; // a CRC error shows only here
            damaged = true;
        }
        ok = fchmod(fd, 0644) == 0 && ok;
        ok = close(fd) == 0 && ok;
        if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
            ok = false;
        }
        if (!ok) {
            unlink(temp.c_str());
            return Fail(result,
                        damaged ? "the archive is damaged" : "cannot write " + target.string());
        }
        return true;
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
    fs::path m_folder;
    PathResolver m_resolver;
};

} // namespace

ZipExtractResult ExtractZip(const fs::path& archive, const fs::path& folder) {
    ZipExtractResult result;
    std::unique_ptr<void, Closer> zip(unzOpen64(archive.c_str()));
    if (!zip) {
        result.error = "cannot open the archive " + archive.string();
        return result;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        result.error = "cannot create the folder " + folder.string();
        return result;
    }
    Extractor extractor(zip.get(), folder);
    int rc = unzGoToFirstFile(zip.get());
    while (rc == UNZ_OK) {
        if (!extractor.Entry(result)) {
            return result;
        }
        rc = unzGoToNextFile(zip.get());
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        result.error = "the archive is damaged";
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace qorsa::platform
