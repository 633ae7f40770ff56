#pragma once
// Two drivers online and a race room record that differs from the defaults everywhere.
#include "wire_rig.h"

namespace qorsa::wire_test {

// A room record with a value other than the default in every field the host chooses.
inline lobby::RoomSettings FullSettings(const std::string& host) {
    lobby::RoomSettings s(host);
    s.RoomName = "Monza Sprint";
    s.Password = "";
    s.RoomGame = 12;
    s.Class = 3;
    s.AllowGateCrashers = false;
    s.ManualDatarates = false;
    s.DriverLimit = 6;
    s.GameSpy = true;
    s.ClosedQualify = true;
    s.GT = false;
    s.NGT = false;
    s.H24 = false;
    s.TrackID = 17;
    s.WeatherValue = 2;
    s.Weather = "Dry";
    s.Practice1 = false;
    s.Practice3 = false;
    s.WarmUp = false;
    s.FullRace = false;
    s.FlagRules = false;
    s.MechFails = "Normal";
    s.MechFailsValue = 1;
    s.TyreWear = 3;
    s.FuelUsage = 4;
    s.RaceLength = 25;
    s.QuallyLaps = 6;
    s.MinimumLevelText = "Pro";
    s.MinimumLevel = 2;
    s.DistanceText = "50%";
    s.Distance = 3;
    s.NumPlayers = 20;
    s.NumSpectators = 2;
    s.Collisions = false;
    s.Steering = false;
    s.Braking = false;
    s.Spin = false;
    s.Traction = false;
    s.Clutch = false;
    s.DamageMultiplier = 50;
    s.Damage = "Semi Real";
    s.AutoGears = false;
    s.DamageValue = 1;
    return s;
}

class RoomWire : public WireTest {
protected:
    void SetUp() override {
        StartServer();
        a = Online("Ann", 56000, 512000);
        b = Online("Bob", 1024000, 8192000);
        ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    }

    // Ann creates the room and, as the rooms list does for its creator, joins it at once.
    void CreateAndHost(const lobby::RoomSettings& settings) {
        a->commands.CreateRoom(settings);
        WireClient* host = a.get();
        ASSERT_TRUE(PumpUntil({host}, [&] {
            return host->session.Directory().FindRoom(settings.RoomName) != nullptr;
        }));
        a->commands.JoinRoom(settings.RoomName, true, "AnnF1", "12320");
        // Twice for Ann: her JOINED_ROOM sends the member-list request.
        ASSERT_TRUE(SettleAll({a.get(), b.get(), a.get()}));
    }

    void BobJoins(const std::string& room) {
        b->commands.JoinRoom(room, false, "", "56000-512000");
        ASSERT_TRUE(SettleAll({b.get(), a.get(), b.get()}));
    }

    std::string Status(WireClient& c, const std::string& room) {
        const RoomEntry* r = c.session.Directory().FindRoom(room);
        return r ? r->RoomStatus : "<no room>";
    }

    std::unique_ptr<WireClient> a;
    std::unique_ptr<WireClient> b;
};

} // namespace qorsa::wire_test
