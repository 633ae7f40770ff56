// The room status through a race, as every client's directory sees it.
#include "room_wire.h"

namespace qorsa::wire_test {
namespace {

TEST_F(RoomWire, RaceStartAndEndChangeTheRoomStatusEverywhere) {
    CreateAndHost(FullSettings("Ann"));
    BobJoins("Monza Sprint");
    auto c = Online("Cid");
    ASSERT_TRUE(SettleAll({a.get(), b.get(), c.get()}));

    a->commands.StartRace("Monza Sprint");
    ASSERT_TRUE(SettleAll({a.get(), b.get(), c.get()}));
    EXPECT_EQ(a->log.Count("room.Start()"), 1);
    EXPECT_EQ(b->log.Count("room.Start()"), 1);
    EXPECT_TRUE(c->Calls("room.").empty());
    // Launched, the race itself not yet on: late drivers may still connect, except that this
    // room turns gate-crashers away.
    for (WireClient* w : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(Status(*w, "Monza Sprint"), "PRACTICE CLOSED") << w->session.UserName();
    }

    a->commands.Suspend();
    b->commands.Suspend();
    // Bob's suspension is through before the race starts, so that what it tells Ann comes before
    // her own settling answer.
    ASSERT_TRUE(Settle(*b));
    ASSERT_TRUE(a->commands.RaceStarted());
    ASSERT_TRUE(SettleAll({a.get(), b.get(), c.get()}));
    for (WireClient* w : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(Status(*w, "Monza Sprint"), "RACING") << w->session.UserName();
        EXPECT_EQ(w->session.Directory().FindDriver("Bob")->UserStatus, "RACING");
    }
    EXPECT_TRUE(a->Saw("roomDrivers.Ready(Bob|1)"));
    EXPECT_TRUE(c->Saw("rooms.Update(Monza Sprint)"));

    ASSERT_TRUE(a->commands.RaceEnded());
    ASSERT_TRUE(SettleAll({a.get(), b.get(), c.get()}));
    for (WireClient* w : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(Status(*w, "Monza Sprint"), "PRACTICE CLOSED") << w->session.UserName();
    }

    // The host's game has closed: the room waits for the next start.
    a->commands.Resume();
    ASSERT_TRUE(SettleAll({a.get(), b.get(), c.get()}));
    EXPECT_TRUE(b->Saw("room.HostResumed()"));
    for (WireClient* w : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(Status(*w, "Monza Sprint"), "OPEN") << w->session.UserName();
    }
}

TEST_F(RoomWire, OpenRoomKeepsGateCrashersWelcomeAfterTheLaunch) {
    auto settings = FullSettings("Ann");
    settings.AllowGateCrashers = true;
    CreateAndHost(settings);
    a->commands.StartRace("Monza Sprint");
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    EXPECT_EQ(Status(*b, "Monza Sprint"), "PRACTICE");
    // A driver who joins now finds the host launched and connects late.
    BobJoins("Monza Sprint");
    b->commands.Launch();
    ASSERT_TRUE(Settle(*b));
    EXPECT_EQ(b->log.Count("room.Start()"), 1);
}

} // namespace
} // namespace qorsa::wire_test
