// Main chat, chat rooms and private lines between client cores through the real server.
#include "wire_rig.h"

#include "support/wire_record_print.h"

namespace qorsa::wire_test {
namespace {

// What a chat.Chat entry holds up to the text when Ann speaks: NameFont() joined with slashes, the
// sender, then TextFont(), each part ended by a bar. The values repeat those in wire_rig.h, so a
// change to either font function there has to be made here and in Bob's expected line too.
const std::string kAnnFonts = "1/240/255/Verdana|Ann|2/200/16711680/Arial|";

class ChatWire : public WireTest {
protected:
    void SetUp() override {
        StartServer();
        a = Online("Ann");
        b = Online("Bob");
        // Online() pumps only the client it is logging in, so whatever the server told Ann during
        // Bob's login is still unread here. Settling both takes it in before the logs are cleared;
        // otherwise it could turn up in the middle of a test.
        ASSERT_TRUE(SettleAll({a.get(), b.get()}));
        a->log.Clear();
        b->log.Clear();
    }

    std::unique_ptr<WireClient> a;
    std::unique_ptr<WireClient> b;
};

TEST_F(ChatWire, MainChatLineIsSeenByEveryoneTheSenderIncluded) {
    // The semicolon is expected back as a comma, while the comma already in the text stays:
    // "hello, world; again" becomes "hello, world, again".
    a->commands.Chat(NameFont(), TextFont(), ComposeChatText("MAIN", "hello, world; again"));
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    const std::string line = "chat.Chat(" + kAnnFonts + "MAIN:hello, world, again)";
    // Comparing the whole list instead of looking for the line also fails on a second copy.
    EXPECT_EQ(a->Calls("chat.Chat"), std::vector<std::string>{line});
    EXPECT_EQ(b->Calls("chat.Chat"), std::vector<std::string>{line});
}

TEST_F(ChatWire, ChatRoomIsCreatedJoinedUsedLeftAndClosed) {
    ChatRoomEntry room;
    room.Name = "Pit Lane";
    room.Description = "Setups";
    // Typed on two lines: it still travels as one command.
    room.StartupMessage = "Welcome\r\nto the pits";
    room.Visible = false;
    a->commands.CreateChatRoom(room);
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    for (WireClient* w : {a.get(), b.get()}) {
        SCOPED_TRACE(w->session.UserName());
        const ChatRoomEntry* entry = w->session.Directory().FindChatRoom("Pit Lane");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Creator, "Ann");
        EXPECT_TRUE(entry->FirstFlag);
        EXPECT_EQ(entry->Description, "Setups");
        EXPECT_EQ(entry->StartupMessage, "Welcome to the pits");
        EXPECT_FALSE(entry->Visible);
        EXPECT_TRUE(w->Saw("chat.AddRoom(Pit Lane)"));
    }

    // The creator joins; the server confirms and sends the room's greeting.
    a->commands.JoinChatRoom("Pit Lane");
    a->commands.JoinedChatRoom("Pit Lane");
    // Bob picks it from the list.
    b->commands.ActiveChatRoom("Pit Lane");
    // Bob first, so that his choice has reached Ann by the time she is settled.
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    EXPECT_TRUE(a->Saw("chat.Joined(Pit Lane)"));
    EXPECT_TRUE(a->Saw("chat.Server(Pit Lane:Welcome to the pits)"));
    EXPECT_EQ(b->session.CurrentChatRoom(), "Pit Lane");
    EXPECT_EQ(a->session.Directory().FindDriver("Bob")->ChatRoom, "Pit Lane");

    // The room name is taken from Bob's session instead of being written out, so the "Pit Lane:"
    // in the expected line also shows that ActiveChatRoom steered his chat there.
    b->commands.Chat(NameFont(), TextFont(),
                     ComposeChatText(b->session.CurrentChatRoom(), "tyre pressures?"));
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    const std::string line =
        "chat.Chat(1/240/255/Verdana|Bob|2/200/16711680/Arial|Pit Lane:tyre pressures?)";
    EXPECT_EQ(a->Calls("chat.Chat"), std::vector<std::string>{line});
    EXPECT_EQ(b->Calls("chat.Chat"), std::vector<std::string>{line});

    ASSERT_TRUE(b->commands.LeaveChatRoom("Pit Lane"));
    ASSERT_TRUE(SettleAll({b.get(), a.get()}));
    EXPECT_EQ(b->session.CurrentChatRoom(), "MAIN");
    // Ann is still in the room, so Bob's leaving only moves him back to MAIN.
    EXPECT_NE(a->session.Directory().FindChatRoom("Pit Lane"), nullptr);
    EXPECT_EQ(a->session.Directory().FindDriver("Bob")->ChatRoom, "MAIN");

    // The last one out closes it.
    ASSERT_TRUE(a->commands.LeaveChatRoom("Pit Lane"));
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));
    for (WireClient* w : {a.get(), b.get()}) {
        SCOPED_TRACE(w->session.UserName());
        EXPECT_EQ(w->session.Directory().FindChatRoom("Pit Lane"), nullptr);
        EXPECT_TRUE(w->Saw("chat.RemoveRoom(Pit Lane)"));
        EXPECT_NE(w->session.Directory().FindChatRoom("MAIN"), nullptr);
    }
}

TEST_F(ChatWire, PrivateLineGoesToThePartnerWithACopyBack) {
    a->session.SelectedDriver() = "Bob";
    ASSERT_TRUE(a->commands.DriverChat(NameFont(), TextFont(), ComposeChatText("Bob", "psst")));
    ASSERT_TRUE(SettleAll({a.get(), b.get()}));

    const auto received = b->Calls("private.");
    ASSERT_EQ(received.size(), 1u);
    const auto back = a->Calls("private.");
    ASSERT_EQ(back.size(), 1u);
    // Cuts the argument out of a logged call: for DRIVER_CHAT the head is 25 characters long, and
    // the extra 1 drops the closing bracket. The bar in the head keeps DRIVER_CHAT from matching a
    // DRIVER_CHAT_BACK call. The check is an EXPECT because a fatal ASSERT cannot stand in a
    // lambda that returns a value.
    auto argument = [](const std::string& call, const std::string& keyword) {
        const std::string head = "private.Line(" + keyword + "|";
        EXPECT_EQ(call.rfind(head, 0), 0u) << call;
        return call.substr(head.size(), call.size() - head.size() - 1);
    };
    // The partner field names the other driver of the conversation on each side.
    const ChatLineFields line{NameFont(), "Ann", TextFont(), "Bob:psst"};
    EXPECT_EQ(PrivateChatLine::Parse(argument(received[0], "DRIVER_CHAT")),
              (PrivateChatLine{"Ann", line}));
    EXPECT_EQ(PrivateChatLine::Parse(argument(back[0], "DRIVER_CHAT_BACK")),
              (PrivateChatLine{"Bob", line}));
    // Nobody else hears it.
    EXPECT_TRUE(b->Calls("chat.Chat").empty());
    EXPECT_TRUE(a->Calls("chat.Chat").empty());
}

} // namespace
} // namespace qorsa::wire_test
