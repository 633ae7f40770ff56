#pragma once
// Where each game keeps its data. The client never asks the driver for the game's folders: it
// reads them from the "[COMPONENTS]" section of the game's own configuration file, below the
// game folder of the driver's game profile, afresh on every call (the file may change between
// launches and is only a few kilobytes).
//
// Paths are built as Windows-style texts ("C:\Games\F1 2002\GameData\Tracks") because that is
// how the games and the profiles spell them; every file access goes through the path resolver,
// so a game installed under Wine with other letter case is still found.
#include "core/platform/path_resolver.h"

#include <optional>
#include <string>
#include <string_view>

namespace qorsa::games {

// The six directory keys of the "[COMPONENTS]" section.
enum class ComponentKey { Season, Vehicles, Tracks, Options, Save, Replay };

// "SEASONDIR=", "VEHICLESDIR=", "TRACKSDIR=", "OPTIONSDIR=", "SAVEDIR=", "REPLAYDIR=".
std::string_view ComponentKeyText(ComponentKey key);

// The text of `key` (e.g. "SEASONDIR=") as the games' own reader takes it: the first line feed
// followed by the key at or after the first "[COMPONENTS]", then the line's text after the key
// less the line's last character before the line feed (the carriage return of a CRLF line end).
// An LF-only line therefore loses one real character; the last line of a file without a line
// feed is cut the same way at the end of the text. Empty when the section or the key is absent.
std::string ReadComponentValue(std::string_view configText, std::string_view key);

// "\" + the value less its last character (the trailing backslash that the games write):
// SEASONDIR=GameData\<CR><LF> gives "\GameData". An empty value gives "\".
std::string DirectoryText(std::string_view configText, ComponentKey key);

// What the layout needs from the catalogue and from the driver's game profiles.
class ModLookup {
public:
    virtual ~ModLookup() = default;
    // The mod's catalogue name; empty when the mod is not in the catalogue.
    virtual std::string ModNameOf(int mod) const = 0;
    // The catalogue game that lists the mod; -1 when none.
    virtual int GameOf(int mod) const = 0;
    // The folder text of a track in a game's track catalogue; nullopt when not listed.
    virtual std::optional<std::string> TrackFolder(int game, int track) const = 0;
    // The game folder of the driver's game profile for the mod; empty without a profile.
    virtual std::string GameFolder(int mod) const = 0;
    // The in-game player profile name of that game profile; empty without one.
    virtual std::string InGameProfileName(int mod) const = 0;
};

// The installation of each mod, by catalogue identifier.
class InstallLayout {
public:
    InstallLayout(const ModLookup& lookup, const platform::PathResolver& paths)
        : m_lookup(lookup), m_paths(paths) {}

    std::string ModNameOf(int mod) const { return m_lookup.ModNameOf(mod); }
    int GameOf(int mod) const { return m_lookup.GameOf(mod); }
    bool IsF12002Family(int mod) const;
    std::string ConfigFileName(int mod) const;
    std::string GameFolder(int mod) const { return m_lookup.GameFolder(mod); }
    std::string InGameProfileName(int mod) const { return m_lookup.InGameProfileName(mod); }

    // "\" + value. Empty for every mod outside the F1 2002 family. `defaultGameFolder` stands in
    // for the profile's folder when the driver has none (callers normally pass empty text).
    std::string SeasonDir(int mod, std::string_view defaultGameFolder = {}) const;
    std::string VehiclesDir(int mod) const { return ReadDirectory(mod, ComponentKey::Vehicles); }
    std::string TracksDir(int mod) const { return ReadDirectory(mod, ComponentKey::Tracks); }
    // Game folder + "\" + value: the only directory text that carries the game folder.
    std::string OptionsDir(int mod) const;
    std::string SaveDir(int mod) const { return ReadDirectory(mod, ComponentKey::Save); }
    std::string ReplayDir(int mod) const { return ReadDirectory(mod, ComponentKey::Replay); }

    // Game folder + season directory text: where "game.gdb" lives and tracks are looked for.
    std::string SeasonFolder(int mod) const;
    // Game folder + the mod's executable ("\F1_2002.exe"); empty when the mod has none.
    std::string ExecutablePath(int mod) const;

    // Always true outside the F1 2002 family. Otherwise whether the track's scene file
    // season folder + tracks dir + "\" + folder + "\" + folder + ".SCN" exists; false when the
    // track is not in the game's catalogue or the driver has no game folder for the mod.
    bool TrackInstalled(int game, int mod, int track) const;

    // A Windows-style path as a native one (letter case resolved as Wine does).
    std::filesystem::path Resolve(std::string_view windowsPath) const {
        return m_paths.Resolve(windowsPath);
    }

private:
    // The configuration file of the mod in `gameFolder`, read whole; empty text when there is
    // no folder, no configuration file name or no readable file.
    std::string ReadConfig(std::string_view gameFolder, std::string_view modName) const;
    std::string ReadDirectory(int mod, ComponentKey key) const;

    const ModLookup& m_lookup;
    const platform::PathResolver& m_paths;
};

} // namespace qorsa::games
