#pragma once
// The controls of the create-room window's four pages: identifier, kind, text, place and the
// family of mods for which each one shows. The window creates its controls from this table.
#include <string_view>
#include <vector>

namespace qorsa::rooms {

enum class ControlKind {
    Label,
    Edit,
    PasswordEdit,
    NumberEdit,
    Spinner,
    CheckBox,
    DropList,
    // Sorted, with a vertical scroll bar (the track list).
    SortedDropList,
    Slider,
    ValueLabel,
    LapsLabel,
    // `groupStart` marks the first button of a group.
    Radio,
};

enum class ShownFor { All, F12002Family, OtherGames };

// Pixels of the tab control's client area; drop-down lists include their open height.
struct ControlRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct CreateRoomControl {
    int id = 0;
    int page = 0;
    ControlKind kind = ControlKind::Label;
    std::string_view text;
    ControlRect rect;
    ShownFor shownFor = ShownFor::All;
    // Sliders and the spinner.
    int minimum = 0;
    int maximum = 0;
    bool ticks = false;
    bool groupStart = false;
};

inline constexpr std::string_view kCreateRoomPages[] = {"Room", "Race", "Rules", "Aids"};
inline constexpr int kCreateRoomPageCount = 4;
inline constexpr int kRulesPage = 2;

// Identifiers the window and the form refer to by name.
namespace ctl {
inline constexpr int kName = 8193;
inline constexpr int kPassword = 8195;
inline constexpr int kDriverLimit = 8197;
inline constexpr int kDriverLimitSpin = 8198;
inline constexpr int kRanked = 8199;
inline constexpr int kGateCrashers = 8200;
inline constexpr int kManualDatarates = 8201;
inline constexpr int kGameSpy = 8202;
inline constexpr int kClosedQualify = 8203;
inline constexpr int kGame = 8205;
inline constexpr int kMod = 8207;
inline constexpr int kClass = 8209;
inline constexpr int kTrack = 8960;
inline constexpr int kWeather = 8962;
inline constexpr int kFullRace = 13058;
inline constexpr int kSingleRace = 13059;
inline constexpr int kFuelUsage = 9218;
inline constexpr int kFuelUsageLabel = 9219;
inline constexpr int kTyreWear = 9221;
inline constexpr int kTyreWearLabel = 9222;
inline constexpr int kMechFails = 9224;
inline constexpr int kQuallyLaps = 9226;
inline constexpr int kQuallyLapsLabel = 9227;
inline constexpr int kRaceLength = 9229;
inline constexpr int kRaceLengthLabel = 9230;
inline constexpr int kLapsLabel = 9231;
inline constexpr int kMinimumLevel = 13313;
inline constexpr int kDistance = 13315;
inline constexpr int kNumPlayers = 13317;
inline constexpr int kNumPlayersLabel = 13318;
inline constexpr int kNumSpectators = 13320;
inline constexpr int kNumSpectatorsLabel = 13321;
inline constexpr int kDamageMultiplier = 9484;
inline constexpr int kDamageMultiplierLabel = 9485;
inline constexpr int kDamage = 13569;
} // namespace ctl

// Every control of the four pages, page by page in the order they are created.
const std::vector<CreateRoomControl>& CreateRoomControls();
const CreateRoomControl* FindCreateRoomControl(int id);

// Whether the control shows on `page` for a room whose mod is (or is not) of the F1 2002 family.
bool ControlShown(const CreateRoomControl& control, int page, bool f12002Family);

} // namespace qorsa::rooms
