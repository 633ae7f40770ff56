/*
 * Answers the joining rules' questions about a driver's games by forwarding them to the race
 * lookup and to an install layout built from the same lookup and paths. The lookup, paths and
 * prompts are kept as references, so they must outlive this object.
 */
#include "core/rooms/join_lookup.h"

#include "core/games/mod_table.h"
#include "core/games/player_profile.h"
#include "core/games/ubi_ini.h"

namespace qorsa::rooms {

GameJoinLookup::GameJoinLookup(const games::RaceLookup& race, const platform::PathResolver& paths,
                               platform::Prompts& prompts, std::function<bool()> hasAnyProfile)
    : m_race(race), m_paths(paths), m_layout(race, paths), m_prompts(prompts),
      m_hasAnyProfile(std::move(hasAnyProfile)) {}

bool GameJoinLookup::HasClassVehicle(int mod, int classId) const {
    return m_race.ProfileVehicle(mod, classId).has_value();
}

bool GameJoinLookup::IsF12002Family(int mod) const {
    return games::IsF12002Family(m_race.ModNameOf(mod));
}

bool GameJoinLookup::TrackInstalled(int mod, int track) const {
    return m_layout.TrackInstalled(m_race.GameOf(mod), mod, track);
}

// The F1 2002 family is tested first and takes its rate from the player profile; Ubi games take
// theirs from the ini file. A mod of neither family yields an empty string.
std::string GameJoinLookup::OwnNetworkRate(int mod) {
    const std::string name = m_race.ModNameOf(mod);
    if (games::IsF12002Family(name)) {
        return games::OwnNetworkRate(m_race.HasGameProfile(mod), games::ProfilePath(m_layout, mod),
                                     m_prompts);
    }
    if (games::IsUbiGame(name)) {
        return games::UbiOwnNetworkRate(m_paths.WindowsFolder(), name, games::ResolveWith(m_paths));
    }
    return {};
}

} // namespace qorsa::rooms
