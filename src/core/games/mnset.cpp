/*
 * Turns a room's settings into single bytes at fixed offsets of a settings file. The values are
 * first collected into a plain struct, then patched into a copy of the file's bytes, and the
 * result replaces the file once the journal has protected it. The length of the file does not
 * change, and bytes at offsets not named here keep their content.
 */
#include "core/games/mnset.h"

#include "core/common/text_fields.h"
#include "core/games/install_layout.h"
#include "core/games/race_journal_files.h"
#include "core/lobby/room_settings.h"

#include <cctype>

namespace qorsa::games {

namespace {

// Only the low byte is stored, so 300 becomes 44 and -1 becomes 255. An offset past the end is
// ignored, which keeps a short file at its length.
void Put(std::string& bytes, std::size_t offset, int value) {
    if (offset < bytes.size()) {
        bytes[offset] = static_cast<char>(static_cast<unsigned char>(value & 0xFF));
    }
}

// A name goes in one byte per character, "_" for anything but a letter or digit, 0 after it.
void PutName(std::string& bytes, std::size_t first, std::size_t count, const std::string& name) {
    // All `count` bytes are written, so nothing of a longer old name remains. A name of `count`
    // bytes or more is cut and gets no closing 0 here. "Bob's" in 16 bytes becomes "Bob_s" and
    // eleven zeros.
    for (std::size_t i = 0; i < count; ++i) {
        int value = 0;
        if (i < name.size()) {
            const auto c = static_cast<unsigned char>(name[i]);
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            value = alnum ? c : '_';
        }
        Put(bytes, first + i, value);
    }
}

} // namespace

MnsetSettings MnsetSettingsOf(const lobby::RoomSettings& room,
                              const std::optional<std::string>& trackFolder, std::string userName,
                              std::optional<int> vehicleId) {
    MnsetSettings s;
    s.damageValue = room.DamageValue;
    s.distance = room.Distance;
    s.weatherValue = room.WeatherValue;
    // Without a folder text the track stays empty, and PatchMultiplayerSettings then refuses the
    // edit.
    if (trackFolder) {
        s.track = common::AtoI(*trackFolder);
    }
    s.roomName = room.RoomName;
    s.userName = std::move(userName);
    s.vehicleId = vehicleId;
    s.fullRace = room.FullRace;
    s.minimumLevel = room.MinimumLevel;
    s.driverLimit = room.DriverLimit;
    s.collisions = room.Collisions;
    s.autoGears = room.AutoGears;
    return s;
}

std::filesystem::path MnsetPath(const InstallLayout& layout, int mod) {
    return layout.Resolve(layout.GameFolder(mod) + "\\Save\\GM_2000\\Pseudos\\Net\\MNSET.PDS");
}

// Offsets 24 and 201 get fixed values whatever the room says. An empty track or vehicle leaves its
// byte as the file had it.
std::string PatchMnsetBytes(std::string bytes, const MnsetSettings& s) {
    Put(bytes, 16, s.damageValue);
    Put(bytes, 24, 0);
    Put(bytes, 28, s.distance);
    Put(bytes, 36, s.weatherValue);
    if (s.track) {
        Put(bytes, 74, *s.track);
    }
    // The room name fills bytes 94 to 109 and the user name bytes 111 to 122; bytes 110 and 123
    // are not touched.
    PutName(bytes, 94, 16, s.roomName);
    PutName(bytes, 111, 12, s.userName);
    if (s.vehicleId) {
        // The identifier is stored shifted by 52, so vehicle 3 is written as 55.
        Put(bytes, 137, *s.vehicleId + 52);
    }
    Put(bytes, 189, s.fullRace ? 1 : 0);
    Put(bytes, 193, s.minimumLevel);
    Put(bytes, 197, s.driverLimit);
    Put(bytes, 201, 8);
    Put(bytes, 205, s.collisions ? 1 : 0);
    Put(bytes, 206, s.autoGears ? 1 : 0);
    return bytes;
}

std::filesystem::path MnsetBackupPath(const std::filesystem::path& mnset) {
    return Beside(mnset, ".QORSA_BAK");
}

bool PatchMultiplayerSettings(RaceJournal& journal, const std::filesystem::path& mnset,
                              const MnsetSettings& settings) {
    const auto bytes = ReadFileBytes(mnset);
    // Tested before Protect, so a refused edit makes no journal entry.
    if (!bytes || !settings.track) {
        return false;
    }
    // The journal holds the original: the edit needs no flush of its own.
    return journal.Protect(mnset, MnsetBackupPath(mnset), AfterRestore::DeleteBackup) &&
           WriteFileAtomic(mnset, PatchMnsetBytes(*bytes, settings), FolderSync::Deferred);
}

} // namespace qorsa::games
