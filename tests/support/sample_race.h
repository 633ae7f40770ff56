/*
 * Answers race lookups from fixed values, without files or state. Mod numbers and game numbers are
 * separate: GameOf turns mod 12 into game 1 and mod 3 into game 2, and TrackFolder expects that
 * game number, not the mod.
 */
#pragma once
// The sample installations' catalogue and game profiles (share/games) as the race lookup of a
// test client: F1 2002 and RS3, one class, one track.
#include "core/games/game_launcher.h"

#include <optional>
#include <string>
#include <vector>

namespace qorsa::test::sample {

constexpr int kF12002 = 12;
constexpr int kRs3 = 3;
constexpr int kClass = 5;
constexpr int kTrack = 101;

class SampleRace final : public games::RaceLookup {
public:
    std::string ModNameOf(int mod) const override {
        return mod == kF12002 ? "F1 2002" : mod == kRs3 ? "RS3" : "";
    }
    int GameOf(int mod) const override { return mod == kF12002 ? 1 : mod == kRs3 ? 2 : -1; }
    // Only the track is checked; a game number other than 1 gets "3".
    std::optional<std::string> TrackFolder(int game, int track) const override {
        if (track != kTrack) {
            return std::nullopt;
        }
        return game == 1 ? std::optional<std::string>("MELBOURNE")
                         : std::optional<std::string>("3");
    }
    std::string GameFolder(int mod) const override {
        return mod == kF12002 ? "C:\\Games\\F1 2002" : mod == kRs3 ? "C:\\Games\\RS3" : "";
    }
    std::string InGameProfileName(int mod) const override { return mod == kF12002 ? "Player" : ""; }
    bool HasGameProfile(int mod) const override { return mod == kF12002 || mod == kRs3; }
    // Only F1 2002 has a vehicle list; RS3 yields nullopt even for kClass, which lets a test reach
    // the case without vehicles.
    std::optional<std::vector<games::RaceVehicle>> ClassVehicles(int mod,
                                                                 int classId) const override {
        if (classId != kClass || mod != kF12002) {
            return std::nullopt;
        }
        return std::vector<games::RaceVehicle>{
            {1, {"RENAULT", "REN_1", "QORSA_A"}, "J. Trulli"},
            {2, {"SAUBER", "SAU_1", "QORSA_B"}, "N. Heidfeld"},
        };
    }
    // For F1 2002 the result 2 matches the number of the second entry in ClassVehicles, the
    // SAUBER.
    std::optional<int> ProfileVehicle(int mod, int classId) const override {
        if (classId != kClass) {
            return std::nullopt;
        }
        return mod == kF12002 ? std::optional(2) : std::optional(1);
    }
};

} // namespace qorsa::test::sample
