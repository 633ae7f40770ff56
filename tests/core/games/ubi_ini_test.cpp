/*
 * Checks how the two Ubi games are set up for a race: the connection values in ubi.ini and the
 * multiplayer settings in a binary file. Both parts have a pure edit, tested on text or bytes, and
 * a function that applies it to a file through the race journal, so that RestoreFromJournal() can
 * bring the driver's own content back. The last test builds the inputs of both edits from a room
 * and the computed data rates. Expected results are compared as whole texts or byte strings, which
 * also catches changes outside the intended places.
 */
#include "core/games/data_rate.h"
#include "core/games/mnset.h"
#include "core/games/ubi_ini.h"
#include "core/lobby/room_settings.h"

#include "journal_fixture.h"

#include <gtest/gtest.h>

using namespace qorsa::games;
using namespace qorsa::games::testing;
namespace fs = std::filesystem;

namespace {

const std::string kRs3 = "[Racing Simulation 3]\r\nIP_Address=0.0.0.0\r\nUploadRate=33600\r\n"
                         "DownloadRate=56000\r\nLanguage=English\r\n";
const std::string kF1rc = "[F1 Racing Championship]\r\nIP_Address=1.1.1.1\r\nUploadRate=1000\r\n"
                          "DownloadRate=2000\r\n";
// Must stay below kRs3 and kF1rc, because globals in one source file are initialised in order and
// this one copies both. The leading section has an IP_Address of its own, so an edit that ignores
// the section heading would change the wrong line.
const std::string kUbi = "[Other]\r\nIP_Address=9.9.9.9\r\n" + kRs3 + kF1rc;

// Host address, upload rate and download rate, in that order. The case with manual rates leaves
// the last two empty, and then their lines are not touched.
UbiConnection Computed() {
    return {"10.0.0.7", 12320, 32000};
}

} // namespace

TEST(UbiIni, SectionEdits) {
    struct Case {
        const char* what;
        std::string text;
        const char* mod;
        UbiConnection connection;
        std::string expected;
    } cases[] = {
        {"RS3 with computed rates", kUbi, "RS3", Computed(),
         "[Other]\r\nIP_Address=9.9.9.9\r\n[Racing Simulation 3]\r\nIP_Address=10.0.0.7\r\n"
         "UploadRate=12320\r\nDownloadRate=32000\r\nLanguage=English\r\n" +
             kF1rc},
        {"RS3 with manual rates: only the address",
         kUbi,
         "RS3",
         {"10.0.0.7", {}, {}},
         "[Other]\r\nIP_Address=9.9.9.9\r\n[Racing Simulation 3]\r\nIP_Address=10.0.0.7\r\n"
         "UploadRate=33600\r\nDownloadRate=56000\r\nLanguage=English\r\n" +
             kF1rc},
        {"F1RC", kUbi, "F1RC", Computed(),
         "[Other]\r\nIP_Address=9.9.9.9\r\n" + kRs3 +
             "[F1 Racing Championship]\r\nIP_Address=10.0.0.7\r\nUploadRate=12320\r\n"
             "DownloadRate=32000\r\n"},
        {"key missing in the section is changed in a later section",
         "[Racing Simulation 3]\r\nIP_Address=0\r\n" + kF1rc, "RS3", Computed(),
         "[Racing Simulation 3]\r\nIP_Address=10.0.0.7\r\n[F1 Racing Championship]\r\n"
         "IP_Address=1.1.1.1\r\nUploadRate=12320\r\nDownloadRate=32000\r\n"},
        {"no keys at all: unchanged", "[Racing Simulation 3]\r\nLanguage=English\r\n", "RS3",
         Computed(), "[Racing Simulation 3]\r\nLanguage=English\r\n"},
    };
    // The loop variable is not const because the edit works directly on the text of the case.
    for (auto& c : cases) {
        EXPECT_EQ(EditUbiIniText(c.text, c.mod, c.connection), UbiEdit::Edited) << c.what;
        EXPECT_EQ(c.text, c.expected) << c.what;
    }
    std::string noSection = "[Other]\r\nIP_Address=1\r\n";
    EXPECT_EQ(EditUbiIniText(noSection, "RS3", Computed()), UbiEdit::NoSection);
    // The mod name is matched exactly, so "rs3" gives the same answer as a missing section.
    EXPECT_EQ(EditUbiIniText(noSection, "rs3", Computed()), UbiEdit::NoSection);
}

TEST(UbiIni, PrepareLaunchWritesTheFileAndTellsWhyItCannot) {
    TempFolder dir;
    const auto windows = dir / "drive_c/windows";
    const auto ini = windows / "UbiSoft/ubi.ini";
    RaceJournal journal(dir / "user/race-journal");
    RecordingPrompts prompts;

    // An empty Windows folder ends the launch without a message, unlike the failures below, which
    // each tell the driver the reason.
    EXPECT_FALSE(PrepareUbiLaunch(journal, fs::path(), dir / "RS3", "RS3", Computed(), prompts));
    EXPECT_TRUE(prompts.Messages().empty());

    EXPECT_FALSE(PrepareUbiLaunch(journal, windows, dir / "RS3", "RS3", Computed(), prompts));
    EXPECT_EQ(prompts.Messages().back(), "Ubi.ini not Found. Cant launch");

    // The file now exists but has neither game's section, so each mod gets the message with its
    // own game name.
    WriteFile(ini, "[Other]\r\n");
    EXPECT_FALSE(PrepareUbiLaunch(journal, windows, dir / "RS3", "RS3", Computed(), prompts));
    EXPECT_EQ(prompts.Messages().back(), "Racing Simulation not found in Ubi.ini. Cant Launch");
    EXPECT_FALSE(PrepareUbiLaunch(journal, windows, dir / "F1RC", "F1RC", Computed(), prompts));
    EXPECT_EQ(prompts.Messages().back(),
              "F1 Racing Championship not found in Ubi.ini. Cant Launch");

    WriteFile(ini, kUbi);
    // A folder takes the name under which the new content would be written, so the write fails.
    // The original must survive whole, which the comparison with kUbi checks.
    fs::create_directories(windows / "UbiSoft/ubi.ini.qorsa-new");
    EXPECT_FALSE(PrepareUbiLaunch(journal, windows, dir / "RS3", "RS3", Computed(), prompts));
    EXPECT_EQ(prompts.Messages().back(), "Cant write to Ubi.ini. Cant Launch");
    EXPECT_EQ(ReadFile(ini), kUbi);
    // Needed before the successful launch below, which would otherwise fail for the same reason.
    fs::remove(windows / "UbiSoft/ubi.ini.qorsa-new");

    // The count is taken here so that the check after the launch proves that success adds no
    // message.
    const auto messages = prompts.Messages().size();
    EXPECT_EQ(PrepareUbiLaunch(journal, windows, dir / "RS3", "RS3", Computed(), prompts),
              dir / "RS3" / "RS3.exe");
    EXPECT_EQ(prompts.Messages().size(), messages);
    // The rate text is upload, a dash, then download. F1RC still shows its old numbers because the
    // launch edited just the RS3 section.
    EXPECT_EQ(UbiOwnNetworkRate(windows, "RS3"), "12320-32000");
    EXPECT_EQ(UbiOwnNetworkRate(windows, "F1RC"), "1000-2000");

    // After the race the driver's own values come back.
    journal.RestoreFromJournal();
    EXPECT_EQ(ReadFile(ini), kUbi);
    EXPECT_EQ(UbiOwnNetworkRate(windows, "RS3"), "33600-56000");
}

namespace {

// Each byte holds its own offset, modulo 256, so a byte that a patch should have left alone is
// recognisable by its value.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i & 0xFF);
    }
    return bytes;
}

// The names are chosen for their edge cases: the room name has a space, and the user name is 15
// letters long, more than the 12 that are stored.
MnsetSettings Settings() {
    MnsetSettings s;
    s.damageValue = 2;
    s.distance = 3;
    s.weatherValue = 4;
    s.track = 17;
    s.roomName = "A B";
    s.userName = "ABCDEFGHIJKLMNO";
    s.vehicleId = 3;
    s.fullRace = false;
    s.minimumLevel = 2;
    s.driverLimit = 8;
    s.collisions = true;
    s.autoGears = false;
    return s;
}

void Set(std::string& bytes, std::size_t offset, int value) {
    bytes[offset] = static_cast<char>(value);
}

} // namespace

TEST(Mnset, BytesOfTheDescribedCases) {
    // The copy starts as the unpatched pattern and gets just the bytes that should change. Offsets
    // not listed, such as 110 and 123, must keep their pattern value.
    auto expected = Pattern(220);
    Set(expected, 16, 2);
    Set(expected, 24, 0);
    Set(expected, 28, 3);
    Set(expected, 36, 4);
    Set(expected, 74, 17);
    Set(expected, 94, 'A');
    Set(expected, 95, '_');
    Set(expected, 96, 'B');
    // The room name takes offsets 94 to 109. "A_B" uses three of them, and the other 13 are zeroed
    // so that nothing of an older, longer name remains.
    for (int i = 97; i <= 109; ++i) {
        Set(expected, i, 0);
    }
    // Offsets 111 to 122 get the letters A to L. The last three letters of the user name are
    // dropped.
    for (int i = 0; i < 12; ++i) {
        Set(expected, 111 + i, 'A' + i);
    }
    // Vehicle id 3 is stored as 55, not as the id itself.
    Set(expected, 137, 55);
    Set(expected, 189, 0);
    Set(expected, 193, 2);
    Set(expected, 197, 8);
    Set(expected, 201, 8);
    Set(expected, 205, 1);
    Set(expected, 206, 0);
    EXPECT_EQ(PatchMnsetBytes(Pattern(220), Settings()), expected);

    // No car for the class leaves byte 137 alone; a low byte is written for large values;
    // letters beyond ASCII become "_".
    auto s = Settings();
    s.vehicleId.reset();
    // 0x110 does not fit in a byte, so offset 197 gets 0x10. Offset 201 is still expected to be 8,
    // so it does not follow the driver limit.
    s.driverLimit = 0x110;
    s.roomName = "\xE9t\xE9";
    s.fullRace = true;
    auto other = expected;
    // The pattern value of this offset, put back because no vehicle id means no write here.
    Set(other, 137, 137);
    Set(other, 197, 0x10);
    Set(other, 94, '_');
    Set(other, 95, 't');
    Set(other, 96, '_');
    Set(other, 189, 1);
    EXPECT_EQ(PatchMnsetBytes(Pattern(220), s), other);

    // A short file keeps its size.
    auto shortExpected = Pattern(30);
    Set(shortExpected, 16, 2);
    Set(shortExpected, 24, 0);
    Set(shortExpected, 28, 3);
    EXPECT_EQ(PatchMnsetBytes(Pattern(30), Settings()), shortExpected);
}

TEST(Mnset, FileIsReplacedOnlyWhenTheTrackIsKnown) {
    TempFolder dir;
    const auto file = dir / "RS3/Save/GM_2000/Pseudos/Net/MNSET.PDS";
    RaceJournal journal(dir / "user/race-journal");
    EXPECT_FALSE(PatchMultiplayerSettings(journal, file, Settings()));

    WriteFile(file, Pattern(220));
    // Without a track the whole patch is refused, although the other settings are known, and the
    // file stays byte for byte the same.
    auto unknownTrack = Settings();
    unknownTrack.track.reset();
    EXPECT_FALSE(PatchMultiplayerSettings(journal, file, unknownTrack));
    EXPECT_EQ(ReadFile(file), Pattern(220));

    ASSERT_TRUE(PatchMultiplayerSettings(journal, file, Settings()));
    EXPECT_EQ(ReadFile(file), PatchMnsetBytes(Pattern(220), Settings()));
    journal.RestoreFromJournal();
    EXPECT_EQ(ReadFile(file), Pattern(220));
}

TEST(UbiIni, ConnectionAndMultiplayerSettingsFromTheRoom) {
    qorsa::lobby::RoomSettings room("Host");
    room.RoomInfo = "192.0.2.4";
    room.ManualDatarates = false;
    const qorsa::games::DataRate rate("Host", qorsa::games::DriverSpeeds{128000, 512000},
                                      {{"Host", qorsa::games::DriverSpeeds{128000, 512000}},
                                       {"Me", qorsa::games::DriverSpeeds{1, 56000}}});
    // The client's download rate is its own 56000. Its upload rate is a computed 12320, not its
    // own figure of 1.
    auto c = UbiConnectionOf(room, rate, "Me");
    EXPECT_EQ(c.hostAddress, "192.0.2.4");
    EXPECT_EQ(c.uploadRate, 12320u);
    EXPECT_EQ(c.downloadRate, 56000u);
    c = UbiConnectionOf(room, rate, "Host");
    EXPECT_EQ(c.uploadRate, 56000u);
    EXPECT_EQ(c.downloadRate, 512000u);
    // Manual rates leave both values empty, which the ini edit takes as a request to write the
    // address alone.
    room.ManualDatarates = true;
    c = UbiConnectionOf(room, rate, "Me");
    EXPECT_FALSE(c.uploadRate);
    EXPECT_FALSE(c.downloadRate);

    room.RoomName = "A B";
    room.DamageValue = 2;
    room.Distance = 3;
    room.WeatherValue = 4;
    room.FullRace = false;
    room.MinimumLevel = 2;
    room.DriverLimit = 8;
    room.Collisions = true;
    room.AutoGears = false;
    // The room values repeat those of Settings(), and the track arrives as the text "17".
    // Comparing patched bytes instead of single fields shows that both settings have the same
    // effect on the file.
    EXPECT_EQ(PatchMnsetBytes(Pattern(220),
                              MnsetSettingsOf(room, std::string("17"), "ABCDEFGHIJKLMNO", 3)),
              PatchMnsetBytes(Pattern(220), Settings()));
    EXPECT_FALSE(MnsetSettingsOf(room, std::nullopt, "Bob", std::nullopt).track);
}
