/*
 * Turns a room's settings into one text record and back, and supplies the option labels and the
 * lap calculation that go with them. Serialize and Parse walk the same field list with a different
 * visitor, so the position in that list is the wire format. The label functions pick one of two
 * fixed lists by game family.
 */
#include "core/lobby/room_settings.h"

#include "core/common/text_fields.h"

namespace qorsa::lobby {

namespace {

// Must equal the number of visits below, since Reader uses it to recognise the last field. If a
// field were added without raising it, the field before the last would swallow the rest of the
// text.
constexpr int kWireFieldCount = 58;

// The one list of the wire fields in wire order, shared by writing and reading so the two can
// never disagree.
template <class Settings, class Visitor> void VisitWireFields(Settings& s, Visitor&& v) {
    v(s.RoomNumber);
    v(s.HostName);
    v(s.StatusFlag);
    v(s.GameVersion);
    v(s.RoomInfo);
    v(s.RoomStatus);
    v(s.RoomName);
    v(s.Password);
    v(s.RoomGame);
    v(s.Class);
    v(s.AllowGateCrashers);
    v(s.ManualDatarates);
    v(s.DriverLimit);
    v(s.Ranked);
    v(s.GameSpy);
    v(s.ClosedQualify);
    v(s.GT);
    v(s.NGT);
    v(s.H24);
    v(s.TrackID);
    v(s.WeatherValue);
    v(s.Weather);
    v(s.Practice1);
    v(s.Practice2);
    v(s.Practice3);
    v(s.Practice4);
    v(s.Qually);
    v(s.WarmUp);
    v(s.FullRace);
    v(s.FlagRules);
    v(s.MechFails);
    v(s.MechFailsValue);
    v(s.TyreWear);
    v(s.FuelUsage);
    v(s.RaceLength);
    v(s.QuallyLaps);
    v(s.MinimumLevelText);
    v(s.MinimumLevel);
    v(s.DistanceText);
    v(s.Distance);
    v(s.NumPlayers);
    v(s.NumSpectators);
    v(s.Collisions);
    v(s.Steering);
    v(s.OppositeLock);
    v(s.Braking);
    v(s.Stability);
    v(s.Spin);
    v(s.Invunerability);
    v(s.AutoShifting);
    v(s.Traction);
    v(s.AntiLock);
    v(s.PitLane);
    v(s.Clutch);
    v(s.DamageMultiplier);
    v(s.Damage);
    v(s.AutoGears);
    v(s.DamageValue);
}

// The member's declared type picks the overload, so changing an int member to bool also changes
// how it is written.
struct Writer {
    common::RecordWriter out;
    void operator()(int value) { out.Int(value); }
    void operator()(bool value) { out.Flag(value); }
    void operator()(const std::string& value) { out.Text(value); }
};

struct Reader {
    common::RecordReader in;
    int index = 0;

    std::string Next() {
        // The last field takes whatever remains, commas included.
        return ++index == kWireFieldCount ? in.Rest() : in.Text();
    }
    void operator()(int& value) { value = common::AtoI(Next()); }
    void operator()(bool& value) { value = common::IsFlag(Next()); }
    void operator()(std::string& value) { value = Next(); }
};

} // namespace

// A host called "Ann" gets the room name "Ann's Room".
RoomSettings::RoomSettings(std::string_view hostName)
    : HostName(hostName), RoomName(std::string(hostName) + "'s Room") {}

std::string RoomSettings::Serialize() const {
    Writer writer;
    VisitWireFields(*this, writer);
    return writer.out.Str();
}

RoomSettings RoomSettings::Parse(std::string_view text) {
    RoomSettings settings;
    Reader reader{common::RecordReader(text)};
    VisitWireFields(settings, reader);
    return settings;
}

// The returned reference stays valid for the rest of the program, as the lists are function-local
// statics built on the first call.
const std::vector<std::string>& WeatherList(bool f12002Family) {
    static const std::vector<std::string> family = {"Changing Weather", "2002 Season", "Dry",
                                                    "Overcast",         "Raining",     "Monsoon"};
    static const std::vector<std::string> other = {"Sun",        "Overcast", "Rain",
                                                   "Changeable", "Random",   "Real"};
    return f12002Family ? family : other;
}

// The other family gets an empty list, so check the size before indexing. The three lists below
// are the reverse: empty for the f12002 family.
const std::vector<std::string>& MechFailsList(bool f12002Family) {
    static const std::vector<std::string> family = {"Off", "Normal", "Time Scaled", "2002 Season"};
    static const std::vector<std::string> other;
    return f12002Family ? family : other;
}

const std::vector<std::string>& MinimumLevelList(bool f12002Family) {
    static const std::vector<std::string> family;
    static const std::vector<std::string> other = {"Beginner", "Amateur", "Pro", "Expert"};
    return f12002Family ? family : other;
}

const std::vector<std::string>& DistanceList(bool f12002Family) {
    static const std::vector<std::string> family;
    static const std::vector<std::string> other = {"3 Laps", "10%", "25%", "50%", "100%"};
    return f12002Family ? family : other;
}

const std::vector<std::string>& DamageList(bool f12002Family) {
    static const std::vector<std::string> family;
    static const std::vector<std::string> other = {"None", "Semi Real", "Real"};
    return f12002Family ? family : other;
}

// Multiplying in long long before dividing avoids int overflow and keeps precision. The result is
// rounded down: 53 laps at 50 give 26, and 5 laps at 10 give 0.
int RaceLaps(int fullRaceLaps, int raceLength) {
    return static_cast<int>(static_cast<long long>(fullRaceLaps) * raceLength / 100);
}

} // namespace qorsa::lobby
