/*
 * Keeps the table of game profiles in step with the settings store and turns it into lobby lines.
 * Loading reads each stored mod, verifies it against the marker check and the catalogue, and then
 * writes the surviving table back, so the store ends up holding what was accepted. Saving and
 * announcing both work from the table alone, which the getters also read. The catalogue therefore
 * has to be filled before the profiles are loaded.
 */
#include "core/games/game_profile.h"

#include "core/common/text_fields.h"
#include "core/content/catalogue.h"
#include "core/lobby/lobby_commands.h"
#include "core/platform/prompts.h"
#include "core/platform/settings_store.h"

#include <optional>
#include <utility>

namespace qorsa::games {

namespace {

// Names and values were read into 255-byte buffers; a longer one counts as missing.
constexpr std::size_t kMaxStoredText = 254;

// A text of 254 bytes is returned, while one of 255 gives nullopt, just as an absent value does.
std::optional<std::string> ReadText(const platform::Settings& settings, std::string_view key,
                                    std::string_view name) {
    auto value = settings.GetString(key, name);
    if (value && value->size() > kMaxStoredText) {
        return std::nullopt;
    }
    return value;
}

std::string SubKey(std::string_view key, std::string_view name) {
    std::string path(key);
    path += '\\';
    path += name;
    return path;
}

} // namespace

GameProfiles::GameProfiles(const content::Catalogue& catalogue, platform::Settings& settings,
                           platform::Prompts& prompts, MarkerCheck markerCheck)
    : m_catalogue(catalogue), m_settings(settings), m_prompts(prompts),
      m_markerCheck(std::move(markerCheck)) {}

void GameProfiles::LoadGameProfiles() {
    m_table.clear();
    for (const auto& modKeyName : m_settings.SubKeys(kGameProfilesKey)) {
        if (modKeyName.size() > kMaxStoredText) {
            continue;
        }
        const std::int32_t modId = common::AtoI(modKeyName);
        const auto* game = m_catalogue.FindGame(m_catalogue.GameOf(modId));
        // Two key names can convert to the same identifier; the first one that passed verification
        // stays and later ones are skipped.
        if (game == nullptr || game->FindMod(modId) == nullptr || m_table.count(modId) != 0) {
            continue;
        }
        const auto modKey = SubKey(kGameProfilesKey, modKeyName);
        GameProfile profile;
        profile.path = ReadText(m_settings, modKey, "Path").value_or("");
        profile.profileName = ReadText(m_settings, modKey, "Profile").value_or("");
        for (const auto& classKeyName : m_settings.SubKeys(modKey)) {
            if (classKeyName.size() > kMaxStoredText) {
                continue;
            }
            const auto vehicle = ReadText(m_settings, SubKey(modKey, classKeyName), "VehicleId");
            // A missing or over-long VehicleId is entered as 0 rather than left out, so
            // VerifyGameProfile has to find vehicle 0 in the class or the whole profile is
            // dropped. When two key names convert to the same class, the first one wins.
            profile.vehicleByClass.try_emplace(common::AtoI(classKeyName),
                                               vehicle ? common::AtoI(*vehicle) : 0);
        }
        if (VerifyGameProfile(modId, profile)) {
            m_table.emplace(modId, std::move(profile));
        }
    }
    // Without a catalogue every profile would have been dropped above, and rewriting the store
    // from the empty table would erase them all for good.
    if (m_catalogue.HasNoMods()) {
        return;
    }
    SaveGameProfiles(false);
}

void GameProfiles::SaveGameProfiles(bool announce, std::string_view driverName,
                                    const CommandSender& send) {
    // The old tree goes first, so that a mod or class no longer in the table leaves no key behind.
    m_settings.DeleteTree(kGameProfilesKey);
    for (const auto& [modId, profile] : m_table) {
        const auto modKey = SubKey(kGameProfilesKey, std::to_string(modId));
        if (!m_settings.SetString(modKey, "Path", profile.path) ||
            !m_settings.SetString(modKey, "Profile", profile.profileName)) {
            continue;
        }
        for (const auto& [classId, vehicleId] : profile.vehicleByClass) {
            m_settings.SetString(SubKey(modKey, std::to_string(classId)), "VehicleId",
                                 std::to_string(vehicleId));
        }
    }
    if (announce && send) {
        AnnounceGames(driverName, send);
    }
}

bool GameProfiles::VerifyGameProfile(std::int32_t modId, const GameProfile& profile) const {
    // Tested before the classes, so a missing marker file fails without a message box. An empty
    // check function also fails every profile.
    if (!m_markerCheck || !m_markerCheck(modId, profile.path)) {
        return false;
    }
    for (const auto& [classId, vehicleId] : profile.vehicleByClass) {
        const auto* game = m_catalogue.FindGame(m_catalogue.GameOf(modId));
        const auto* mod = game ? game->FindMod(modId) : nullptr;
        const auto* carClass = mod ? mod->FindClass(classId) : nullptr;
        if (carClass == nullptr || carClass->FindVehicle(vehicleId) == nullptr) {
            // Returning at the first unknown class or vehicle limits the box to one per profile,
            // though a load shows it again for the next profile that fails this way.
            m_prompts.MessageBox(kProfileNotVerifiedMessage);
            return false;
        }
    }
    return true;
}

// The sender must not be empty here, since calling an empty std::function throws; SaveGameProfiles
// tests it before coming this way.
void GameProfiles::AnnounceGames(std::string_view driverName, const CommandSender& send) const {
    for (const auto& line : AnnouncementLines(m_table, m_catalogue, driverName)) {
        send(line);
    }
}

// The pointer leads into the table itself, so it must not be kept across LoadGameProfiles or
// Replace.
const GameProfile* GameProfiles::Find(std::int32_t modId) const {
    const auto it = m_table.find(modId);
    return it == m_table.end() ? nullptr : &it->second;
}

std::string GameProfiles::ProfileNameFor(std::int32_t modId) const {
    const auto* profile = Find(modId);
    return profile ? profile->profileName : std::string();
}

std::string GameProfiles::PathFor(std::int32_t modId) const {
    const auto* profile = Find(modId);
    return profile ? profile->path : std::string();
}

std::vector<std::string> AnnouncementLines(const GameProfileTable& table,
                                           const content::Catalogue& catalogue,
                                           std::string_view driverName) {
    std::vector<std::string> lines;
    const std::string driver(driverName);
    // The reset line comes first even for an empty table, which is then announced as the reset
    // alone.
    lines.push_back(lobby::GameResetText(driver));
    for (const auto& [modId, profile] : table) {
        std::vector<lobby::ClassVehicle> classes;
        for (const auto& [classId, vehicleId] : profile.vehicleByClass) {
            classes.push_back({modId, classId, vehicleId});
        }
        lines.push_back(
            lobby::GameText(driver, catalogue.ModNameOf(modId), profile.profileName, classes));
    }
    return lines;
}

} // namespace qorsa::games
