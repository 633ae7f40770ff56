/*
 * Turns the service's comma-separated tables into a tree of games, their tracks and mods, the
 * mods' classes and the classes' vehicles. Load and FromTexts differ only in where the texts come
 * from; both hand them to a Builder that fills the catalogue in place. Games must be added first,
 * then mods, then classes, then vehicles, because a row whose parent is not yet present is
 * dropped. Adding the mods also builds the mod-to-game index, through which later rows and the
 * public mod lookups find their mod.
 */
#include "core/content/catalogue.h"

#include "core/common/text_fields.h"
#include "core/content/catalogue_game_text.h"
#include "core/platform/prompts.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace qorsa::content {

namespace {

template <typename Map> const typename Map::mapped_type* FindIn(const Map& map, std::int32_t id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

template <typename Map> typename Map::mapped_type* FindIn(Map& map, std::int32_t id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

const VehicleEntry* ClassEntry::FindVehicle(std::int32_t vehicleId) const {
    return FindIn(vehicles, vehicleId);
}

const ClassEntry* ModEntry::FindClass(std::int32_t classId) const {
    return FindIn(classes, classId);
}

const TrackEntry* GameEntry::FindTrack(std::int32_t trackId) const {
    return FindIn(tracks, trackId);
}

const ModEntry* GameEntry::FindMod(std::int32_t modId) const {
    return FindIn(mods, modId);
}

bool IsF12002FamilyName(std::string_view modName) {
    static constexpr std::array<std::string_view, 9> kFamily = {
        "F1 2002", "GTR", "Alfa 147", "BMW M3", "M3League", "F1 Turbo", "XRL", "F1 95", "BPR"};
    for (const auto name : kFamily) {
        if (name == modName) {
            return true;
        }
    }
    return false;
}

// Adds the tables one after another; each table's rows find their parents among the rows of the
// tables added before it, and a repeated identifier keeps the first row.
class Catalogue::Builder {
public:
    explicit Builder(Catalogue& catalogue) : m_games(catalogue.m_games), m_catalogue(catalogue) {}

    void AddGames(std::string_view text) {
        for (const auto record : common::SplitRecords(text)) {
            common::RecordReader row(record);
            // Reading the number skips leading blanks, so a line break left between the previous
            // ";" and this identifier does no harm: "\n12" reads as 12.
            const int id = row.Int();
            // The name is the whole remainder of the record, so it may contain commas.
            m_games.try_emplace(id, GameEntry{row.Rest(), {}, {}});
        }
    }

    void AddMods(std::string_view text) {
        for (const auto record : common::SplitRecords(text)) {
            common::RecordReader row(record);
            const int id = row.Int();
            const int gameId = row.Int();
            ModEntry mod;
            mod.name = row.Text();
            mod.modText1 = row.Text();
            mod.modText2 = row.Text();
            mod.modText3 = row.Text();
            // The last column takes the remainder, commas included; the columns before it cannot
            // contain one.
            mod.modText4 = row.Rest();
            if (auto* game = FindIn(m_games, gameId)) {
                game->mods.try_emplace(id, std::move(mod));
            }
        }
        // The index has to be complete before classes and vehicles are added, since ModOf goes
        // through it.
        m_catalogue.m_gameOfMod.clear();
        // The map runs in ascending game identifier and try_emplace keeps the first entry. If
        // games 1 and 3 both list mod 7, the index says 1, and classes and vehicles of mod 7 are
        // attached only to the copy under game 1.
        for (const auto& [gameId, game] : m_games) {
            for (const auto& [modId, mod] : game.mods) {
                m_catalogue.m_gameOfMod.try_emplace(modId, gameId);
            }
        }
    }

    // Works in two passes: all rows are read first, so that the game database text is searched
    // once for all the track names together instead of once for each track.
    void AddTracks(std::string_view text, std::string_view gameText, platform::Prompts& prompts) {
        struct Row {
            int id;
            int gameId;
            std::string name;
        };
        std::vector<Row> rows;
        std::vector<std::string> databaseNames;
        for (const auto record : common::SplitRecords(text)) {
            common::RecordReader row(record);
            const int id = row.Int();
            const int gameId = row.Int();
            auto name = row.Text();
            // rows and databaseNames grow together, so one index refers to the same track in both,
            // and in the facts looked up from the names.
            rows.push_back({id, gameId, std::move(name)});
            databaseNames.push_back(row.Rest());
        }
        const auto facts = GameDatabaseText(gameText).Lookup(databaseNames);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // This test comes before the game lookup, so a track missing from the database text is
            // reported even when its game is unknown too. A track with an unknown game alone is
            // dropped silently.
            if (!facts[i].found) {
                prompts.MessageBox("Track " + databaseNames[i] + " not found in Game.gdb");
                continue;
            }
            if (auto* game = FindIn(m_games, rows[i].gameId)) {
                game->tracks.try_emplace(rows[i].id,
                                         TrackEntry{std::move(rows[i].name), databaseNames[i],
                                                    facts[i].raceLaps, facts[i].folder});
            }
        }
    }

    void AddClasses(std::string_view text) {
        for (const auto record : common::SplitRecords(text)) {
            common::RecordReader row(record);
            const int id = row.Int();
            const int modId = row.Int();
            // A class row names only its mod; the game is found through the index.
            if (auto* mod = ModOf(modId)) {
                mod->classes.try_emplace(id, ClassEntry{row.Rest(), {}});
            }
        }
    }

    void AddVehicles(std::string_view text) {
        for (const auto record : common::SplitRecords(text)) {
            common::RecordReader row(record);
            const int id = row.Int();
            const int modId = row.Int();
            const int classId = row.Int();
            // The reads follow the column order of the table, which differs from the member order
            // of VehicleEntry: the driver name comes before the folder. Swapping two reads would
            // swap their values without any error.
            VehicleEntry vehicle;
            vehicle.driverName = row.Text();
            vehicle.folder = row.Text();
            vehicle.vehicleText1 = row.Text();
            vehicle.fileName = row.Text();
            vehicle.vehicleText2 = row.Text();
            vehicle.vehicleText3 = row.Text();
            vehicle.addOnAddress = row.Text();
            vehicle.hdvName = row.Rest();
            auto* mod = ModOf(modId);
            // The class is looked up inside this mod only, so a vehicle whose class belongs to
            // another mod is dropped.
            if (auto* carClass = mod ? FindIn(mod->classes, classId) : nullptr) {
                carClass->vehicles.try_emplace(id, std::move(vehicle));
            }
        }
    }

    void SetNews(std::string news) { m_catalogue.m_news = std::move(news); }

private:
    // Returns a pointer into the catalogue that can be written through, or null for a mod that is
    // not indexed.
    ModEntry* ModOf(std::int32_t modId) {
        auto* game = FindIn(m_games, m_catalogue.GameOf(modId));
        return game ? FindIn(game->mods, modId) : nullptr;
    }

    GameMap& m_games;
    Catalogue& m_catalogue;
};

Catalogue Catalogue::Load(TextFetcher& fetcher, const ServiceUrls& urls,
                          platform::Prompts& prompts) {
    // A failed fetch becomes an empty text, which adds no rows, so the remaining tables are still
    // fetched. The error text is not passed on from here; a caller who needs it has to get it from
    // the fetcher.
    const auto fetch = [&](const char* path) {
        auto result = fetcher.FetchText(urls.service + path);
        return result.ok ? std::move(result.text) : std::string();
    };
    Catalogue catalogue;
    Builder builder(catalogue);
    // The game database text is only needed while the tracks are read.
    std::string gameText = fetch("/game.txt");
    builder.SetNews(fetch("/news.txt"));
    builder.AddGames(fetch("/tables/games2.txt"));
    builder.AddMods(fetch("/tables/mods2.txt"));
    builder.AddTracks(fetch("/tables/tracks2.txt"), gameText, prompts);
    // clear alone would normally keep the buffer, so shrink_to_fit asks for the memory back before
    // the last two tables are fetched.
    gameText.clear();
    gameText.shrink_to_fit();
    builder.AddClasses(fetch("/tables/game_class2.txt"));
    builder.AddVehicles(fetch("/tables/vehicles2.txt"));
    return catalogue;
}

Catalogue Catalogue::FromTexts(const CatalogueTexts& texts, platform::Prompts& prompts) {
    Catalogue catalogue;
    Builder builder(catalogue);
    builder.SetNews(texts.news);
    builder.AddGames(texts.games);
    builder.AddMods(texts.mods);
    builder.AddTracks(texts.tracks, texts.gameText, prompts);
    builder.AddClasses(texts.classes);
    builder.AddVehicles(texts.vehicles);
    return catalogue;
}

bool Catalogue::HasNoMods() const {
    for (const auto& [id, game] : m_games) {
        if (!game.mods.empty()) {
            return false;
        }
    }
    return true;
}

const GameEntry* Catalogue::FindGame(std::int32_t gameId) const {
    return FindIn(m_games, gameId);
}

const ModEntry* Catalogue::FindMod(std::int32_t modId) const {
    // For an unknown mod GameOf gives -1, and the search ends in null whether or not a game has
    // that identifier, because the index covers the mods of every game.
    const auto* game = FindGame(GameOf(modId));
    return game ? game->FindMod(modId) : nullptr;
}

std::string Catalogue::ModNameOf(std::int32_t modId) const {
    const auto* mod = FindMod(modId);
    return mod ? mod->name : std::string();
}

std::int32_t Catalogue::GameOf(std::int32_t modId) const {
    const auto it = m_gameOfMod.find(modId);
    return it == m_gameOfMod.end() ? -1 : it->second;
}

bool Catalogue::IsF12002Family(std::int32_t modId) const {
    // An unknown mod has an empty name, which matches none of the family names.
    return IsF12002FamilyName(ModNameOf(modId));
}

} // namespace qorsa::content
