#include "core/games/physics_archive.h"

#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qorsa::games {

extern const unsigned char kPhysicsArchiveBytes[];
extern const std::size_t kPhysicsArchiveSize;

std::string_view EmbeddedPhysicsArchive() {
    return {reinterpret_cast<const char*>(kPhysicsArchiveBytes), kPhysicsArchiveSize};
}

namespace {

// minizip reads through these callbacks from a buffer instead of a file.
struct MemoryStream {
    std::string_view bytes;
    ZPOS64_T position = 0;
};

voidpf OpenMemory(voidpf opaque, const void* /*filename*/, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    return new MemoryStream{*static_cast<const std::string_view*>(opaque), 0};
}

uLong ReadMemory(voidpf, voidpf stream, void* buf, uLong size) {
    auto* s = static_cast<MemoryStream*>(stream);
    const auto left = s->bytes.size() - std::min<ZPOS64_T>(s->position, s->bytes.size());
    const auto n = static_cast<uLong>(std::min<ZPOS64_T>(size, left));
    std::memcpy(buf, s->bytes.data() + s->position, n);
    s->position += n;
    return n;
}

uLong WriteMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T TellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->position;
}

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<MemoryStream*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = s->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = s->bytes.size();
        break;
    default:
        return -1;
    }
    if (base + offset > s->bytes.size()) {
        return -1;
    }
    s->position = base + offset;
    return 0;
}

int CloseMemory(voidpf, voidpf stream) {
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

int ErrorMemory(voidpf, voidpf) {
    return 0;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

std::optional<std::vector<ZipEntry>> ReadZip(std::string_view bytes, std::size_t maxEntrySize) {
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = OpenMemory;
    funcs.zread_file = ReadMemory;
    funcs.zwrite_file = WriteMemory;
    funcs.ztell64_file = TellMemory;
    funcs.zseek64_file = SeekMemory;
    funcs.zclose_file = CloseMemory;
    funcs.zerror_file = ErrorMemory;
    funcs.opaque = &bytes;

    unzFile zip = unzOpen2_64("memory", &funcs);
    if (zip == nullptr) {
        return std::nullopt;
    }
    std::vector<ZipEntry> entries;
    bool ok = true;
    for (int rc = unzGoToFirstFile(zip); ok && rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            ok = false;
            break;
        }
        std::string entryName(name);
        if (entryName.empty() || entryName.back() == '/') {
            continue;
        }
        if (info.uncompressed_size > maxEntrySize || unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        std::string data(static_cast<std::size_t>(info.uncompressed_size), '\0');
        std::size_t got = 0;
        while (got < data.size()) {
            const int n = unzReadCurrentFile(zip, data.data() + got,
                                             static_cast<unsigned>(data.size() - got));
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        // Reading to the end checks the CRC; a short or damaged entry fails the archive.
        char extra;
        const bool complete = got == data.size() && unzReadCurrentFile(zip, &extra, 1) == 0;
        if (unzCloseCurrentFile(zip) != UNZ_OK || !complete) {
            ok = false;
            break;
        }
        entries.push_back({std::move(entryName), std::move(data)});
    }
    unzClose(zip);
    if (!ok) {
        return std::nullopt;
    }
    return entries;
}

PhysicsArchive::PhysicsArchive(std::string_view zipBytes) {
    auto entries = ReadZip(zipBytes);
    if (!entries) {
        return;
    }
    m_valid = true;
    for (auto& entry : *entries) {
        m_entries[Upper(entry.name)] = std::move(entry.data);
    }
}

std::optional<std::string> PhysicsArchive::Find(const std::string& path) const {
    const auto it = m_entries.find(Upper(path));
    if (it == m_entries.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<ZipEntry> PhysicsArchive::RootPhysicsFiles(int mod) const {
    std::vector<ZipEntry> files;
    const auto nested = Find("physics/" + std::to_string(mod) + "/root_physics.zip");
    if (!nested) {
        return files;
    }
    auto entries = ReadZip(*nested);
    if (!entries) {
        return files;
    }
    for (auto& entry : *entries) {
        // Folders inside the archive are ignored: every file lands in the vehicles folder.
        const auto slash = entry.name.find_last_of("/\\");
        std::string base = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
        if (base.empty() || base == "." || base == "..") {
            continue;
        }
        files.push_back({std::move(base), std::move(entry.data)});
    }
    return files;
}

std::optional<std::string> PhysicsArchive::Terrain(int mod) const {
    return Find("physics/" + std::to_string(mod) + "/terrain.ini");
}

std::optional<std::string> PhysicsArchive::Hdv(int mod, std::string_view hdvName,
                                               bool professional) const {
    if (hdvName.empty() || hdvName.find_first_of("/\\") != std::string_view::npos) {
        return std::nullopt;
    }
    return Find("physics/" + std::to_string(mod) + "/hdv/" + std::string(hdvName) +
                (professional ? "P.hdv" : ".hdv"));
}

} // namespace qorsa::games
