/*
 * Carries a host's room settings to and from the settings store under one key. A single visitor
 * pairs each value name with its field, and loading, saving and the name listing all walk it, so
 * they cannot disagree about names or order. The field's C++ type picks the stored form: text for
 * strings, binary for bools and a 32-bit number for the rest.
 */
#include "core/rooms/room_defaults.h"

#include "core/accounts/login.h"
#include "core/platform/settings_store.h"

namespace qorsa::rooms {

namespace {

// Applied on loading only, after a password has been unsealed; saving writes a text at its full
// length.
constexpr std::size_t kMaxText = 255;

// The remembered values in the order they are written; FullRace is written twice, as the
// settings of earlier versions were.
template <class Settings, class Visitor> void VisitRemembered(Settings& s, Visitor&& v) {
    v("RoomName", s.RoomName);
    v("RoomGame", s.RoomGame);
    v("Class", s.Class);
    v("Password", s.Password);
    v("DriverLimit", s.DriverLimit);
    v("AllowGateCrashers", s.AllowGateCrashers);
    v("ManualDatarates", s.ManualDatarates);
    v("Ranked", s.Ranked);
    v("ClosedQualify", s.ClosedQualify);
    v("GameSpy", s.GameSpy);
    v("GT", s.GT);
    v("NGT", s.NGT);
    v("24H", s.H24);
    v("TrackID", s.TrackID);
    v("Weather", s.Weather);
    v("WeatherValue", s.WeatherValue);
    v("Practice1", s.Practice1);
    // Both visits of this name reach the same field, so on loading the second one just assigns the
    // same value again.
    v("FullRace", s.FullRace);
    v("Practice2", s.Practice2);
    v("Practice3", s.Practice3);
    v("Practice4", s.Practice4);
    v("Qually", s.Qually);
    v("WarmUp", s.WarmUp);
    v("FullRace", s.FullRace);
    v("MechFails", s.MechFails);
    v("MechFailsValue", s.MechFailsValue);
    v("TyreWear", s.TyreWear);
    v("FuelUsage", s.FuelUsage);
    v("RaceLength", s.RaceLength);
    v("QuallyLaps", s.QuallyLaps);
    v("DamageMultiplier", s.DamageMultiplier);
    v("FlagRules", s.FlagRules);
    v("MinimumLevelText", s.MinimumLevelText);
    v("MinimumLevel", s.MinimumLevel);
    v("Distance", s.Distance);
    v("DistanceText", s.DistanceText);
    v("NumPlayers", s.NumPlayers);
    v("NumSpectators", s.NumSpectators);
    v("Collisions", s.Collisions);
    v("Steering", s.Steering);
    v("OppositeLock", s.OppositeLock);
    v("Braking", s.Braking);
    v("Stability", s.Stability);
    v("Spin", s.Spin);
    v("Invunerability", s.Invunerability);
    v("AutoShifting", s.AutoShifting);
    v("Traction", s.Traction);
    v("AntiLock", s.AntiLock);
    v("PitLane", s.PitLane);
    v("Clutch", s.Clutch);
    v("Damage", s.Damage);
    v("AutoGears", s.AutoGears);
}

// Compares stored names, not field names, so the field H24 is matched as "24H". The three values
// are still written on saving.
bool NotReadBack(std::string_view name) {
    return name == "GT" || name == "NGT" || name == "24H";
}

} // namespace

void LoadRememberedSettings(const platform::Settings& store, accounts::PasswordProtector& protector,
                            lobby::RoomSettings& settings) {
    const std::string_view key = kCreateRoomOptionsKey;
    VisitRemembered(settings, [&](std::string_view name, auto& field) {
        using Field = std::decay_t<decltype(field)>;
        if (NotReadBack(name)) {
            return;
        }
        // The lambda is instantiated once per field type, so the choice must be made at compile
        // time: a plain if would also compile the string assignment for int fields and fail.
        if constexpr (std::is_same_v<Field, std::string>) {
            auto value = store.GetString(key, name);
            if (!value) {
                return;
            }
            if (name == "Password") {
                // A plain value from an older installation is taken as it stands.
                value = protector.Unprotect(*value).value_or(*value);
            }
            field = value->substr(0, kMaxText);
        } else if constexpr (std::is_same_v<Field, bool>) {
            const auto value = store.GetBinary(key, name);
            // An empty binary value counts as missing. Only the first byte is looked at, and any
            // non-zero one means true.
            if (value && !value->empty()) {
                field = (*value)[0] != '\0';
            }
        } else {
            if (const auto value = store.GetDword(key, name)) {
                // The cast undoes the one made on saving, so negative numbers survive: -1 is
                // stored as 4294967295 and read back as -1.
                field = static_cast<int>(*value);
            }
        }
    });
}

bool SaveRememberedSettings(platform::Settings& store, accounts::PasswordProtector& protector,
                            const lobby::RoomSettings& settings) {
    const std::string_view key = kCreateRoomOptionsKey;
    bool ok = true;
    VisitRemembered(settings, [&](std::string_view name, const auto& field) {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::string>) {
            // An empty password bypasses the protector and is stored as empty text.
            const std::string value =
                name == "Password" && !field.empty() ? protector.Protect(field) : field;
            // The store call stands before "&& ok" so that it runs even after a refused write; the
            // other way round, one failure would skip every later value.
            ok = store.SetString(key, name, value) && ok;
        } else if constexpr (std::is_same_v<Field, bool>) {
            // The count of 1 keeps the zero byte, so false is stored as one byte and not as an
            // empty value, which loading would ignore.
            ok = store.SetBinary(key, name, std::string(1, field ? '\1' : '\0')) && ok;
        } else {
            ok = store.SetDword(key, name, static_cast<std::uint32_t>(field)) && ok;
        }
    });
    return ok;
}

std::vector<std::string> RememberedValueNames() {
    std::vector<std::string> names;
    lobby::RoomSettings unused;
    VisitRemembered(unused, [&](std::string_view name, auto&) { names.emplace_back(name); });
    return names;
}

} // namespace qorsa::rooms
