#pragma once
// The joining rules' view of the driver's games: his game profiles, the installed tracks and the
// own network rate read from the player profile or ubi.ini.
#include "core/games/game_launcher.h"
#include "core/games/install_layout.h"
#include "core/rooms/rooms_list.h"

#include <functional>

namespace qorsa::rooms {

class GameJoinLookup final : public JoinLookup {
public:
    // `hasAnyProfile`: whether the driver has any game profile at all.
    GameJoinLookup(const games::RaceLookup& race, const platform::PathResolver& paths,
                   platform::Prompts& prompts, std::function<bool()> hasAnyProfile);

    bool HasAnyGameProfile() const override { return m_hasAnyProfile && m_hasAnyProfile(); }
    bool HasGameProfile(int mod) const override { return m_race.HasGameProfile(mod); }
    bool HasClassVehicle(int mod, int classId) const override;
    bool IsF12002Family(int mod) const override;
    bool TrackInstalled(int mod, int track) const override;
    std::string ProfileName(int mod) const override { return m_race.InGameProfileName(mod); }
    std::string OwnNetworkRate(int mod) override;

private:
    const games::RaceLookup& m_race;
    const platform::PathResolver& m_paths;
    games::InstallLayout m_layout;
    platform::Prompts& m_prompts;
    std::function<bool()> m_hasAnyProfile;
};

} // namespace qorsa::rooms
