#pragma once
// Turns the Windows-style paths of the games' world ("c:\\QORSA2\\x", "GameData\\Tracks")
// into native paths, finding each component case-insensitively as Wine does.
#include <filesystem>
#include <string_view>

namespace qorsa::platform {

class PathResolver {
public:
    explicit PathResolver(std::filesystem::path driveC);

    // Drive C: $WINEPREFIX/drive_c, else ~/.wine/drive_c when it exists, else a per-user folder.
    static std::filesystem::path DefaultDriveC();

    // An absolute path: "c:\\..." (any letter case) maps below drive C; a native absolute path
    // stays as it is. Backslashes become separators. Each component that does not exist under its
    // exact name is matched case-insensitively; components that match nothing are kept as given.
    std::filesystem::path Resolve(std::string_view path) const;
    // A relative Windows-style path below a native folder, resolved the same way.
    std::filesystem::path ResolveUnder(const std::filesystem::path& base, std::string_view relative) const;

    const std::filesystem::path& DriveC() const { return m_driveC; }
    // The Windows folder: drive C's windows/ subfolder.
    std::filesystem::path WindowsFolder() const;

private:
    std::filesystem::path m_driveC;
};

} // namespace qorsa::platform
