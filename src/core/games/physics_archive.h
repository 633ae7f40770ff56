#pragma once
// The physics set carried inside the program: a zip archive with one folder per mod,
//   physics/<mod>/root_physics.zip, physics/<mod>/terrain.ini, physics/<mod>/hdv/<name>.hdv
// It is unpacked for one launch into a scratch folder and deleted again afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::games {

// The archive's bytes as built into the program.
std::string_view EmbeddedPhysicsArchive();

struct PhysicsFile {
    std::string name; // the file's name, without folders
    std::string data;
};

class PhysicsArchive {
public:
    // Writes the archive to `scratch`/"physics.zip" and unpacks it into `scratch`/"physics".
    // The scratch folder is the user's own (the program's folder may not be writable); what this
    // object puts there is deleted when it ends. An archive that cannot be written or unpacked
    // holds nothing: every lookup then comes back empty.
    explicit PhysicsArchive(std::filesystem::path scratch,
                            std::string_view zipBytes = EmbeddedPhysicsArchive());
    ~PhysicsArchive();
    PhysicsArchive(const PhysicsArchive&) = delete;
    PhysicsArchive& operator=(const PhysicsArchive&) = delete;

    bool Valid() const { return m_valid; }

    // The mod's general physics files (its root_physics.zip, unpacked), by file name with the
    // folders of that archive dropped. Empty when the mod has none.
    std::vector<PhysicsFile> RootPhysicsFiles(int mod) const;
    std::optional<std::string> Terrain(int mod) const;
    // "<name>.hdv", or "<name>P.hdv" for the professional variant; names match in any case.
    std::optional<std::string> Hdv(int mod, std::string_view hdvName, bool professional) const;

private:
    std::filesystem::path ModFolder(int mod) const;

    std::filesystem::path m_scratch;
    bool m_valid = false;
};

} // namespace qorsa::games
