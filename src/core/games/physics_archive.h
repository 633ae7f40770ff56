#pragma once
// The physics set carried inside the program: a zip archive with one folder per mod,
//   physics/<mod>/root_physics.zip, physics/<mod>/terrain.ini, physics/<mod>/hdv/<name>.hdv
// It is read straight from memory; nothing is unpacked to the program folder.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::games {

// The archive's bytes as built into the program.
std::string_view EmbeddedPhysicsArchive();

struct ZipEntry {
    std::string name; // as stored, "/"-separated
    std::string data;
};

// The file entries of a zip archive held in memory (folders are skipped). nullopt when the
// bytes are not a readable zip or an entry is damaged or larger than `maxEntrySize`.
std::optional<std::vector<ZipEntry>> ReadZip(std::string_view bytes,
                                             std::size_t maxEntrySize = 64u << 20);

class PhysicsArchive {
public:
    // An unreadable archive holds nothing; every lookup then comes back empty.
    explicit PhysicsArchive(std::string_view zipBytes = EmbeddedPhysicsArchive());

    bool Valid() const { return m_valid; }

    // The mod's general physics files (the nested root_physics.zip, read), by file name with
    // any folders of that archive dropped. Empty when the mod has none.
    std::vector<ZipEntry> RootPhysicsFiles(int mod) const;
    std::optional<std::string> Terrain(int mod) const;
    // "<name>.hdv", or "<name>P.hdv" for the professional variant; names match in any case.
    std::optional<std::string> Hdv(int mod, std::string_view hdvName, bool professional) const;

private:
    std::optional<std::string> Find(const std::string& path) const;

    bool m_valid = false;
    // Upper-cased entry name -> bytes.
    std::map<std::string, std::string> m_entries;
};

} // namespace qorsa::games
