#pragma once
// The catalogue of games, mods, tracks, car classes and vehicles, read once at start-up from the
// service's tables and never changed afterwards.
#include "core/content/text_fetcher.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::content {

struct VehicleEntry {
    std::string folder;
    std::string driverName;
    std::string vehicleText1;
    std::string fileName;
    std::string vehicleText2;
    std::string vehicleText3;
    // Where the car can be downloaded from; empty when it cannot.
    std::string addOnAddress;
    std::string hdvName;
};

struct ClassEntry {
    std::string name;
    std::map<std::int32_t, VehicleEntry> vehicles;

    const VehicleEntry* FindVehicle(std::int32_t vehicleId) const;
};

struct ModEntry {
    std::string name;
    // Kept as the server wrote them; their meaning is the server's.
    std::string modText1;
    std::string modText2;
    std::string modText3;
    std::string modText4;
    std::map<std::int32_t, ClassEntry> classes;

    const ClassEntry* FindClass(std::int32_t classId) const;
};

struct TrackEntry {
    std::string trackName;
    std::string databaseName;
    // Full race distance in laps, from the game database text.
    int raceLaps = 0;
    // The track's folder in the game's track tree (upper case when read from the game database
    // text, else the database name as written).
    std::string folder;
};

struct GameEntry {
    std::string name;
    std::map<std::int32_t, TrackEntry> tracks;
    std::map<std::int32_t, ModEntry> mods;

    const TrackEntry* FindTrack(std::int32_t trackId) const;
    const ModEntry* FindMod(std::int32_t modId) const;
};

// The texts the catalogue is built from, as fetched; an empty text yields no records.
struct CatalogueTexts {
    std::string gameText;
    std::string news;
    std::string games;
    std::string mods;
    std::string tracks;
    std::string classes;
    std::string vehicles;
};

// True for the nine mod names of the F1 2002 family, compared exactly.
bool IsF12002FamilyName(std::string_view modName);

class Catalogue {
public:
    using GameMap = std::map<std::int32_t, GameEntry>;

    // Fetches "/game.txt", "/news.txt" and the five tables in that order from the service and
    // builds the catalogue. A failed fetch leaves its text empty; each track missing from the game
    // database text is reported through `prompts` and left out.
    static Catalogue Load(TextFetcher& fetcher, const ServiceUrls& urls,
                          platform::Prompts& prompts);
    // The same from texts already at hand.
    static Catalogue FromTexts(const CatalogueTexts& texts, platform::Prompts& prompts);

    const GameMap& Games() const { return m_games; }
    const std::string& News() const { return m_news; }
    // True when no game holds a mod: the tables did not load, so nothing can be checked against
    // the catalogue.
    bool HasNoMods() const;

    const GameEntry* FindGame(std::int32_t gameId) const;
    // The mod wherever it is listed (mod identifiers are unique across games).
    const ModEntry* FindMod(std::int32_t modId) const;

    // Name of the first mod with this identifier in game order; empty when none.
    std::string ModNameOf(std::int32_t modId) const;
    // The game whose mods hold the mod; -1 when none.
    std::int32_t GameOf(std::int32_t modId) const;
    // A mod missing from the catalogue is not of the family.
    bool IsF12002Family(std::int32_t modId) const;

private:
    class Builder;

    GameMap m_games;
    // Mod identifier -> the first game (in identifier order) whose mods hold it; built once the
    // mods are read, since the catalogue does not change afterwards.
    std::map<std::int32_t, std::int32_t> m_gameOfMod;
    std::string m_news;
};

} // namespace qorsa::content
