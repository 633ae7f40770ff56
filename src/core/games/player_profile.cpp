/*
 * Turns a room's settings into edits of a player profile's text and puts the edited profile on
 * disk under the protection of the race journal. The conversion functions copy the room into plain
 * structs, the path functions look up the scene and AI files, and ApplyRaceSettings works on text
 * alone. WriteRaceSettings joins these to the disk: it reads, protects and then replaces the file,
 * in that order. A null host pointer separates a joining member from the host throughout. Nothing
 * here keeps state between calls.
 */
#include "core/games/player_profile.h"

#include "core/common/text_fields.h"
#include "core/games/install_layout.h"
#include "core/games/text_edit.h"
#include "core/lobby/room_settings.h"
#include "core/platform/prompts.h"

#include <cctype>
#include <charconv>

namespace qorsa::games {

namespace {

// The cast to unsigned char matters for bytes above 127: where char is signed they would reach
// toupper as negative values, which is undefined behaviour.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Drops one backslash at most, and returns a view into the caller's text, which must therefore
// outlive the result.
std::string_view WithoutLeadingBackslash(std::string_view text) {
    if (!text.empty() && text.front() == '\\') {
        text.remove_prefix(1);
    }
    return text;
}

const char* OneZero(bool flag) {
    return flag ? "1" : "0";
}

// The lines the F1 2002 family's menus filter GTR's cars by, in the order the game lists them.
constexpr const char* kGtrAllowedVehicleKeys[] = {
    "CURNT Allowed Vehicles", "MULTI Allowed Vehicles", "PRACT Allowed Vehicles",
    "QUICK Allowed Vehicles", "GPRIX Allowed Vehicles", "CHAMP Allowed Vehicles",
    "DRSCH Allowed Vehicles", "RPLAY Allowed Vehicles",
};

} // namespace

// Starts with every bit set and clears one bit per forbidden aid, so bits outside the table stay
// 1. Forbidding traction (0x1) and antiLock (0x2) leaves 0xFFFFFFFC, which is -4 as a signed int;
// forbidding all the aids clears 0x7FF and gives -2048.
int AidsMask(const AllowedAids& aids) {
    unsigned mask = 0xFFFFFFFFu;
    const struct {
        bool allowed;
        unsigned bit;
    } bits[] = {
        {aids.steering, 0x80},    {aids.oppositeLock, 0x40}, {aids.braking, 0x100},
        {aids.stability, 0x4},    {aids.spin, 0x200},        {aids.invunerability, 0x20},
        {aids.autoShifting, 0x8}, {aids.traction, 0x1},      {aids.antiLock, 0x2},
        {aids.pitLane, 0x400},    {aids.clutch, 0x10},
    };
    for (const auto& b : bits) {
        if (!b.allowed) {
            mask &= ~b.bit;
        }
    }
    return static_cast<int>(mask);
}

// An aid left out here would keep its default of true and count as allowed. A new aid needs its
// field, a line here and a bit in AidsMask.
AllowedAids AllowedAidsOf(const lobby::RoomSettings& room) {
    AllowedAids a;
    a.steering = room.Steering;
    a.oppositeLock = room.OppositeLock;
    a.braking = room.Braking;
    a.stability = room.Stability;
    a.spin = room.Spin;
    a.invunerability = room.Invunerability;
    a.autoShifting = room.AutoShifting;
    a.traction = room.Traction;
    a.antiLock = room.AntiLock;
    a.pitLane = room.PitLane;
    a.clutch = room.Clutch;
    return a;
}

HostProfileRules HostRulesOf(const lobby::RoomSettings& room, SceneLines scene) {
    HostProfileRules r;
    r.gameSpy = room.GameSpy;
    r.scene = std::move(scene);
    r.practice1 = room.Practice1;
    r.practice2 = room.Practice2;
    r.practice3 = room.Practice3;
    r.practice4 = room.Practice4;
    r.qually = room.Qually;
    r.warmUp = room.WarmUp;
    r.weatherValue = room.WeatherValue;
    r.flagRules = room.FlagRules;
    r.fuelUsage = room.FuelUsage;
    r.tyreWear = room.TyreWear;
    r.mechFailsValue = room.MechFailsValue;
    r.raceLength = room.RaceLength;
    r.damageMultiplier = room.DamageMultiplier;
    r.aids = AllowedAidsOf(room);
    return r;
}

MemberProfileSettings MemberSettingsOf(const lobby::RoomSettings& room, int visibleCars,
                                       std::optional<ProfileVehicle> vehicle,
                                       std::string_view modName) {
    MemberProfileSettings m;
    m.manualDatarates = room.ManualDatarates;
    m.visibleCars = visibleCars;
    m.vehicle = std::move(vehicle);
    // An exact, case-sensitive match: "gtr" would not turn the filter on.
    m.gtrAllowedVehicles = modName == "GTR";
    return m;
}

std::string RaceLengthText(int raceLength) {
    // Never the user's locale: the game reads a point, whatever the desktop's language.
    char buffer[64];
    // The longest int gives about fifteen characters in this format, so the buffer cannot overflow
    // and the error code is not examined. Zero gives "0.00000" and 150 gives "1.50000".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, raceLength * 0.01,
                                       std::chars_format::fixed, 5);
    return std::string(buffer, written.ptr);
}

std::string VehicleFileValue(std::string_view seasonDir, std::string_view vehiclesDir,
                             std::string_view vehicleFolder, std::string_view vehicleFileName) {
    std::string value = Upper(WithoutLeadingBackslash(seasonDir));
    // Added as it stands, neither upper-cased nor given a separator, so the backslash between
    // season and vehicles must come from the arguments. "\Season", "\Vehicles", "car" and "a1"
    // give "SEASON\Vehicles\CAR\A1.VEH".
    value += vehiclesDir;
    value += '\\';
    value += Upper(vehicleFolder);
    value += '\\';
    value += Upper(vehicleFileName);
    value += ".VEH";
    return value;
}

SceneLines FindSceneLines(const std::filesystem::path& gameFolder, std::string_view seasonDir,
                          std::string_view tracksDir, std::string_view trackFolder,
                          const ResolveUnder& resolve) {
    SceneLines lines;
    // The fallback when no .SCN is found: the description is then still the caller's folder name,
    // while sceneFile stays empty.
    lines.sceneDescription = std::string(trackFolder);
    // The folder and the file share the track's name, as in "alpha\alpha" before the extension.
    // The season text keeps its leading backslash for the lookup; only the prefix written to the
    // profile drops it.
    const std::string trackRelative = std::string(seasonDir) + std::string(tracksDir) + "\\" +
                                      std::string(trackFolder) + "\\" + std::string(trackFolder);
    const std::string prefix = Upper(WithoutLeadingBackslash(seasonDir)) + std::string(tracksDir);

    const auto scene = resolve(gameFolder, trackRelative + ".SCN");
    if (FileExists(scene)) {
        // The folder as it is named on disk, which the game shows as the scene's description.
        lines.sceneDescription = scene.parent_path().filename().string();
        lines.sceneFile = prefix + "\\" + lines.sceneDescription + "\\" + scene.filename().string();
    }
    // Comes after the scene lookup because the AI path reuses sceneDescription as its folder. With
    // a scene found, that is the folder's spelling on disk; without one, it is trackFolder as
    // passed in.
    const auto ai = resolve(gameFolder, trackRelative + ".AIW");
    if (FileExists(ai)) {
        lines.aiDatabaseFile =
            prefix + "\\" + lines.sceneDescription + "\\" + ai.filename().string();
    }
    return lines;
}

// The text is taken by value and edited line by line, so the caller's copy is untouched.
std::string ApplyRaceSettings(std::string text, const MemberProfileSettings& member,
                              const HostProfileRules* host) {
    SetQuotedLine(text, "Net Connection Type", "1");
    if (!member.manualDatarates) {
        // The visible-cars figure itself is the rate, and both lines get the same one: 32 cars
        // write "32" twice.
        const auto rate = std::to_string(member.visibleCars);
        SetQuotedLine(text, "Net Data Rate", rate);
        SetQuotedLine(text, "Net Data Rate Max", rate);
    }
    if (member.vehicle) {
        SetQuotedLine(text, "Vehicle File", member.vehicle->vehicleFile);
        SetQuotedLine(text, "Driver Name", member.vehicle->driverName);
    }
    SetQuotedLine(text, "Record Replays", "1");
    SetQuotedLine(text, "Record Hotlaps", "1");
    if (member.gtrAllowedVehicles) {
        for (const char* key : kGtrAllowedVehicleKeys) {
            SetQuotedLine(text, key, "OR: FIA 24H PROF PRO24 N24");
        }
    }
    // A member who only joins stops here, so the rule lines below keep whatever the profile
    // already said.
    if (host == nullptr) {
        return text;
    }
    const auto& r = *host;
    SetQuotedLine(text, "Settings Type", "5");
    SetQuotedLine(text, "Announce Host", OneZero(r.gameSpy));
    if (!r.scene.sceneFile.empty()) {
        SetQuotedLine(text, "Scene File", r.scene.sceneFile);
    }
    if (!r.scene.sceneDescription.empty()) {
        SetQuotedLine(text, "Scene Description", r.scene.sceneDescription);
    }
    if (!r.scene.aiDatabaseFile.empty()) {
        SetQuotedLine(text, "AI Database File", r.scene.aiDatabaseFile);
    }
    SetQuotedLine(text, "Max MP Players", "16");
    SetQuotedLine(text, "Run Practice1", OneZero(r.practice1));
    SetQuotedLine(text, "Run Practice2", OneZero(r.practice2));
    SetQuotedLine(text, "Run Practice3", OneZero(r.practice3));
    SetQuotedLine(text, "Run Practice4", OneZero(r.practice4));
    SetQuotedLine(text, "Run Qualify", OneZero(r.qually));
    SetQuotedLine(text, "Run Warmup", OneZero(r.warmUp));
    SetQuotedLine(text, "MULTI Weather", std::to_string(r.weatherValue));
    SetQuotedLine(text, "MULTI Flag Rules", OneZero(r.flagRules));
    SetQuotedLine(text, "MULTI Fuel Consumption Multiplier", std::to_string(r.fuelUsage));
    SetQuotedLine(text, "MULTI Tire Wear Multiplier", std::to_string(r.tyreWear));
    SetQuotedLine(text, "MULTI Failure Rate", std::to_string(r.mechFailsValue));
    SetQuotedLine(text, "MULTI Race Length", RaceLengthText(r.raceLength));
    SetQuotedLine(text, "Damage Multiplier", std::to_string(r.damageMultiplier));
    SetQuotedLine(text, "Multi Allowed Aids", std::to_string(AidsMask(r.aids)));
    return text;
}

std::filesystem::path ProfilePath(const InstallLayout& layout, int mod) {
    const auto name = layout.InGameProfileName(mod);
    return layout.Resolve(layout.GameFolder(mod) + layout.SaveDir(mod) + "\\" + name + "\\" + name +
                          ".PLR");
}

SceneLines FindSceneLines(const InstallLayout& layout, int mod, std::string_view trackFolder,
                          const ResolveUnder& resolve) {
    return FindSceneLines(layout.Resolve(layout.GameFolder(mod)), layout.SeasonDir(mod),
                          layout.TracksDir(mod), trackFolder, resolve);
}

// Appends to the whole file name instead of replacing the extension: "name.PLR" becomes
// "name.PLR.QORSA_BAK" in the same folder.
std::filesystem::path ProfileBackupPath(const std::filesystem::path& profile) {
    auto backup = profile;
    backup += ".QORSA_BAK";
    return backup;
}

bool WriteRaceSettings(RaceJournal& journal, const std::filesystem::path& profile,
                       const MemberProfileSettings& member, const HostProfileRules* host) {
    // Read before Protect, which returns true for a file that does not exist; a missing or
    // unreadable profile thus ends here with no journal entry made.
    const auto text = ReadFileBytes(profile);
    if (!text) {
        return false;
    }
    // On a second launch before a restore, the text just read is already edited, but the journal
    // still holds the pair and keeps the first backup. The backup may be a second name of this
    // same file, so the write below has to replace the profile and not change it in place.
    if (!journal.Protect(profile, ProfileBackupPath(profile), AfterRestore::DeleteBackup)) {
        return false;
    }
    // The journal holds the original: the edit needs no flush of its own.
    return WriteFileAtomic(profile, ApplyRaceSettings(*text, member, host), FolderSync::Deferred);
}

std::string OwnNetworkRate(bool hasGameProfile, const std::filesystem::path& profile,
                           platform::Prompts& prompts) {
    if (!hasGameProfile) {
        prompts.MessageBox("Profile NOT FOUND !");
        return {};
    }
    const auto text = ReadFileBytes(profile);
    // The "=" belongs to the key, as "Net Data Rate Max" begins with the same words. An unreadable
    // profile is searched as empty text, so it shows no message, unlike a missing game profile.
    auto value = GetValue(text ? *text : std::string(), "Net Data Rate=");
    std::string inner;
    // Cuts the first and last characters without checking that they are quotes: "32" with its
    // quotes has four characters, and substr(1, 2) leaves 32. The size test is needed because
    // substr(1) throws on an empty value.
    if (value && value->size() >= 2) {
        inner = value->substr(1, value->size() - 2);
    }
    return std::to_string(common::AtoI(inner));
}

} // namespace qorsa::games
