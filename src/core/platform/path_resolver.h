#pragma once
// Turns the Windows-style paths of the games' world ("c:\\QORSA2\\x", "GameData\\Tracks")
// into native paths, finding each component case-insensitively as Wine does.
//
// ".." rule: paths are normalised lexically before anything is looked up on disk. "." and empty
// components are dropped, ".." removes the component before it, and a ".." with nothing left
// before it is dropped. So a path can never climb above its root: drive C (or the drive's folder)
// for "c:\\...", "/" for a native absolute path, `base` for ResolveUnder and the current folder
// for other relative paths. Symbolic links already on disk are followed as they are.
#include <filesystem>
#include <string_view>

#include "core/platform/user_folders.h"

namespace qorsa::platform {

class PathResolver {
public:
    explicit PathResolver(std::filesystem::path driveC);

    // Drive C: $WINEPREFIX/drive_c, else ~/.wine/drive_c when it exists, else a per-user folder.
    static std::filesystem::path DefaultDriveC();
    // The same choice for a given environment; the per-user folder is
    // $XDG_DATA_HOME/qorsa/drive_c (else ~/.local/share/qorsa/drive_c). Nothing is created.
    static std::filesystem::path DefaultDriveC(const UserEnvironment& env);

    // An absolute path: "c:\\..." (any letter case) maps below drive C; a native absolute path
    // stays as it is. Backslashes become separators. Each component that does not exist under its
    // exact name is matched case-insensitively; components that match nothing are kept as given.
    // Other drive letters map to the Wine prefix's "dosdevices/<letter>:" beside drive C.
    // A relative path is taken below the current folder.
    std::filesystem::path Resolve(std::string_view path) const;
    // A relative Windows-style path below a native folder, resolved the same way. The result is
    // always below `base`: leading separators are ignored and ".." cannot climb above it.
    std::filesystem::path ResolveUnder(const std::filesystem::path& base,
                                       std::string_view relative) const;

    const std::filesystem::path& DriveC() const { return m_driveC; }
    // The Windows folder: drive C's windows/ subfolder.
    std::filesystem::path WindowsFolder() const;

private:
    std::filesystem::path m_driveC;
};

} // namespace qorsa::platform
