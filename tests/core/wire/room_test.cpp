// A race room from creation to its close, with two client cores and the real server.
#include "room_wire.h"

namespace qorsa::wire_test {
namespace {

TEST_F(RoomWire, CreatedRoomReachesEveryDirectoryWithTheHostsRecord) {
    const auto sent = FullSettings("Ann");
    // The room is created without CreateAndHost, which would also join Ann, so the member list can
    // be expected empty below.
    a->commands.CreateRoom(sent);
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));

    for (WireClient* c : {a.get(), b.get()}) {
        SCOPED_TRACE(c->session.UserName());
        const RoomEntry* room = c->session.Directory().FindRoom("Monza Sprint");
        ASSERT_NE(room, nullptr);
        // What the server fills in.
        EXPECT_GT(room->RoomNumber, 0);
        EXPECT_EQ(room->RoomInfo, "127.0.0.1");
        EXPECT_EQ(room->RoomStatus, "OPEN");
        EXPECT_FALSE(room->StatusFlag);
        // Everything else as the host chose it.
        auto expected = sent;
        // The number is not known beforehand, so it is copied from the received record; with the
        // other two server values set, comparing the serialized forms covers the remaining fields.
        // FullSettings avoids the defaults so that a field lost on the way shows up here.
        expected.RoomNumber = room->RoomNumber;
        expected.RoomInfo = "127.0.0.1";
        expected.RoomStatus = "OPEN";
        EXPECT_EQ(room->Serialize(), expected.Serialize());
        EXPECT_TRUE(room->Drivers.empty());
        EXPECT_TRUE(c->Saw("rooms.Add(Monza Sprint,Ann)"));
    }
    // A search, not a comparison, because the transport's record also holds the registration, the
    // login and the settling probes.
    EXPECT_NE(a->transport.Written().find("CREATE_ROOM:" + sent.Serialize() + "\r\n"),
              std::string::npos);
}

TEST_F(RoomWire, PasswordedRoomIsAnnouncedAsSuch) {
    auto settings = FullSettings("Ann");
    settings.RoomName = "Closed Door";
    settings.Password = "letmein";
    a->commands.CreateRoom(settings);
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    const RoomEntry* room = b->session.Directory().FindRoom("Closed Door");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->RoomStatus, "PASSWORDED");
    // The lobby keeps the password itself and shows only that there is one.
    EXPECT_EQ(room->Password, "*");
}

TEST_F(RoomWire, JoiningFillsBothRoomWindowsAndTheMemberLists) {
    CreateAndHost(FullSettings("Ann"));
    // The fields are driver, in-game name, host, room, an empty one and the data rate.
    EXPECT_EQ(a->Calls("room.Joined"),
              std::vector<std::string>{"room.Joined(Ann|AnnF1|Ann|Monza Sprint||12320)"});
    EXPECT_TRUE(a->Saw("rooms.OpenRoomWindow()"));
    ASSERT_NE(a->session.CurrentRoom(), nullptr);
    EXPECT_EQ(a->session.CurrentRoom()->RoomName, "Monza Sprint");
    EXPECT_EQ(a->room.hostName, "Ann");

    BobJoins("Monza Sprint");
    // BobJoins passes false and an empty profile, and the server's line then carries his user name
    // in the second field, where Ann's has AnnF1.
    const std::string bobJoined = "room.Joined(Bob|Bob|Ann|Monza Sprint||56000-512000)";
    // Ann's log still holds her own join, so only her last entry is compared; Bob has seen just
    // the one.
    EXPECT_EQ(a->Calls("room.Joined").back(), bobJoined);
    EXPECT_EQ(b->Calls("room.Joined"), std::vector<std::string>{bobJoined});
    EXPECT_EQ(b->room.hostName, "Ann");
    EXPECT_EQ(b->session.PendingRoomName(), "Monza Sprint");

    // Bob's member list came from ROOM_DRIVERS; Ann's from her own list plus Bob's JOINED_ROOM.
    for (WireClient* c : {a.get(), b.get()}) {
        SCOPED_TRACE(c->session.UserName());
        const RoomEntry* room = c->session.CurrentRoom();
        ASSERT_NE(room, nullptr);
        // The two lists are filled along different paths. For another driver's join
        // RoomWindowStandIn adds the entry itself with ready state "0"; on the user's own join it
        // clears the list and asks the server for it. Both have to end up with the same members
        // and values.
        ASSERT_EQ(room->Drivers.size(), 2u);
        const auto& ann = room->Drivers.at("Ann");
        const auto& bob = room->Drivers.at("Bob");
        EXPECT_EQ(ann.SecondText, "AnnF1");
        EXPECT_EQ(ann.ReadyState, "0");
        EXPECT_EQ(ann.DataRate, "12320");
        EXPECT_EQ(bob.SecondText, "Bob");
        EXPECT_EQ(bob.ReadyState, "0");
        EXPECT_EQ(bob.DataRate, "56000-512000");
        // Both drivers show as in the room in everybody's drivers list.
        EXPECT_EQ(c->session.Directory().FindDriver("Ann")->Room, "Monza Sprint");
        EXPECT_EQ(c->session.Directory().FindDriver("Bob")->Room, "Monza Sprint");
    }
    EXPECT_TRUE(b->Saw("roomDrivers.Refresh()"));
}

TEST_F(RoomWire, FullRoomAndTakenProfileAreRefused) {
    auto settings = FullSettings("Ann");
    // The host takes a place too: Ann and Bob make 2, and Cid would be the third. Cid's first
    // attempt comes while a place is still free, so only the profile can be the reason for that
    // refusal.
    settings.DriverLimit = 2;
    CreateAndHost(settings);
    auto c = Online("Cid");
    // Cid's in-game profile is the host's: refused.
    c->commands.JoinRoom("Monza Sprint", true, "AnnF1", "12320");
    ASSERT_TRUE(Settle(*c));
    EXPECT_TRUE(c->Saw("rooms.RoomProfileFound()"));
    BobJoins("Monza Sprint");
    // A profile nobody in the room uses, which leaves the full room as the only ground for
    // refusal.
    c->commands.JoinRoom("Monza Sprint", true, "CidF1", "12320");
    ASSERT_TRUE(Settle(*c));
    EXPECT_TRUE(c->Saw("rooms.RoomFull()"));
    // The dot matters: "room." does not match the refusals, which are logged under "rooms.".
    EXPECT_TRUE(c->Calls("room.").empty());
    EXPECT_EQ(c->session.CurrentRoom(), nullptr);
}

TEST_F(RoomWire, LeavingAndTheHostsLeavingCloseTheRoomForEveryone) {
    CreateAndHost(FullSettings("Ann"));
    BobJoins("Monza Sprint");

    // LeaveStep sends the command and clears the session's current room at once, without waiting
    // for the server. The room.Left entry is what shows that the server's answer came back.
    b->room.LeaveStep();
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    EXPECT_EQ(b->Calls("room.Left"), std::vector<std::string>{"room.Left(Bob)"});
    EXPECT_EQ(a->Calls("room.Left"), std::vector<std::string>{"room.Left(Bob)"});
    EXPECT_EQ(b->session.CurrentRoom(), nullptr);
    ASSERT_NE(a->session.CurrentRoom(), nullptr);
    EXPECT_EQ(a->session.CurrentRoom()->Drivers.count("Bob"), 0u);
    EXPECT_EQ(a->session.Directory().FindDriver("Bob")->Room, "");

    // Bob goes back in so that the host's leaving has a member left to send out.
    BobJoins("Monza Sprint");
    b->log.Clear();
    a->room.LeaveStep();
    // Ann's leaving reaches Bob in his turn, and his RoomClosing answers with a LeaveRoom of its
    // own. Ann settles again to take in what has come for her since.
    ASSERT_TRUE(SettleAll({a.get(), b.get(), a.get()}));
    EXPECT_TRUE(b->Saw("room.Closing()"));
    EXPECT_FALSE(a->Saw("room.Closing()"));
    for (WireClient* w : {a.get(), b.get()}) {
        SCOPED_TRACE(w->session.UserName());
        EXPECT_EQ(w->session.Directory().FindRoom("Monza Sprint"), nullptr);
        EXPECT_EQ(w->session.CurrentRoom(), nullptr);
        EXPECT_TRUE(w->Saw("rooms.Remove(Monza Sprint)"));
        EXPECT_EQ(w->session.Directory().FindDriver("Ann")->Room, "");
        EXPECT_EQ(w->session.Directory().FindDriver("Bob")->Room, "");
    }
}

TEST_F(RoomWire, KickedDriverIsOutOfTheRoomOnBothSides) {
    CreateAndHost(FullSettings("Ann"));
    BobJoins("Monza Sprint");
    ASSERT_TRUE(a->commands.KickUser("Bob"));
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    EXPECT_EQ(b->Calls("room.Left"), std::vector<std::string>{"room.Left(Bob)"});
    EXPECT_EQ(b->session.CurrentRoom(), nullptr);
    // LeftRoom with the user's own name resets this flag, so a kicked driver's window closes
    // without a leaving step of his own.
    EXPECT_FALSE(b->room.open);
    ASSERT_NE(a->session.CurrentRoom(), nullptr);
    EXPECT_EQ(a->session.CurrentRoom()->Drivers.count("Bob"), 0u);
    EXPECT_EQ(a->session.Directory().FindDriver("Bob")->Room, "");
}

TEST_F(RoomWire, RefreshAfterTheGameFindsTheCurrentRoomAgain) {
    CreateAndHost(FullSettings("Ann"));
    BobJoins("Monza Sprint");
    b->log.Clear();
    // The return from the game asks for the three lists again.
    b->commands.Resume();
    b->commands.RequestDrivers();
    b->commands.RequestRooms();
    b->commands.RequestChatRooms();
    // Twice: the room's ROOM line sends the member-list request.
    ASSERT_TRUE(Settle(*b));
    // The first probe went out before the ROOM line was handled, so the member-list request
    // follows it and its answer is only covered by this second probe.
    ASSERT_TRUE(Settle(*b));
    ASSERT_NE(b->session.CurrentRoom(), nullptr);
    EXPECT_EQ(b->session.CurrentRoom()->RoomName, "Monza Sprint");
    EXPECT_EQ(b->session.CurrentRoom()->Drivers.size(), 2u);
    // Still two, so the repeated lists replaced the old entries and did not add to them.
    EXPECT_EQ(b->session.Directory().Drivers().size(), 2u);
}

TEST_F(RoomWire, RoomChatReachesEveryMemberWithoutItsPrefix) {
    CreateAndHost(FullSettings("Ann"));
    BobJoins("Monza Sprint");
    // The text is composed with "MAIN" in front, yet the room window gets it without that prefix,
    // unlike a main chat line. The semicolon turns into a comma here as well: "go; go, go" arrives
    // as "go, go, go".
    ASSERT_TRUE(
        b->commands.RoomChat(NameFont(), TextFont(), ComposeChatText("MAIN", "go; go, go")));
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    const std::string line = "room.Chat(1/240/255/Verdana|Bob|2/200/16711680/Arial|go, go, go)";
    EXPECT_EQ(a->Calls("room.Chat"), std::vector<std::string>{line});
    EXPECT_EQ(b->Calls("room.Chat"), std::vector<std::string>{line});
}

} // namespace
} // namespace qorsa::wire_test
