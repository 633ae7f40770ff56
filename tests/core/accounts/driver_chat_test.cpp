// Private lines, the lines held per sender, the drivers list rules and the profile requests.
#include "core/accounts/driver_list.h"
#include "core/accounts/driver_private_chat.h"
#include "core/accounts/driver_profile.h"
#include "support/lobby_recorders.h"

#include <gtest/gtest.h>

#include <array>

using namespace qorsa::accounts;
using qorsa::lobby::ChatLineFields;
using Career = qorsa::lobby::CareerRecord;
using qorsa::lobby::DriverEntry;
using qorsa::lobby::LobbySession;
using qorsa::lobby::testing::Line;

namespace {

// Tests how private chat lines are parsed, drawn or held, how rows of the drivers and teams lists
// are made, and how career answers are matched to requests. RecView notes the calls made on it as
// strings, so a comparison covers their order as well as their content. ChatRig puts a chat
// between a session, a store of held lines and such a view, and ProfileRig does the like for the
// career model and a recording sender. The chat tests set the selected driver and the view's flags
// before they pass a line in, because these decide whether it is drawn or held.
struct RecView : PrivateChatView {
    bool profileOpen = true;
    bool minimised = false;
    // The driver whose career has not come yet, so he has no pane.
    std::string paneless;
    // Holds one string per drawing or signalling call, oldest first, so comparing the whole vector
    // also catches a call too many. The three const questions leave no entry.
    std::vector<std::string> calls;
    bool IsProfileOpen() const override { return profileOpen; }
    // With paneless left empty, any partner with a name has a pane, so a test sets it only to take
    // one driver's pane away.
    bool HasPane(const std::string& partner) const override { return partner != paneless; }
    void DrawPrivateLine(const ChatLineFields& l) override { calls.push_back("draw " + Line(l)); }
    void ShowBalloon(const std::string& t) override { calls.push_back("balloon " + t); }
    void ScrollDriverIntoView(const std::string& n) override { calls.push_back("scroll " + n); }
    bool IsMainMinimised() const override { return minimised; }
    void StartAttentionTimer() override { calls.push_back("attention"); }
};

constexpr const char* kFonts = "1,240,255,Verdana";
// Builds the argument of a line Bob sends to Ann: the addressee, four font fields, the sender,
// four more font fields, then the text. The text comes last because it may hold commas itself, as
// "hi, there: you" does.
std::string FromB(const std::string& text) {
    return std::string("Ann,") + kFonts + ",Bob,2,200,16711680,Arial," + text;
}

// The word before the first colon of the text is replaced by the partner's name, so "MAIN:hi,
// there: you" becomes "Bob:hi, there: you". Text with no colon leaves just "Bob:". An empty
// argument must still give a usable line, with an empty partner.
TEST(PrivateLines, ParseRoutesToThePartner) {
    struct Case {
        const char* keyword;
        std::string argument;
        bool back;
        // A received line names the partner as its sender, in the sixth field; the user's own line
        // coming back names him as the addressee, in the first. Without that difference Ann's own
        // words would be filed under Ann.
        const char* partner;
        // Font fields that are missing or not numbers fall back to 0/160/0, as "x,y,z" shows, and
        // a face of forty letters is cut short.
        const char* line;
    } cases[] = {
        {"DRIVER_CHAT", FromB("MAIN:hi, there: you"), false, "Bob",
         "1/240/255/Verdana|Bob|2/200/16711680/Arial|Bob:hi, there: you"},
        // The user's own line names the partner in field 1.
        {"DRIVER_CHAT_BACK", std::string("Bob,") + kFonts + ",Ann,0,200,0,Arial,MAIN:yo", true,
         "Bob", "1/240/255/Verdana|Ann|0/200/0/Arial|Bob:yo"},
        {"DRIVER_CHAT", FromB("no prefix"), false, "Bob",
         "1/240/255/Verdana|Bob|2/200/16711680/Arial|Bob:"},
        {"DRIVER_CHAT", "Ann,x,y,z," + std::string(40, 'F') + ",Bob", false, "Bob",
         "0/160/0/FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF|Bob|0/160/0/|Bob:"},
        {"DRIVER_CHAT", "", false, "", "0/160/0/||0/160/0/|:"},
    };
    for (const auto& c : cases) {
        const PrivateLine p = ParsePrivateLine(c.keyword, c.argument, "Ann");
        EXPECT_EQ(p.back, c.back) << c.argument;
        EXPECT_EQ(p.partner, c.partner) << c.argument;
        EXPECT_EQ(Line(p.line), c.line) << c.argument;
    }
    // Only the first colon ends the route; later ones belong to what the driver wrote.
    EXPECT_EQ(UnroutedText("Bob:hi: there"), "hi: there");
}

struct ChatRig {
    LobbySession session;
    PendingPrivateLines pending;
    RecView view;
    // Declared last because it is built from the three members above: they are initialised before
    // it and destroyed after it.
    PrivateChat chat{session, pending, &view};
    ChatRig() { session.UserName() = "Ann"; }
};

TEST(PrivateLines, LinesFromAnotherDriverWaitInArrivalOrder) {
    ChatRig rig;
    // Neither sender is the selected driver, so their lines are held although the window is open
    // and both have panes.
    rig.session.SelectedDriver() = "Cid";
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:one"));
    rig.chat.PrivateLine("DRIVER_CHAT", "Ann,0,200,0,Arial,Abe,0,200,0,Arial,MAIN:first");
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:two"));
    EXPECT_EQ(rig.view.calls, (std::vector<std::string>{"scroll Bob", "scroll Abe", "scroll Bob"}));
    // Senders come out by name and not by arrival: Bob wrote first, yet Abe leads. Arrival order
    // is kept within one sender's lines.
    EXPECT_EQ(rig.pending.Senders(), (std::vector<std::string>{"Abe", "Bob"}));

    const auto lines = rig.pending.Take("Bob").lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "Bob:one");
    EXPECT_EQ(lines[1].Text, "Bob:two");
    EXPECT_FALSE(rig.pending.Has("Bob"));
    // Take empties the sender's entry, so a second Take gives no lines instead of failing, and
    // Abe's entry is left alone.
    EXPECT_TRUE(rig.pending.Take("Bob").lines.empty());
    EXPECT_TRUE(rig.pending.Has("Abe"));
}

// Drivers who write faster than the user opens their profiles: what is held stays within its
// caps per sender, in lines in all and in bytes in all, the oldest dropped first, and the count of
// dropped lines comes out with the sender's lines for his pane to tell.
TEST(PrivateLines, HeldLinesStayWithinTheirCapsOldestDroppedFirst) {
    // Eleven senders with 100 lines each make 1100, cut to 1000. The 100 oldest are nine full
    // turns of eleven plus one more line of A, so A loses 10 and the others 9. In the byte case
    // 300 lines are sent and 261 fit, so 39 go, 13 from each sender.
    struct Case {
        const char* what;
        std::vector<std::string> senders;
        int linesEach; // sent in turns, one line of each sender per turn
        std::size_t textBytes;
        // Per sender: lines kept, lines dropped, the turn of his first kept line.
        std::vector<std::array<std::size_t, 3>> expected;
    } cases[] = {
        {"one sender over his cap", {"Bob"}, 105, 10, {{100, 5, 5}}},
        {"eleven senders at their cap",
         {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"},
         100,
         10,
         {{90, 10, 10},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9},
          {91, 9, 9}}},
        // A line of A weighs 4013 bytes (name, routed text, two faces): 261 fit in a MiB.
        {"long lines over the bytes",
         {"A", "B", "C"},
         100,
         4000,
         {{87, 13, 13}, {87, 13, 13}, {87, 13, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatRig rig;
        rig.session.SelectedDriver() = "Nobody";
        // The turns must be the outer loop. Sent one sender after another, A's lines would all be
        // the oldest, and A alone would bear the loss in the case of eleven senders.
        for (int turn = 0; turn < c.linesEach; ++turn) {
            for (const std::string& sender : c.senders) {
                // The turn number at the front tells later which lines survived, and the bar ends
                // it, so turn 1 cannot be taken for turn 10. Padding to an exact length makes the
                // byte count predictable.
                std::string text = std::to_string(turn) + "|";
                text.resize(c.textBytes, 'x');
                rig.chat.PrivateLine("DRIVER_CHAT",
                                     "Ann,0,200,0,Arial," + sender + ",0,200,0,Arial,MAIN:" + text);
            }
        }
        // The totals are compared while everything is still held, because each Take below lowers
        // them.
        EXPECT_LE(rig.pending.Lines(), PendingPrivateLines::kMaxLines);
        EXPECT_LE(rig.pending.Bytes(), PendingPrivateLines::kMaxBytes);
        for (std::size_t i = 0; i < c.senders.size(); ++i) {
            const std::string& sender = c.senders[i];
            const HeldPrivateLines held = rig.pending.Take(sender);
            // This has to stop the test on a mismatch, since front() and back() below need at
            // least one line.
            ASSERT_EQ(held.lines.size(), c.expected[i][0]) << sender;
            EXPECT_EQ(held.dropped, c.expected[i][1]) << sender;
            // rfind from position 0 can match only at the very start, so this asks whether the
            // text begins with the sender and the first turn expected to survive.
            EXPECT_EQ(held.lines.front().Text.rfind(
                          sender + ":" + std::to_string(c.expected[i][2]) + "|", 0),
                      0u)
                << sender;
            // The newest line has to be there in each case: dropping makes room at the old end and
            // does not turn the arriving line away.
            EXPECT_EQ(held.lines.back().Text.rfind(
                          sender + ":" + std::to_string(c.linesEach - 1) + "|", 0),
                      0u)
                << sender;
        }
        // Once all senders are taken, both totals must be back at zero. If Take left part of a
        // sender's weight behind, later lines would meet the caps too early.
        EXPECT_TRUE(rig.pending.Empty());
        EXPECT_EQ(rig.pending.Lines(), 0u);
        EXPECT_EQ(rig.pending.Bytes(), 0u);
    }
    // With nothing dropped the notice is empty, so a pane has nothing to show; one line takes the
    // singular wording.
    EXPECT_EQ(DroppedLinesNotice(0), "");
    EXPECT_EQ(DroppedLinesNotice(1), "1 earlier line was not kept: at most 100 lines of a driver "
                                     "wait while his profile is closed.");
    EXPECT_EQ(DroppedLinesNotice(5), "5 earlier lines were not kept: at most 100 lines of a driver "
                                     "wait while his profile is closed.");
}

TEST(PrivateLines, TheWaitingSignNamesTheSendersAndFollowsEachChange) {
    ChatRig rig;
    std::vector<std::string> signs;
    // The callback reads the senders itself, so the store has to be changed before it is called:
    // the first sign already names Bob.
    rig.pending.SetOnChange([&] { signs.push_back(WaitingLinesSign(rig.pending.Senders())); });
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:one"));
    // A second line of the same sender changes nothing the sign says.
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:two"));
    rig.chat.PrivateLine("DRIVER_CHAT", "Ann,0,200,0,Arial,Abe,0,200,0,Arial,MAIN:first");
    // A third sender is where the sign stops naming people: two names are shown and the rest
    // counted, so Cid makes "Abe, Bob and 1 more" and Dan makes it 2.
    rig.pending.Add("Cid", {});
    rig.pending.Add("Dan", {});
    rig.pending.Take("Abe");
    // Taking a sender who holds nothing is no change and gives no sign. With Bob's second line
    // that makes two silent calls, so ten calls yield eight signs.
    rig.pending.Take("Nobody");
    // Emptying the store one by one goes back through the wordings, from "and 1 more" to two
    // names, to one, and finally to the empty text that clears the sign.
    for (const char* name : {"Bob", "Cid", "Dan"}) {
        rig.pending.Take(name);
    }
    EXPECT_EQ(signs, (std::vector<std::string>{
                         "Private message waiting from Bob",
                         "Private messages waiting from Abe and Bob",
                         "Private messages waiting from Abe, Bob and 1 more",
                         "Private messages waiting from Abe, Bob and 2 more",
                         "Private messages waiting from Bob, Cid and 1 more",
                         "Private messages waiting from Cid and Dan",
                         "Private message waiting from Dan",
                         "",
                     }));
}

TEST(PrivateLines, WhatHappensToEachLine) {
    struct Case {
        const char* what;
        const char* keyword;
        std::string argument;
        const char* selected;
        bool profileOpen, background, minimised;
        // A received line is drawn only if its sender is selected and the window is open. The
        // user's own line needs just the open window: it is drawn for Bob even while Cid is
        // selected. With background and minimised both set, the order is balloon, scroll,
        // attention.
        std::vector<std::string> calls;
        // True for just those received lines that were not drawn, so a line is either shown or
        // held and not both. The user's own lines are not held in either case.
        bool pendingForBob;
    } cases[] = {
        {"partner on screen",
         "DRIVER_CHAT",
         FromB("MAIN:hi"),
         "Bob",
         true,
         false,
         false,
         {"draw 1/240/255/Verdana|Bob|2/200/16711680/Arial|Bob:hi"},
         false},
        {"partner selected but window closed",
         "DRIVER_CHAT",
         FromB("MAIN:hi"),
         "Bob",
         false,
         false,
         false,
         {"scroll Bob"},
         true},
        {"someone else on screen, in the background, minimised",
         "DRIVER_CHAT",
         FromB("MAIN:hi"),
         "Cid",
         true,
         true,
         true,
         {"balloon Bob:hi", "scroll Bob", "attention"},
         true},
        {"own line back while another is shown",
         "DRIVER_CHAT_BACK",
         "Bob,0,200,0,Arial,Ann,0,200,0,Arial,MAIN:yo",
         "Cid",
         true,
         false,
         false,
         {"draw 0/200/0/Arial|Ann|0/200/0/Arial|Bob:yo"},
         false},
        {"own line back, window closed: neither drawn nor kept",
         "DRIVER_CHAT_BACK",
         "Bob,0,200,0,Arial,Ann,0,200,0,Arial,MAIN:yo",
         "Bob",
         false,
         false,
         false,
         {},
         false},
    };
    for (const auto& c : cases) {
        // A new rig per case, as calls and held lines would otherwise pile up from one case to the
        // next.
        ChatRig rig;
        rig.session.SelectedDriver() = c.selected;
        rig.session.SetBackground(c.background);
        rig.view.profileOpen = c.profileOpen;
        rig.view.minimised = c.minimised;
        rig.chat.PrivateLine(c.keyword, c.argument);
        EXPECT_EQ(rig.view.calls, c.calls) << c.what;
        EXPECT_EQ(rig.pending.Has("Bob"), c.pendingForBob) << c.what;
    }
}

TEST(PrivateLines, ALineBeforeTheClickedDriversCareerIsHeldUntilHisPaneExists) {
    ChatRig rig;
    rig.session.SelectedDriver() = "Bob";
    // Bob is selected and the window is open, so the missing pane is the one thing that keeps his
    // line from being drawn.
    rig.view.paneless = "Bob";
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:quick"));
    EXPECT_EQ(rig.view.calls, std::vector<std::string>{"scroll Bob"});
    ASSERT_TRUE(rig.pending.Has("Bob"));
    // The line is held with both sets of fonts and its routed text, so it can later be drawn just
    // as it would have been on arrival.
    EXPECT_EQ(Line(rig.pending.Take("Bob").lines.at(0)),
              "1/240/255/Verdana|Bob|2/200/16711680/Arial|Bob:quick");
}

// The client keeps the private lines for the session: with the profile window gone, every line of
// a partner is held (his own lines back are not, as with the window closed), and the window made
// again draws the new lines and finds the held ones for the pane it opens.
TEST(PrivateLines, WhileTheProfileWindowIsGoneLinesAreHeldForTheOneThatComes) {
    ChatRig rig;
    rig.session.SelectedDriver() = "Bob";
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:before"));
    EXPECT_EQ(rig.view.calls, std::vector<std::string>{
                                  "draw 1/240/255/Verdana|Bob|2/200/16711680/Arial|Bob:before"});
    // Cleared so that the checks for an empty list below prove that nothing reaches this view once
    // it is detached.
    rig.view.calls.clear();

    // The view object still exists here, but the chat must no longer use it. With no view, a line
    // of the selected driver takes the holding path too.
    rig.chat.AttachView(nullptr);
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:while gone"));
    rig.chat.PrivateLine("DRIVER_CHAT_BACK", "Bob,0,200,0,Arial,Ann,0,200,0,Arial,MAIN:mine");
    EXPECT_TRUE(rig.view.calls.empty());
    EXPECT_EQ(rig.pending.Senders(), std::vector<std::string>{"Bob"});

    RecView again;
    rig.chat.AttachView(&again);
    rig.chat.PrivateLine("DRIVER_CHAT", FromB("MAIN:after"));
    EXPECT_EQ(again.calls, std::vector<std::string>{
                               "draw 1/240/255/Verdana|Bob|2/200/16711680/Arial|Bob:after"});
    // Attaching a view neither draws nor drops what is held: "after" was drawn at once while
    // "while gone" still waited. The count of one also shows that Ann's own "mine" was not kept.
    const HeldPrivateLines held = rig.pending.Take("Bob");
    ASSERT_EQ(held.lines.size(), 1u);
    EXPECT_EQ(held.lines[0].Text, "Bob:while gone");
    EXPECT_TRUE(rig.view.calls.empty());
}

// A line may stop early: the filter test gives thirteen fields, the rows test twenty-four.
DriverEntry Driver(const std::string& line) {
    return DriverEntry::Parse(line);
}

TEST(DriversList, RowsFromDirectoryEntries) {
    // Flags: fields 14 to 24 set as Y only at 18 (index 4), 20 (index 6) and 24 (index 10).
    const DriverRow a =
        MakeDriverRow(Driver("Ann,7,CHAT,,,56000,512000,,,,97,N,MAIN,N,N,N,N,Y,N,Y,N,N,N,Y"));
    EXPECT_EQ(a.name, "Ann");
    EXPECT_EQ(a.status, "CHAT");
    EXPECT_EQ(a.icon, StatusIcon::Chat);
    EXPECT_FALSE(a.dimmed);
    // Field 18 is the sixth column, after field 19 ("s"); fields 20 and 24 have none.
    EXPECT_EQ(a.flags,
              (std::array<bool, 9>{false, false, false, false, false, true, false, false, false}));

    const DriverRow b = MakeDriverRow(
        Driver("Bob,8,Gone fishing,RACING,Room 1,1,1,,,,1,Y,X,Y,Y,Y,Y,N,Y,N,Y,Y,Y,N"));
    // The status column shows the fourth field, and the third stands in when that is empty, as for
    // Ann. The icon goes by the third field alone: "Gone fishing" is no known word, so Bob has
    // none although his column reads RACING.
    EXPECT_EQ(b.status, "RACING");
    EXPECT_EQ(b.room, "Room 1");
    EXPECT_EQ(b.icon, StatusIcon::None);
    EXPECT_TRUE(b.dimmed);
    // Bob's eleven flags are the exact opposite of Ann's, so a column stuck at one value, or
    // reading a neighbouring field with another letter, fails for at least one of them.
    EXPECT_EQ(b.flags,
              (std::array<bool, 9>{true, true, true, true, true, false, true, true, true}));
}

TEST(DriversList, StatusIconsByTheUserStatusWord) {
    // A word counts only if it matches whole and in capitals: "chat", "CHAT " with a blank behind
    // it and the empty text all give no icon.
    const std::pair<const char*, StatusIcon> cases[] = {
        {"CHAT", StatusIcon::Chat},     {"RACEROOM", StatusIcon::RaceRoom},
        {"SOLO", StatusIcon::Solo},     {"PRACTICE", StatusIcon::Practice},
        {"RACING", StatusIcon::Racing}, {"SUSPENDED", StatusIcon::Suspended},
        {"HOTLAP", StatusIcon::Hotlap}, {"chat", StatusIcon::None},
        {"CHAT ", StatusIcon::None},    {"", StatusIcon::None},
    };
    for (const auto& [word, icon] : cases) {
        EXPECT_EQ(StatusIconFor(word), icon) << word;
    }
}

TEST(DriversList, FilterFollowsTheCurrentChatRoom) {
    qorsa::lobby::LobbyDirectory dir;
    // Inserted in neither alphabetical nor room order. The list comes out as "Bob Zed ann" because
    // capitals sort before small letters, unlike the game profiles lists, which ignore case.
    dir.InsertDriver(Driver("Zed,1,,,,1,1,,,,1,N,X"));
    dir.InsertDriver(Driver("ann,2,,,,1,1,,,,1,N,MAIN"));
    dir.InsertDriver(Driver("Bob,3,,,,1,1,,,,1,N,X"));
    auto names = [&](DriversFilter f, const char* room) {
        std::string out;
        for (const DriverEntry* d : FilteredDrivers(dir.Drivers(), f, room)) {
            out += d->Name + " ";
        }
        return out;
    };
    EXPECT_EQ(names(DriversFilter::AllOnline, "X"), "Bob Zed ann ");
    EXPECT_EQ(names(DriversFilter::ActiveChat, "X"), "Bob Zed ");
    EXPECT_EQ(names(DriversFilter::ActiveChat, "MAIN"), "ann ");
    // Room names are compared exactly, so "x" does not find the drivers in "X".
    EXPECT_EQ(names(DriversFilter::ActiveChat, "x"), "");
    EXPECT_EQ(DriversTitle(3), "  3 Drivers Online");
    EXPECT_EQ(DriverPageUrl("http://partner", 42), "http://partner/profiles/profile.php?id=42");
}

TEST(DriversList, BlinkRingsAtMostThreeTimesAndNeverInAGame) {
    PendingPrivateLines pending;
    pending.Add("Bob", {});
    pending.Add("Cid", {});
    AttentionBlink blink;
    bool inGame = false;
    // Cid is held but has no row in the list. His icon still blinks in the steps, yet he causes no
    // ring and none is counted for him.
    auto rowExists = [](const std::string& name) { return name != "Cid"; };
    std::vector<std::string> steps;
    for (int i = 0; i < 10; ++i) {
        // The game covers ticks 2 and 3. Icons light on even ticks, so tick 2 would have rung; it
        // stays silent and uses up none of Bob's three rings. They fall on ticks 0, 4 and 6, and
        // tick 8 lights up without a sound.
        if (i == 2) {
            inGame = true;
        }
        if (i == 4) {
            inGame = false;
        }
        const BlinkStep s = blink.Tick(pending, rowExists, inGame);
        std::string step = s.ring ? "ring" : "-";
        for (const auto& [name, on] : s.icons) {
            step += " " + name + (on ? "+" : "0");
        }
        steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"ring Bob+ Cid+", "- Bob0 Cid0", "- Bob+ Cid+",
                                               "- Bob0 Cid0", "ring Bob+ Cid+", "- Bob0 Cid0",
                                               "ring Bob+ Cid+", "- Bob0 Cid0", "- Bob+ Cid+",
                                               "- Bob0 Cid0"}));
    EXPECT_EQ(pending.Rings("Bob"), 3);
    EXPECT_EQ(pending.Rings("Cid"), 0);
    // New lines after the profile was shown ring again.
    pending.Take("Bob");
    pending.Add("Bob", {});
    EXPECT_EQ(pending.Rings("Bob"), 0);
}

TEST(TeamsList, RankByMembers) {
    qorsa::lobby::TeamMap teams;
    teams["Alpha"] = {"Alpha", "Ann", "Ann Bob"};
    // Members are counted as words, so the extra blanks add nobody and Beta has three. Alpha and
    // Gamma tie at two but still get separate ranks, in name order, and an empty list counts as 0.
    teams["Beta"] = {"Beta", "Bob", " Bob  Cid Dan "};
    teams["Gamma"] = {"Gamma", "Cid", "Cid Eve"};
    teams["Delta"] = {"Delta", "", ""};
    std::string out;
    for (const TeamRow& r : TeamRows(teams)) {
        out += r.rank + "|" + r.team + "|" + r.admin + "|" + r.members + "\n";
    }
    EXPECT_EQ(out, "1|Beta|Bob|3\n2|Alpha|Ann|2\n3|Gamma|Cid|2\n4|Delta||0\n");
}

struct ProfileRig {
    qorsa::lobby::testing::LobbyRig lobby;
    DriverProfileModel model{lobby.session, lobby.commands};
    ProfileRig() { lobby.session.UserName() = "Ann"; }
};

TEST(DriverProfile, AsksForTheUsersOwnCareerQuietlyFirst) {
    ProfileRig rig;
    // Nothing shown is nobody's profile, even before the user's name is known.
    rig.lobby.session.UserName().clear();
    EXPECT_FALSE(rig.model.ShowsOwnProfile());
    rig.lobby.session.UserName() = "Ann";
    rig.lobby.session.SelectedDriver() = "Bob";
    // One click on another driver sends two requests, the user's own career first. Its answer
    // refreshes the stored numbers and must leave the window to Bob.
    rig.model.RequestSelected();
    EXPECT_EQ(rig.lobby.sender.sent,
              (std::vector<std::string>{"REQUEST_CAREER:Ann,Ann", "REQUEST_CAREER:Ann,Bob"}));
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,5,1,0,0")),
              DriverProfileModel::CareerEffect::RefreshOwn);
    EXPECT_EQ(rig.model.Own().totalLaps, 5);
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Bob,him,9,1,0,0")),
              DriverProfileModel::CareerEffect::Fill);
    EXPECT_EQ(rig.model.Shown().totalLaps, 9);
    EXPECT_FALSE(rig.model.ShowsOwnProfile());
    EXPECT_EQ(rig.lobby.session.SelectedDriver(), "Bob");
    EXPECT_EQ(rig.model.Pages(), (std::vector<ProfilePage>{ProfilePage::Profile, ProfilePage::Chat,
                                                           ProfilePage::LapRecords}));

    // The user's own profile is one request, and fills the window.
    rig.lobby.sender.sent.clear();
    rig.lobby.session.SelectedDriver() = "Ann";
    rig.model.RequestSelected();
    EXPECT_EQ(rig.lobby.sender.sent, (std::vector<std::string>{"REQUEST_CAREER:Ann,Ann"}));
    // The same kind of answer that gave RefreshOwn above now fills the window, because Ann herself
    // is selected and no quiet request went out.
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,6,1,0,0")),
              DriverProfileModel::CareerEffect::Fill);
    EXPECT_EQ(rig.model.Own().totalLaps, 6);
    EXPECT_TRUE(rig.model.ShowsOwnProfile());
    EXPECT_EQ(rig.model.Pages(), std::vector<ProfilePage>{ProfilePage::MyProfile});

    // A quiet answer lost while the window was closed does not swallow a later own fill.
    rig.lobby.session.SelectedDriver() = "Bob";
    rig.model.RequestSelected();
    // Both requests of the last click are unanswered here. Closed must forget the quiet one along
    // with the selection, or the answer with 7 laps would be counted against it.
    rig.model.Closed();
    EXPECT_EQ(rig.lobby.session.SelectedDriver(), "");
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,7,1,0,0")),
              DriverProfileModel::CareerEffect::Fill);
}

TEST(DriverProfile, AnswersAreMatchedToTheClickTheyAnswer) {
    using Effect = DriverProfileModel::CareerEffect;
    ProfileRig rig;
    // Two quick clicks: Bob, then Cid; the answers come in the order asked.
    rig.lobby.session.SelectedDriver() = "Bob";
    rig.model.RequestSelected();
    rig.lobby.session.SelectedDriver() = "Cid";
    rig.model.RequestSelected();
    // Two clicks sent four requests: Ann, Bob, Ann, Cid. The answers below arrive in that order,
    // and each Ann answer uses up one quiet request.
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,5,1,0,0")), Effect::RefreshOwn);
    // Bob's answer comes after the selection has moved to Cid, so it must neither fill the window
    // nor pull the selection back.
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Bob,him,9,1,0,0")), Effect::Stale);
    EXPECT_EQ(rig.lobby.session.SelectedDriver(), "Cid");
    // The second quiet answer is the user's own numbers, not "My Profile".
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,6,1,0,0")), Effect::RefreshOwn);
    EXPECT_EQ(rig.model.Own().totalLaps, 6);
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Cid,cid,3,1,0,0")), Effect::Fill);
    EXPECT_EQ(rig.model.Shown().name, "Cid");
    EXPECT_EQ(rig.model.Pages(), (std::vector<ProfilePage>{ProfilePage::Profile, ProfilePage::Chat,
                                                           ProfilePage::LapRecords}));

    // A click on oneself overtaken by a click on Bob: the own answer fills nothing.
    rig.lobby.session.SelectedDriver() = "Ann";
    rig.model.RequestSelected();
    rig.lobby.session.SelectedDriver() = "Bob";
    rig.model.RequestSelected();
    // The click on Ann sent one request and the click on Bob two, so two own answers come before
    // Bob's. The first was asked for to fill the window, but Bob is selected by now, so it too
    // only refreshes.
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,7,1,0,0")), Effect::RefreshOwn);
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Ann,me,7,1,0,0")), Effect::RefreshOwn);
    EXPECT_EQ(rig.model.OnCareer(Career::Parse("Bob,him,9,1,0,0")), Effect::Fill);
    EXPECT_EQ(rig.model.Shown().name, "Bob");
}

TEST(DriverProfile, MyProfileStartsFromTheOwnEntry) {
    LobbySession session;
    // With no user name and an empty directory there is no entry to copy from, and the country is
    // then -1, not 0.
    EXPECT_EQ(PrefillOwnProfile(session).country, -1);
    session.UserName() = "Ann";
    session.Directory().InsertDriver(
        Driver("Ann,7,CHAT,Racing soon,,56000,512000,secret,Ann Lee,ann@x.org,97,N,MAIN"));
    // The entry is found by the user's name, so the name and the directory must both be set before
    // this call. The status is taken from the fourth field, "Racing soon", and not from the word
    // CHAT before it.
    const OwnProfileForm f = PrefillOwnProfile(session);
    EXPECT_EQ(f.status, "Racing soon");
    EXPECT_EQ(f.userName, "Ann");
    EXPECT_EQ(f.password, "secret");
    EXPECT_EQ(f.realName, "Ann Lee");
    EXPECT_EQ(f.email, "ann@x.org");
    EXPECT_EQ(f.country, 97);
    EXPECT_EQ(f.uploadSpeed, 56000);
    EXPECT_EQ(f.downloadSpeed, 512000);
}

} // namespace
