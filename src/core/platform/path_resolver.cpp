/*
 * Maps Windows-style paths to native ones in two stages. The text is first reduced to a list of
 * plain components without touching the disk, then the list is walked down from a root folder,
 * taking the spelling found on disk where the given one is missing. Resolve picks the root from
 * the start of the path, while ResolveUnder and WindowsFolder supply their own. Nothing is
 * created, and a path with missing parts still gives a result.
 */
#include "core/platform/path_resolver.h"

#include <string>
#include <system_error>
#include <vector>

namespace qorsa::platform {
namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Game files carry ASCII names; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Lexical normalisation; see the ".." rule in the header.
std::vector<std::string> NormalisedComponents(std::string_view text) {
    std::vector<std::string> components;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const std::string_view part = text.substr(pos, end - pos);
        if (part == "..") {
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        pos = end + 1;
    }
    return components;
}

// The name that a missing component has on disk in a case-blind match; several candidates
// (possible on a case-sensitive file system) resolve to the smallest name in byte order.
std::string MatchInFolder(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    std::string best;
    // A folder that cannot be read sets `ec` and ends the loop, which callers see as no match.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (EqualsIgnoringCase(name, component) && (best.empty() || name < best)) {
            best = name;
        }
    }
    return best;
}

fs::path Walk(fs::path current, const std::vector<std::string>& components) {
    bool onDisk = true;
    for (const auto& component : components) {
        if (onDisk) {
            std::error_code ec;
            // The exact name wins over other spellings. symlink_status looks at the link itself,
            // so a link whose target is missing still counts as present.
            if (!fs::exists(fs::symlink_status(current / component, ec))) {
                const std::string match = MatchInFolder(current, component);
                if (!match.empty()) {
                    current /= match;
                    continue;
                }
                // Nothing below a missing folder can exist either.
                onDisk = false;
            }
        }
        current /= component;
    }
    return current;
}

} // namespace

PathResolver::PathResolver(fs::path driveC) : m_driveC(std::move(driveC)) {}

fs::path PathResolver::DefaultDriveC() {
    return DefaultDriveC(UserEnvironment::FromProcess());
}

fs::path PathResolver::DefaultDriveC(const UserEnvironment& env) {
    if (!env.winePrefix.empty()) {
        return fs::path(env.winePrefix) / "drive_c";
    }
    if (!env.home.empty()) {
        const fs::path wineDriveC = fs::path(env.home) / ".wine" / "drive_c";
        std::error_code ec;
        // ~/.wine is used only when it exists, whereas WINEPREFIX above is taken unchecked.
        if (fs::is_directory(wineDriveC, ec)) {
            return wineDriveC;
        }
    }
    return env.DataHome() / "qorsa" / "drive_c";
}

fs::path PathResolver::Resolve(std::string_view path) const {
    // The text after the colon is always taken from the drive's root, so "c:x" and "c:\\x" give
    // the same path.
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        const char letter = FoldAscii(path[0]);
        fs::path root = m_driveC;
        if (letter != 'c') {
            // "dosdevices" lies beside drive_c in the prefix, so `m_driveC` must not end in a
            // separator, or parent_path() would return drive_c itself.
            root = m_driveC.parent_path() / "dosdevices" / (std::string(1, letter) + ":");
        }
        return Walk(root, NormalisedComponents(path.substr(2)));
    }
    if (!path.empty() && IsSeparator(path[0])) {
        return Walk("/", NormalisedComponents(path));
    }
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    return Walk(ec ? fs::path(".") : current, NormalisedComponents(path));
}

fs::path PathResolver::ResolveUnder(const fs::path& base, std::string_view relative) const {
    return Walk(base, NormalisedComponents(relative));
}

fs::path PathResolver::WindowsFolder() const {
    // An existing "Windows" or "WINDOWS" is found; with none on disk the lower-case name is
    // returned.
    return Walk(m_driveC, {"windows"});
}

} // namespace qorsa::platform
