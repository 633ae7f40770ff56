/*
 * Checks how a host's upload is divided among its clients, and how many cars can be shown at the
 * rate a client ends up with. The tests build a member list, construct a rate object from the
 * host's name, its speeds and that list, then read the results back by member name. The final test
 * takes the route through DataRateOf, which gathers the same input from a room and a lookup
 * function.
 */
#include "core/games/data_rate.h"
#include "core/lobby/room_settings.h"

#include <gtest/gtest.h>

#include <map>

using namespace qorsa::games;
using namespace qorsa::lobby;

namespace {

RateMember Member(const char* name, std::uint32_t up, std::uint32_t down) {
    return {name, DriverSpeeds{up, down}};
}

} // namespace

TEST(DataRate, HostWithOneFastClientIsCappedAtThirtyTwoCars) {
    // One client could take 1 x 512000, more than the host's 256000, so it gets the whole 256000.
    // (256000 / 8) / (114 x 2 - 1) gives 140 cars, which the cap cuts to 32.
    const DataRate rate("Host", DriverSpeeds{256000, 1024000},
                        {Member("Host", 256000, 1024000), Member("Ann", 64000, 512000)});
    EXPECT_EQ(rate.Upload("Host"), "256000");
    EXPECT_EQ(rate.Download("Ann"), "256000");
    EXPECT_EQ(rate.Upload("Ann"), "12320");
    EXPECT_EQ(rate.Download("Host"), "1024000");
    EXPECT_EQ(rate.VisibleCars(), "32");
    EXPECT_EQ(rate.VisibleCarsForGame(), 32);
}

TEST(DataRate, SlowHostSharesItsUploadAmongFourModemClients) {
    std::vector<RateMember> members{Member("Host", 128000, 512000)};
    for (const char* name : {"A", "B", "C", "D"}) {
        members.push_back(Member(name, 33600, 56000));
    }
    // N = 5 and 4 x 56000 = 224000 exceeds 128000, so a client gets 128000 / 4 = 32000. 4000 /
    // (114 x 5 - 1) is 7 after integer division.
    const DataRate rate("Host", DriverSpeeds{128000, 512000}, members);
    EXPECT_EQ(rate.VisibleCars(), "7");
    EXPECT_EQ(rate.Upload("Host"), "128000");
    for (const char* name : {"A", "B", "C", "D"}) {
        EXPECT_EQ(rate.Download(name), "32000") << name;
        EXPECT_EQ(rate.Upload(name), "12320") << name;
    }
}

TEST(DataRate, EdgeCasesOfTheRule) {
    struct Case {
        const char* what;
        // Without a value, the results are the fixed 40000 up and 400000 down; C's own 56000 then
        // plays no part.
        std::optional<DriverSpeeds> host;
        // A member without speeds still counts as a client but not towards the minimum: with C at
        // 300000 and X unknown, the host's upload is 2 x 300000 = 600000.
        std::vector<RateMember> members;
        const char* hostUp;
        const char* hostDown;
        // Also read when the host is alone and C is no member: zero clients must not cause a
        // division by zero, and the answer is the host's full upload.
        const char* clientDown; // for member "C"
        // At 8000 down and five members, 1000 / 569 gives 1 car, reported as "<6" here and as 6
        // for the game.
        const char* cars;
        int carsForGame;
    } cases[] = {
        {"host alone",
         DriverSpeeds{64000, 512000},
         {Member("Host", 64000, 512000)},
         "64000",
         "512000",
         "64000",
         "32",
         32},
        {"host not in the directory",
         std::nullopt,
         {{"Host", std::nullopt}, Member("C", 1000, 56000)},
         "40000",
         "400000",
         "400000",
         "32",
         32},
        {"only client missing from the directory",
         DriverSpeeds{128000, 512000},
         {Member("Host", 128000, 512000), {"C", std::nullopt}},
         "128000",
         "512000",
         "128000",
         "32",
         32},
        {"five members with 8000 down and a fast host",
         DriverSpeeds{10000000, 10000000},
         {Member("Host", 10000000, 10000000), Member("C", 8000, 8000), Member("B", 8000, 8000),
          Member("D", 8000, 9000), Member("E", 8000, 8000)},
         "32000",
         "10000000",
         "8000",
         "<6",
         6},
        {"client missing from the directory does not count for minDown",
         DriverSpeeds{1000000, 1000000},
         {Member("Host", 1000000, 1000000), Member("C", 1, 300000), {"X", std::nullopt}},
         "600000",
         "1000000",
         "300000",
         "32",
         32},
        {"products beyond 32 bits do not wrap",
         DriverSpeeds{4000000000u, 1},
         {Member("Host", 4000000000u, 1), Member("C", 1, 4000000000u), Member("D", 1, 4000000000u)},
         "4000000000",
         "1",
         "2000000000",
         "32",
         32},
    };
    // In the last case 2 x 4000000000 would wrap to 3705032704 in 32 bits, fall below the host's
    // upload and be taken as the result.
    for (const auto& c : cases) {
        const DataRate rate("Host", c.host, c.members);
        EXPECT_EQ(rate.Upload("Host"), c.hostUp) << c.what;
        EXPECT_EQ(rate.Download("Host"), c.hostDown) << c.what;
        EXPECT_EQ(rate.Download("C"), c.clientDown) << c.what;
        EXPECT_EQ(rate.VisibleCars(), c.cars) << c.what;
        EXPECT_EQ(rate.VisibleCarsForGame(), c.carsForGame) << c.what;
    }
}

TEST(DataRate, RoomMembersAndTheDriverDirectory) {
    qorsa::lobby::RoomSettings room("Host");
    for (const char* name : {"Host", "A", "B", "Ghost"}) {
        room.Drivers[name] = {name, "", "0", ""};
    }
    const std::map<std::string, DriverSpeeds> directory = {
        {"Host", {100000, 900000}}, {"A", {1, 60000}}, {"B", {1, 40000}}};
    const auto rate = DataRateOf(room, "Host", [&](const std::string& name) {
        const auto it = directory.find(name);
        // The explicit optional gives both arms of the conditional a common type.
        return it == directory.end() ? std::nullopt : std::optional<DriverSpeeds>(it->second);
    });
    // N = 4 members, minDown 40000 ("Ghost" is not in the directory): 3 x 40000 > 100000, so
    // each client gets 100000 / 3; (33333 / 8) / (114 x 4 - 1) = 9.
    EXPECT_EQ(rate.Upload("Host"), "100000");
    EXPECT_EQ(rate.Download("A"), "33333");
    EXPECT_EQ(rate.Download("Host"), "900000");
    EXPECT_EQ(rate.VisibleCars(), "9");
}
