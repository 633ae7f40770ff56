/*
 * Unpacks a zip held in memory into a scratch folder and hands out single physics files from it as
 * byte strings. The constructor does the unpacking and records whether it worked; the readers give
 * empty results when it did not. The destructor removes the unpacked files, but results already
 * returned are copies in memory and stay usable.
 */
#include "core/games/physics_archive.h"

#include "core/games/race_journal_files.h"
#include "core/platform/zip_extract.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace qorsa::games {

extern const unsigned char kPhysicsArchiveBytes[];
// The array is declared without a bound, so sizeof cannot give its length, and zip data may
// contain zero bytes; the size therefore has to come separately.
extern const std::size_t kPhysicsArchiveSize;

std::string_view EmbeddedPhysicsArchive() {
    return {reinterpret_cast<const char*>(kPhysicsArchiveBytes), kPhysicsArchiveSize};
}

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// The file directly in `folder` whose name matches `name` in any letter case.
std::optional<fs::path> FindFile(const fs::path& folder, std::string_view name) {
    const auto wanted = Upper(name);
    std::error_code ec;
    // With the error code, a folder that is missing gives an end iterator instead of an exception,
    // so the result is simply nullopt.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && Upper(it->path().filename().string()) == wanted) {
            return it->path();
        }
    }
    return std::nullopt;
}

} // namespace

PhysicsArchive::PhysicsArchive(fs::path scratch, std::string_view zipBytes)
    : m_scratch(std::move(scratch)) {
    std::error_code ec;
    fs::create_directories(m_scratch, ec);
    // Files left from an earlier run would otherwise mix with the new ones.
    fs::remove_all(m_scratch / "physics", ec);
    const auto zip = m_scratch / "physics.zip";
    // A scratch copy for this launch: nothing needs it after a crash, so it is not flushed.
    if (!WriteFileAtomic(zip, zipBytes, FolderSync::Deferred)) {
        return;
    }
    // The zip is unpacked into the scratch folder itself, so its entries must start with
    // "physics/" for ModFolder to find them.
    m_valid = platform::ExtractZip(zip, m_scratch).ok;
}

PhysicsArchive::~PhysicsArchive() {
    std::error_code ec;
    fs::remove_all(m_scratch / "physics", ec);
    fs::remove_all(m_scratch / "root_physics", ec);
    fs::remove(m_scratch / "physics.zip", ec);
}

fs::path PhysicsArchive::ModFolder(int mod) const {
    return m_scratch / "physics" / std::to_string(mod);
}

std::vector<PhysicsFile> PhysicsArchive::RootPhysicsFiles(int mod) const {
    std::vector<PhysicsFile> files;
    const auto nested = FindFile(ModFolder(mod), "root_physics.zip");
    if (!m_valid || !nested) {
        return files;
    }
    const auto folder = m_scratch / "root_physics" / std::to_string(mod);
    std::error_code ec;
    // The folder is emptied on each call, since the nested zip is unpacked again every time.
    fs::remove_all(folder, ec);
    const auto result = platform::ExtractZip(*nested, folder);
    // Folders inside the archive are ignored: every file lands in the vehicles folder.
    for (const auto& path : result.extracted) {
        if (auto data = ReadFileBytes(path)) {
            files.push_back({path.filename().string(), std::move(*data)});
        }
    }
    // Sorting by name makes the order independent of the order inside the archive.
    std::sort(files.begin(), files.end(),
              [](const PhysicsFile& a, const PhysicsFile& b) { return a.name < b.name; });
    return files;
}

std::optional<std::string> PhysicsArchive::Terrain(int mod) const {
    const auto file = FindFile(ModFolder(mod), "terrain.ini");
    return m_valid && file ? ReadFileBytes(*file) : std::nullopt;
}

std::optional<std::string> PhysicsArchive::Hdv(int mod, std::string_view hdvName,
                                               bool professional) const {
    // An empty name would otherwise search for "P.hdv" or ".hdv", and the name has to be a plain
    // file name without separators.
    if (!m_valid || hdvName.empty() || hdvName.find_first_of("/\\") != std::string_view::npos) {
        return std::nullopt;
    }
    // For "car" this looks for "carP.hdv" when professional and "car.hdv" otherwise, in any letter
    // case.
    const auto file =
        FindFile(ModFolder(mod) / "hdv", std::string(hdvName) + (professional ? "P.hdv" : ".hdv"));
    return file ? ReadFileBytes(*file) : std::nullopt;
}

} // namespace qorsa::games
