/*
 * Covers the layer between the raw byte stream and the handling of lobby messages: reading the
 * server address, sending commands as single lines, joining received pieces into whole messages,
 * and giving up a connection that turns out wrong. A fake transport and a fake fetcher take the
 * place of the network, while the real dispatcher writes to a call log, so a test feeds bytes and
 * reads back the window calls they caused. The transport's events are raised by hand in the order
 * under test, which allows cuts, closings and nested receives at exact points.
 */
#include "core/lobby/lobby_connection.h"

#include "support/lobby_recorders.h"

#include <gtest/gtest.h>

using namespace qorsa::lobby;
using namespace qorsa::lobby::testing;

namespace {

using Calls = std::vector<std::string>;

struct FakeTransport : LobbyTransport {
    std::vector<std::string> log;
    std::string sent;
    bool Connect(const ServerAddress& server) override {
        log.push_back(std::string("connect ") + (server.tls ? "tls " : "") + server.host + " " +
                      std::to_string(server.port));
        // False does not mean that there is no socket: CommandsAreSingleLines sends right after
        // such a Connect and its bytes go out.
        return false;
    }
    // Appends to one string, so tests see the exact bytes with their line ends but not how they
    // were divided into calls.
    void Send(std::string_view bytes) override { sent.append(bytes); }
    void Close() override { log.push_back("close"); }
};

struct FakeFetcher : qorsa::content::TextFetcher {
    std::vector<std::string> urls;
    qorsa::content::FetchResult result{true, "10.0.0.5:4000"};
    qorsa::content::FetchResult FetchText(const std::string& url) override {
        urls.push_back(url);
        return result;
    }
};

// The connection feeding the real dispatcher, which reports to recorders.
struct ConnectionRig {
    // The order matters: the connection refers to the transport and the fetcher and reports to the
    // lobby's dispatcher, so it is declared last and destroyed first.
    LobbyRig lobby;
    FakeTransport transport;
    FakeFetcher fetcher;
    LobbyConnection connection{transport, fetcher, qorsa::content::ServiceUrls{"http://svc", "p"}};
    ConnectionRig() { connection.SetListener(&lobby.dispatcher); }
};

// The first colon splits the text, and the port is read as leading digits after optional blanks: "
// 81x" gives 81. In "h:p:1" the port text is "p:1", which has no leading digit and gives 0.
// Without a colon the whole text is the host and the port is 0.
TEST(ServerAddress, HostColonPort) {
    struct Case {
        std::string text;
        std::string host;
        int port;
    } cases[] = {
        {"10.0.0.5:4000", "10.0.0.5", 4000},
        {"10.0.0.5:4000\r\n", "10.0.0.5", 4000},
        {"lobby.example:  81x", "lobby.example", 81},
        {"nocolon", "nocolon", 0},
        {"", "", 0},
        {":4000", "", 4000},
        {"h:p:1", "h", 0},
    };
    for (const auto& c : cases) {
        const auto a = ParseServerAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
}

TEST(Connection, ConnectToLobbyReadsTheAddressFileWithAndWithoutLineEnd) {
    for (std::string body : {"10.0.0.5:4000", "10.0.0.5:4000\r\n"}) {
        ConnectionRig rig;
        rig.fetcher.result = {true, body};
        // The fake transport's Connect answers false, and so does ConnectToLobby.
        EXPECT_FALSE(rig.connection.ConnectToLobby());
        EXPECT_EQ(rig.fetcher.urls, (Calls{"http://svc/server_ip.txt"}));
        EXPECT_EQ(rig.transport.log, (Calls{"connect 10.0.0.5 4000"}));
    }
}

TEST(Connection, AFailedFetchConnectsToNothingAndAReconnectClosesTheOldSocket) {
    ConnectionRig rig;
    // The body looks like an address, but a failed fetch makes it worthless. The transport is
    // still asked to connect, with an empty host and port 0, hence the two blanks in "connect  0"
    // below.
    rig.fetcher.result = {false, "10.0.0.5:4000 partial"};
    rig.connection.ConnectToLobby();
    rig.connection.Connect("10.0.0.6:5000");
    EXPECT_EQ(rig.transport.log, (Calls{"connect  0", "close", "connect 10.0.0.6 5000"}));
}

// A connect error does not by itself hold VERSION back: after a timeout or an unreachable host it
// is still sent. Of the errors tried, the two that keep it back are an unavailable address and a
// refused connection. No outcome shows the user anything at this point.
TEST(Connection, VersionIsSentUnlessTheAddressFailed) {
    struct Case {
        int error;
        std::string sent;
    } cases[] = {
        {kSocketOk, "VERSION:2.117\r\n"},
        {kSocketTimedOut, "VERSION:2.117\r\n"},
        {kSocketHostUnreachable, "VERSION:2.117\r\n"},
        {kSocketAddressNotAvailable, ""},
        {kSocketConnectionRefused, ""},
    };
    for (const auto& c : cases) {
        ConnectionRig rig;
        rig.connection.Connect("h:1");
        rig.connection.OnConnected(c.error);
        EXPECT_EQ(rig.transport.sent, c.sent) << c.error;
        EXPECT_TRUE(rig.lobby.log.Calls().empty());
    }
}

TEST(Connection, CommandsAreSingleLines) {
    ConnectionRig rig;
    // A command given before Connect is dropped and not queued, which is why LOGIN appears just
    // once in the final text.
    rig.connection.SendCommand("LOGIN:Bob,pw");
    EXPECT_EQ(rig.transport.sent, "") << "no socket yet";
    rig.connection.Connect("h:1");
    rig.connection.SendCommand("LOGIN:Bob,pw");
    // Each carriage return and each line feed becomes its own blank, so "\r\n" leaves two blanks
    // and the final "\n" leaves one before the real line end. Semicolons within a command, as in
    // GAME below, pass through untouched.
    rig.connection.SendCommand("CHAT:0,200,0,Arial,Bob,0,200,0,Arial,MAIN:a\r\nLOGOUT:Bob\n");
    rig.connection.SendCommand("GAME:Ace:F1 2002,Ace,12,3,40;12,5,41;");
    EXPECT_EQ(rig.transport.sent, "LOGIN:Bob,pw\r\n"
                                  "CHAT:0,200,0,Arial,Bob,0,200,0,Arial,MAIN:a  LOGOUT:Bob \r\n"
                                  "GAME:Ace:F1 2002,Ace,12,3,40;12,5,41;\r\n");
}

// Every way of cutting a burst into two or three receives gives the same messages; a burst that
// lacks the final ";" needs the idle flush for its last message.
TEST(Connection, ReceivesAreJoinedAtAnyCut) {
    const std::string messages = "SERVER_CHAT:MAIN:one;CHAT:0,200,0,Arial,Ace,0,200,0,Arial,"
                                 "MAIN:two, three;SOLO_STOPPED:four";
    const Calls expected = {"chat.Server(MAIN:one)",
                            "chat.Chat(0/200/0/Arial|Ace|0/200/0/Arial|MAIN:two, three)",
                            "room.SoloStopped(four)"};
    for (std::string burst : {messages + ";", messages}) {
        // The first cut visits each position and the second moves in steps of 7 to keep the number
        // of pairs down. Where the cuts are equal the middle piece is empty, which covers the case
        // of two receives.
        for (size_t cut1 = 0; cut1 <= burst.size(); ++cut1) {
            for (size_t cut2 = cut1; cut2 <= burst.size(); cut2 += 7) {
                ConnectionRig rig;
                rig.connection.OnData(burst.substr(0, cut1));
                rig.connection.OnData(burst.substr(cut1, cut2 - cut1));
                rig.connection.OnData(burst.substr(cut2));
                // Stands for the idle flush. With a closing ";" nothing is held by now, and the
                // call must then add no message.
                rig.connection.FlushHeldData();
                // An assertion that stops the test, as one broken cut would otherwise tend to
                // repeat for many others.
                ASSERT_EQ(rig.lobby.log.Calls(), expected)
                    << burst << " cut at " << cut1 << "," << cut2;
                EXPECT_EQ(rig.connection.HeldBytes(), 0u);
            }
        }
    }
}

TEST(Connection, TheUnterminatedTailWaitsForMoreData) {
    ConnectionRig rig;
    rig.connection.OnData("SERVER_CHAT:MAIN:a;SOLO_STO");
    EXPECT_EQ(rig.lobby.log.Calls(), (Calls{"chat.Server(MAIN:a)"}));
    // "SOLO_STO" is 8 bytes. The complete message before it was handled at once and is no longer
    // held.
    EXPECT_EQ(rig.connection.HeldBytes(), 8u);
    rig.connection.OnData("PPED:b;");
    EXPECT_EQ(rig.lobby.log.Calls(), (Calls{"chat.Server(MAIN:a)", "room.SoloStopped(b)"}));
}

TEST(Connection, AZeroByteEndsTheReceive) {
    ConnectionRig rig;
    // The length is passed because a string built from the bare literal would stop at the zero
    // byte.
    rig.connection.OnData(std::string("SERVER_CHAT:MAIN:a;SERVER_CHAT:MAIN:b\0;LEFT_ROOM:c;", 50));
    // The text before the zero byte was held as an open message, and this ";" completes it. What
    // followed the zero byte in the same receive is gone, so LEFT_ROOM does not show up.
    rig.connection.OnData(";");
    EXPECT_EQ(rig.lobby.log.Calls(), (Calls{"chat.Server(MAIN:a)", "chat.Server(MAIN:b)"}));
}

TEST(Connection, TheHeldTailIsBounded) {
    ConnectionRig rig;
    // A message that never ends, in small pieces.
    const std::string piece(1000, 'x');
    rig.connection.OnData("SOLO_STOPPED:");
    // The 13 characters of "SOLO_STOPPED:" already fed.
    size_t fed = 13;
    while (fed < kReceiveBufferSize + 5000) {
        rig.connection.OnData(piece);
        fed += piece.size();
        ASSERT_LT(rig.connection.HeldBytes(), kReceiveBufferSize);
    }
    // Exactly one message so far: reaching the buffer size forced out the held bytes, and the
    // pieces after that have no end yet. The message's text is the full buffer less the 13
    // characters of its command.
    ASSERT_EQ(rig.lobby.log.Calls().size(), 1u);
    // The first buffer-full was handled as it stood.
    EXPECT_EQ(rig.lobby.log.Calls()[0].size(),
              std::string("room.SoloStopped()").size() + kReceiveBufferSize - 13);
}

// The last line has no ";" and is still shown, ahead of the reset line, so words sent just before
// a close are not lost. A hang-up before any answer is treated differently, as a refusal.
TEST(Connection, ClosingHandlesTheTailThenTheResetLine) {
    ConnectionRig rig;
    rig.connection.Connect("h:1");
    rig.connection.OnData("SERVER_CHAT:MAIN:last words");
    rig.connection.OnClosed();
    EXPECT_EQ(rig.lobby.log.Calls(),
              (Calls{"chat.Server(MAIN:last words)",
                     "chat.Server(MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND "
                     "RECONNECT.)",
                     "prompt.Status(Connecting To QORSA Server...)"}));
}

// If the old tail were kept, the two pieces would join into one chat line reading
// "MAIN:halfSOLO_STOPPED:x".
TEST(Connection, ANewConnectionDropsTheOldTail) {
    ConnectionRig rig;
    rig.connection.Connect("h:1");
    rig.connection.OnData("SERVER_CHAT:MAIN:half");
    rig.connection.Connect("h:1");
    rig.connection.OnData("SOLO_STOPPED:x;");
    EXPECT_EQ(rig.lobby.log.Calls(), (Calls{"room.SoloStopped(x)"}));
}

// A handler may run a nested event loop (a modal box) in which the next receive arrives; every
// message is still handled exactly once.
TEST(Connection, AReceiveInsideAHandlerIsHandledOnce) {
    ConnectionRig rig;
    struct Nesting : RoomView {
        LobbyConnection* connection = nullptr;
        CallLog* log = nullptr;
        bool IsOpen() const override { return true; }
        void JoinedRoom(const JoinedRoomFields&) override {}
        void ShowServerLine(const std::string&) override {}
        void ShowChatLine(const ChatLineFields&) override {}
        void RunStartStep() override {}
        void HostResumed() override {}
        void SoloStopped(const std::string& t) override {
            log->Add("solo(" + t + ")");
            if (t == "nest") {
                // The outer burst ended with an open "SOLO_STOPPED:", so the "A;" received here
                // completes it. That works because the open tail is set aside before the handlers
                // run.
                connection->OnData("A;SOLO_STOPPED:C;SOLO_STOPPED:D");
            }
        }
        void SoloTerminated() override {}
        void LeftRoom(const std::string&) override {}
        void RoomClosing() override {}
        void CloseWindow() override {}
    } nesting;
    nesting.connection = &rig.connection;
    nesting.log = &rig.lobby.log;
    rig.lobby.windows.room = &nesting;
    rig.connection.OnData("SOLO_STOPPED:nest;SOLO_STOPPED:B;SOLO_STOPPED:");
    rig.connection.OnData(";");
    // The nested receive handles its complete messages, A and C, right away. The outer call then
    // goes on with B, and D waits for the ";" that comes last.
    EXPECT_EQ(rig.lobby.log.Calls(),
              (Calls{"solo(nest)", "solo(A)", "solo(C)", "solo(B)", "solo(D)"}));
}

} // namespace

TEST(ServerAddress, ATlsSchemeAsksForTls) {
    struct Case {
        std::string text;
        ServerAddress expected;
    } cases[] = {
        {"tls://lobby.example:20000\r\n", {"lobby.example", 20000, true}},
        {"tls://10.0.0.5:443", {"10.0.0.5", 443, true}},
        {"lobby.example:20000", {"lobby.example", 20000, false}},
        // Only the scheme at the start counts; anything else is a host as it stands.
        {"TLS://lobby.example:1", {"TLS", 0, false}},
        {" tls://lobby.example:1", {" tls", 0, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseServerAddress(c.text), c.expected) << c.text;
    }
}

// The connection gives up before anything but VERSION went out, says why naming the host, and
// sends nothing more on that socket.
TEST(Connection, ALobbyThatIsNotWhatItsAddressSaysIsRefused) {
    struct Case {
        const char* what;
        const char* address;
        std::function<void(LobbyConnection&)> happen;
        TlsRefusal reason;
    };
    const Case cases[] = {
        {"a wrong name", "tls://lobby.example:1",
         [](LobbyConnection& c) { c.OnTlsRefused(TlsRefusal::WrongName); }, TlsRefusal::WrongName},
        {"a TLS alert to a plain address", "lobby.example:1",
         [](LobbyConnection& c) {
             c.OnConnected(kSocketOk);
             // The length keeps the zero byte in the data, where the bare literal would end early.
             c.OnData(std::string("\x15\x03\x01\x00\x02\x02\x46", 7));
         },
         TlsRefusal::ServerSpeaksTls},
        {"a hang-up before any answer", "lobby.example:1",
         [](LobbyConnection& c) {
             // Connected and then closed with no data between, which is what sets this apart from
             // a connection reset later on.
             c.OnConnected(kSocketOk);
             c.OnClosed();
         },
         TlsRefusal::ClosedAtOnce},
    };
    for (const Case& c : cases) {
        ConnectionRig rig;
        rig.connection.Connect(c.address);
        c.happen(rig.connection);
        rig.connection.SendCommand("LOGIN:ann,pw");
        // Looks for LOGIN alone, because VERSION may already have gone out once a plain connection
        // was made.
        EXPECT_EQ(rig.transport.sent.find("LOGIN"), std::string::npos) << c.what;
        const std::string text = TlsRefusalText("lobby.example", c.reason);
        // The reason appears in the status line and in a box and nowhere else, so the usual reset
        // line must not follow a refusal.
        EXPECT_EQ(rig.lobby.log.Calls(),
                  (Calls{"prompt.Status(" + text + ")", "prompt.Box(" + text + ")"}))
            << c.what;
        EXPECT_EQ(rig.transport.log.back(), "close") << c.what;
    }
    EXPECT_EQ(TlsRefusalText("lobby.example", TlsRefusal::Expired),
              "Cannot connect to the QORSA Server at lobby.example: its certificate has expired. "
              "Nothing was sent.");
}

// Lobby holds a value after Connect was given a host, and a refusal takes it away again. The
// address ":4000" parses to an empty host, so it counts as no lobby although Connect was called.
TEST(Connection, APasswordHasALobbyToGoToOnlyWhileConnectedToAHost) {
    ConnectionRig rig;
    EXPECT_FALSE(rig.connection.Lobby().has_value()) << "never connected";
    rig.connection.Connect(":4000");
    EXPECT_FALSE(rig.connection.Lobby().has_value()) << "no host";
    rig.connection.Connect("tls://lobby.example:4000");
    EXPECT_EQ(rig.connection.Lobby(), (ServerAddress{"lobby.example", 4000, true}));
    rig.connection.OnTlsRefused(TlsRefusal::Expired);
    EXPECT_FALSE(rig.connection.Lobby().has_value()) << "refused";
}
