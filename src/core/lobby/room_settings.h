#pragma once
// The record of one race room: what the host fills in, what CREATE_ROOM sends and what ROOM and
// ROOM_CREATED carry, plus the room's members, which never travel with it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobby {

// One member of a room, all four values as the server sends them.
struct RoomDriverEntry {
    std::string Name;
    std::string SecondText;
    // "0" for a driver who has just joined; later the decimal text from ROOM_DRIVERS.
    std::string ReadyState;
    std::string DataRate;

    bool operator==(const RoomDriverEntry&) const = default;
};

// The 58 fields are declared in wire order. Text/position pairs (Weather/WeatherValue and the
// like) always name the same entry of the value lists below.
struct RoomSettings {
    // Defaults of a new record; `hostName` is the logged-in driver.
    explicit RoomSettings(std::string_view hostName = {});

    int RoomNumber = 0;
    std::string HostName;
    bool StatusFlag = false;
    std::string GameVersion = "1.000";
    // The host's network address, filled in by the server.
    std::string RoomInfo;
    std::string RoomStatus;
    std::string RoomName;
    std::string Password;
    int RoomGame = 0;
    int Class = 0;
    bool AllowGateCrashers = true;
    bool ManualDatarates = true;
    int DriverLimit = 4;
    bool Ranked = false;
    bool GameSpy = false;
    bool ClosedQualify = false;
    bool GT = true;
    bool NGT = true;
    // Wire field "24H".
    bool H24 = true;
    int TrackID = 0;
    int WeatherValue = 0;
    std::string Weather;
    bool Practice1 = true;
    bool Practice2 = true;
    bool Practice3 = true;
    bool Practice4 = true;
    bool Qually = true;
    bool WarmUp = true;
    bool FullRace = true;
    bool FlagRules = true;
    std::string MechFails;
    int MechFailsValue = 0;
    int TyreWear = 1;
    int FuelUsage = 1;
    // Percent of the track's full race distance.
    int RaceLength = 10;
    int QuallyLaps = 3;
    std::string MinimumLevelText;
    int MinimumLevel = 0;
    std::string DistanceText;
    int Distance = 0;
    int NumPlayers = 11;
    int NumSpectators = 8;
    bool Collisions = true;
    bool Steering = true;
    bool OppositeLock = true;
    bool Braking = true;
    bool Stability = true;
    bool Spin = true;
    bool Invunerability = true;
    bool AutoShifting = true;
    bool Traction = true;
    bool AntiLock = true;
    bool PitLane = true;
    bool Clutch = true;
    int DamageMultiplier = 100;
    std::string Damage;
    bool AutoGears = true;
    int DamageValue = 0;

    // Members now in the room, by driver name; copied with the record, never serialised.
    std::map<std::string, RoomDriverEntry> Drivers;

    bool operator==(const RoomSettings&) const = default;

    // The wire text: the 58 fields joined by ",".
    std::string Serialize() const;
    // Reads a wire text; missing fields become 0, N or empty, the last takes the rest.
    // The members are left empty.
    static RoomSettings Parse(std::string_view text);
};

// Value lists, position 0 first. `f12002Family` selects the F1 2002 family's list.
const std::vector<std::string>& WeatherList(bool f12002Family);
const std::vector<std::string>& MechFailsList(bool f12002Family);
const std::vector<std::string>& MinimumLevelList(bool f12002Family);
// The `Distance` code is the position.
const std::vector<std::string>& DistanceList(bool f12002Family);
const std::vector<std::string>& DamageList(bool f12002Family);

// Laps shown for an F1 2002 family race: the track's full race laps scaled by `RaceLength`.
int RaceLaps(int fullRaceLaps, int raceLength);

} // namespace qorsa::lobby
