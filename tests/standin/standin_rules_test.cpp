#include "standin/launch_info.h"
#include "standin/probe_responder.h"
#include "standin/race_schedule.h"
#include "standin/standin_settings.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::standin;
using std::chrono::milliseconds;

namespace {

// The folder is dropped at either kind of slash, letter case does not count, and a trailing ".exe"
// is optional. "F1_2002.exe.bak" is unknown because its ".exe" is not at the end, and ".exe" alone
// leaves no name to match.
TEST(LaunchInfo, GameFollowsTheProgramName) {
    struct Case {
        const char* program;
        GameKind game;
    } cases[] = {
        {"/games/F1 2002/F1_2002.exe", GameKind::F12002},
        {"F1_2002.EXE", GameKind::F12002},
        {"f1_2002", GameKind::F12002},
        {"C:\\Games\\RS3\\RS3.exe", GameKind::RacingSimulation3},
        {"./f1rc.exe", GameKind::F1RacingChampionship},
        {"qorsa-standin", GameKind::Unknown},
        {"F1_2002.exe.bak", GameKind::Unknown},
        {".exe", GameKind::Unknown},
        {"", GameKind::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameKindOf(c.program), c.game) << c.program;
    }
}

// The arguments may come as one string or word by word. Joined, they start with exactly one space:
// "config=Config.ini" gains one, while " config=Config.ini" gets no second.
TEST(LaunchInfo, ReadsHostAndClientCommandLinesHoweverTheyAreSplit) {
    struct Case {
        std::vector<std::string> args;
        std::string commandLine;
        std::string config;
        std::optional<std::string> connect;
    } cases[] = {
        {{" config=Config.ini"}, " config=Config.ini", "Config.ini", std::nullopt},
        {{"config=Config.ini"}, " config=Config.ini", "Config.ini", std::nullopt},
        {{" +connect 10.0.0.5:3397 config=GTR2002Config.ini"},
         " +connect 10.0.0.5:3397 config=GTR2002Config.ini",
         "GTR2002Config.ini",
         "10.0.0.5:3397"},
        {{"+connect", "10.0.0.5:3397", "config=XRL.ini"},
         " +connect 10.0.0.5:3397 config=XRL.ini",
         "XRL.ini",
         "10.0.0.5:3397"},
        {{}, "", "", std::nullopt},
        {{"+connect"}, " +connect", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = ParseLaunch("F1_2002.exe", c.args);
        EXPECT_EQ(info.commandLine, c.commandLine);
        EXPECT_EQ(info.configFile, c.config) << c.commandLine;
        EXPECT_EQ(info.connectAddress, c.connect) << c.commandLine;
        // Hosting is the absence of an address, so a lone "+connect" with nothing after it still
        // counts as a host.
        EXPECT_EQ(info.IsHost(), !c.connect.has_value()) << c.commandLine;
        EXPECT_EQ(info.args, c.args);
    }
    EXPECT_EQ(ParseLaunch("/x/y/RS3.exe", {}).programName, "RS3.exe");
    // Windows hands over its own text of the command line: it is taken as it is.
    const auto windows = ParseLaunch("F1_2002.exe", {"+connect", "10.0.0.5:3397", "config=x.ini"},
                                     std::string_view("  +connect 10.0.0.5:3397  config=x.ini"));
    EXPECT_EQ(windows.commandLine, "  +connect 10.0.0.5:3397  config=x.ini");
    EXPECT_EQ(windows.connectAddress, "10.0.0.5:3397");
    EXPECT_EQ(windows.configFile, "x.ini");
}

// Each layer changes only what it states validly; anything else keeps the value of the layer
// below.
TEST(StandinSettings, FileThenEnvironment) {
    const auto fromFile = ApplySettingsText(StandinSettings{}, "; comment\r\n"
                                                               "ProbePort=0\r\n"
                                                               "RaceDelayMs = 250\r\n"
                                                               "RaceLengthMs=900\n"
                                                               "Races=3\r\n"
                                                               "RunTimeMs=oops\r\n"
                                                               "Unknown=5\r\n"
                                                               "# RunTimeMs=1\r\n");
    EXPECT_EQ(fromFile.probePort, 0);
    EXPECT_EQ(fromFile.raceDelay, milliseconds(250));
    EXPECT_EQ(fromFile.raceLength, milliseconds(900));
    EXPECT_EQ(fromFile.races, 3);
    // Neither "oops" nor the commented-out 1 may reach the run time. Comparing with fresh settings
    // keeps this check independent of the default's actual value.
    EXPECT_EQ(fromFile.runTime, StandinSettings{}.runTime);

    const std::map<std::string, std::string> env = {{"QORSA_STANDIN_RUN_TIME_MS", "1500"},
                                                    {"QORSA_STANDIN_PROBE_PORT", "70000"},
                                                    {"QORSA_STANDIN_RACES", "-1"},
                                                    {"QORSA_STANDIN_RACE_DELAY_MS", "10"}};
    // An unset variable has to come back as nullopt, which is how the race length, absent from the
    // map, keeps the file's 900 ms.
    const auto merged = ApplyEnvironment(fromFile, [&](const char* name) {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(merged.runTime, milliseconds(1500));
    EXPECT_EQ(merged.raceDelay, milliseconds(10));
    // 70000 is above 65535, the highest port, so the file's 0 stays.
    EXPECT_EQ(merged.probePort, 0) << "a port out of range is ignored";
    EXPECT_EQ(merged.races, 3) << "a negative count is ignored";
    EXPECT_EQ(merged.raceLength, milliseconds(900));
}

// The delay counts from the start and again from the end of each race. With 100 ms delay and 50 ms
// length the races cover 100 to 150 and 250 to 300; start times are inclusive and end times
// exclusive. After the last race the next change is the closing at 1000.
TEST(RaceSchedule, RacesFollowTheirDelaysAndTheGameClosesAfterItsRunTime) {
    StandinSettings s;
    s.raceDelay = milliseconds(100);
    s.raceLength = milliseconds(50);
    s.races = 2;
    s.runTime = milliseconds(1000);
    const RaceSchedule schedule(s);
    struct Case {
        int at;
        bool racing;
        bool over;
        std::optional<int> next;
    } cases[] = {
        {0, false, false, 100},
        {99, false, false, 100},
        {100, true, false, 150},
        {149, true, false, 150},
        {150, false, false, 250},
        {250, true, false, 300},
        {300, false, false, 1000},
        {999, false, false, 1000},
        {1000, false, true, std::nullopt},
        {5000, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const milliseconds at(c.at);
        EXPECT_EQ(schedule.Racing(at), c.racing) << c.at;
        EXPECT_EQ(schedule.Over(at), c.over) << c.at;
        const auto next = schedule.NextChange(at);
        EXPECT_EQ(next.has_value(), c.next.has_value()) << c.at;
        // A failed EXPECT does not stop the test, so both optionals are checked before they are
        // read.
        if (next && c.next) {
            EXPECT_EQ(next->count(), *c.next) << c.at;
        }
    }
}

// A run time of 0 means no closing time, not closing at once.
TEST(RaceSchedule, WithoutRunTimeTheGameStaysOpen) {
    StandinSettings s;
    s.raceDelay = milliseconds(0);
    s.raceLength = milliseconds(0);
    s.races = 5;
    s.runTime = milliseconds(0);
    // Races of zero length never take place, even with a count of 5, so there is no change to wait
    // for.
    const RaceSchedule noRaces(s);
    EXPECT_FALSE(noRaces.Racing(milliseconds(0)));
    EXPECT_FALSE(noRaces.Over(milliseconds(1'000'000)));
    EXPECT_FALSE(noRaces.NextChange(milliseconds(0)).has_value());

    // Delay and run time are still 0 here: the one race covers 0 to 10 ms, and nothing follows it.
    s.raceLength = milliseconds(10);
    s.races = 1;
    const RaceSchedule oneRace(s);
    EXPECT_TRUE(oneRace.Racing(milliseconds(0)));
    EXPECT_FALSE(oneRace.Racing(milliseconds(10)));
    EXPECT_FALSE(oneRace.NextChange(milliseconds(10)).has_value());
}

// A match needs the same length as well as the same text: one character less or one more is
// refused.
TEST(ProbeResponder, OnlyTheExactRequestIsAProbe) {
    EXPECT_EQ(kProbeRequest.size(), 31u);
    EXPECT_TRUE(IsProbeRequest("<<HPWsock>> TCPReqF1 2002 1.000"));
    EXPECT_FALSE(IsProbeRequest("<<HPWsock>> TCPReqF1 2002 1.00"));
    // The explicit length of 32 keeps the trailing zero byte in the string; without it the
    // constructor would stop there and build the valid request.
    EXPECT_FALSE(IsProbeRequest(std::string("<<HPWsock>> TCPReqF1 2002 1.000\0", 32)));
    EXPECT_FALSE(IsProbeRequest(""));
    EXPECT_NE(ProbeReply().size(), 20u);
    EXPECT_FALSE(ProbeReply().empty());
}

} // namespace
