/*
 * Answers the launch's questions from two sources held by reference: the catalogue for games,
 * tracks and cars, and the driver's game profiles for the install folder, the player name and the
 * chosen car. Nothing is cached, so a changed profile counts at the next call. A lookup through
 * several levels gives nullopt at the first one missing, while the profile's text getters give an
 * empty string.
 */
#include "core/games/game_launcher_lookup.h"

#include "core/content/catalogue.h"
#include "core/games/game_profile.h"

namespace qorsa::games {

std::string CatalogueRaceLookup::ModNameOf(int mod) const {
    return m_catalogue.ModNameOf(mod);
}

int CatalogueRaceLookup::GameOf(int mod) const {
    return m_catalogue.GameOf(mod);
}

std::optional<std::string> CatalogueRaceLookup::TrackFolder(int game, int track) const {
    const content::GameEntry* entry = m_catalogue.FindGame(game);
    const content::TrackEntry* found = entry ? entry->FindTrack(track) : nullptr;
    if (found == nullptr) {
        return std::nullopt;
    }
    return found->folder;
}

std::string CatalogueRaceLookup::GameFolder(int mod) const {
    return m_profiles.PathFor(mod);
}

std::string CatalogueRaceLookup::InGameProfileName(int mod) const {
    return m_profiles.ProfileNameFor(mod);
}

bool CatalogueRaceLookup::HasGameProfile(int mod) const {
    return m_profiles.Find(mod) != nullptr;
}

std::optional<std::vector<RaceVehicle>> CatalogueRaceLookup::ClassVehicles(int mod,
                                                                           int classId) const {
    // The mod as its own game lists it, as the writers look it up.
    const content::GameEntry* game = m_catalogue.FindGame(m_catalogue.GameOf(mod));
    const content::ModEntry* entry = game ? game->FindMod(mod) : nullptr;
    // An unknown game, mod or class all end here as a null class, so the caller cannot tell them
    // apart.
    const content::ClassEntry* cls = entry ? entry->FindClass(classId) : nullptr;
    if (cls == nullptr) {
        return std::nullopt;
    }
    std::vector<RaceVehicle> cars;
    // A known class without cars gives an empty vector, not nullopt.
    for (const auto& [id, vehicle] : cls->vehicles) {
        cars.push_back(
            {id, {vehicle.folder, vehicle.fileName, vehicle.hdvName}, vehicle.driverName});
    }
    return cars;
}

std::optional<int> CatalogueRaceLookup::ProfileVehicle(int mod, int classId) const {
    const games::GameProfile* profile = m_profiles.Find(mod);
    if (profile == nullptr) {
        return std::nullopt;
    }
    // The stored identifier is returned as it stands, without asking the catalogue whether the car
    // still exists.
    const auto it = profile->vehicleByClass.find(classId);
    if (it == profile->vehicleByClass.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace qorsa::games
