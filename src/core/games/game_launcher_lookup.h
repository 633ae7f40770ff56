#pragma once
// The launch's view of the catalogue and of the driver's game profiles.
#include "core/games/game_launcher.h"

namespace qorsa::content {
class Catalogue;
}

namespace qorsa::games {

class GameProfiles;

class CatalogueRaceLookup final : public RaceLookup {
public:
    CatalogueRaceLookup(const content::Catalogue& catalogue, const GameProfiles& profiles)
        : m_catalogue(catalogue), m_profiles(profiles) {}

    std::string ModNameOf(int mod) const override;
    int GameOf(int mod) const override;
    std::optional<std::string> TrackFolder(int game, int track) const override;
    std::string GameFolder(int mod) const override;
    std::string InGameProfileName(int mod) const override;
    bool HasGameProfile(int mod) const override;
    // In the class's order, which is the catalogue's order of vehicle identifiers.
    std::optional<std::vector<RaceVehicle>> ClassVehicles(int mod, int classId) const override;
    std::optional<int> ProfileVehicle(int mod, int classId) const override;

private:
    const content::Catalogue& m_catalogue;
    const GameProfiles& m_profiles;
};

} // namespace qorsa::games
