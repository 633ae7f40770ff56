/*
 * Turns a mod number into Windows-style path texts by joining the driver's game folder with
 * directory values read from the game's configuration file. ReadConfig fetches the file's text,
 * DirectoryText cuts one value out of it, and the folder methods prepend the game folder. Nothing
 * is cached, and native paths are made only at the moment a file is touched.
 */
#include "core/games/install_layout.h"

#include "core/games/mod_table.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace qorsa::games {
namespace {

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    // A missing path or a directory ends here as empty text; the error_code overload keeps a
    // failed query from throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

bool InstallLayout::IsF12002Family(int mod) const {
    return games::IsF12002Family(m_lookup.ModNameOf(mod));
}

std::string InstallLayout::ConfigFileName(int mod) const {
    return games::ConfigFileName(m_lookup.ModNameOf(mod));
}

std::string InstallLayout::ReadConfig(std::string_view gameFolder, std::string_view modName) const {
    const std::string configFile = games::ConfigFileName(modName);
    if (gameFolder.empty() || configFile.empty()) {
        return {};
    }
    std::string path(gameFolder);
    path += '\\';
    path += configFile;
    return ReadWholeFile(m_paths.Resolve(path));
}

std::string InstallLayout::ReadDirectory(int mod, ComponentKey key) const {
    return DirectoryText(ReadConfig(m_lookup.GameFolder(mod), m_lookup.ModNameOf(mod)), key);
}

std::string InstallLayout::SeasonDir(int mod, std::string_view defaultGameFolder) const {
    const std::string modName = m_lookup.ModNameOf(mod);
    // Checked before any file is read, so other mods get empty text and not the "\" that
    // DirectoryText makes of an empty value.
    if (!games::IsF12002Family(modName)) {
        return {};
    }
    std::string folder = m_lookup.GameFolder(mod);
    if (folder.empty()) {
        folder = defaultGameFolder;
    }
    return DirectoryText(ReadConfig(folder, modName), ComponentKey::Season);
}

std::string InstallLayout::OptionsDir(int mod) const {
    return m_lookup.GameFolder(mod) + ReadDirectory(mod, ComponentKey::Options);
}

std::string InstallLayout::SeasonFolder(int mod) const {
    return m_lookup.GameFolder(mod) + SeasonDir(mod);
}

std::string InstallLayout::ExecutablePath(int mod) const {
    const std::string exe = ExecutableName(m_lookup.ModNameOf(mod));
    return exe.empty() ? std::string() : m_lookup.GameFolder(mod) + exe;
}

bool InstallLayout::TrackInstalled(int game, int mod, int track) const {
    if (!IsF12002Family(mod)) {
        return true;
    }
    const auto folder = m_lookup.TrackFolder(game, track);
    // Without a game folder the path would start at the root of the disk.
    if (!folder || folder->empty() || m_lookup.GameFolder(mod).empty()) {
        return false;
    }
    // Each directory text brings its own leading backslash, so only the track folder needs one
    // added: "C:\F1", "\GameData", "\Tracks" and folder "Monza" give
    // "C:\F1\GameData\Tracks\Monza\Monza.SCN".
    const std::string scene =
        SeasonFolder(mod) + TracksDir(mod) + "\\" + *folder + "\\" + *folder + ".SCN";
    std::error_code ec;
    return std::filesystem::is_regular_file(m_paths.Resolve(scene), ec);
}

} // namespace qorsa::games
