/*
 * Holds the create-room window's layout as data: one builder per page returns rows of identifier,
 * kind, text, place, family and range, and the rows are joined into a single table. The table is
 * built at the first call for it and stays unchanged afterwards, so lookups by identifier can hand
 * out pointers into it. Whether a row shows is decided separately, from the current page and the
 * family of the room's mod. Rows of the two families may therefore occupy the same place on a
 * page, since one room never shows both.
 */
#include "core/rooms/create_room_controls.h"

#include <algorithm>

namespace qorsa::rooms {

namespace {

using K = ControlKind;
// The family column of the rows below: shown for any room, for the F1 2002 family, or for the
// other games.
constexpr ShownFor kAll = ShownFor::All;
constexpr ShownFor kF1 = ShownFor::F12002Family;
constexpr ShownFor kOther = ShownFor::OtherGames;

// The trailing values are positional, so a row that needs only the last one must spell out those
// before it: the first radio button passes 0, 0, false to reach `group`. The text is kept as a
// view, not copied, which holds because the rows pass string literals.
CreateRoomControl C(int id, int page, K kind, std::string_view text, ControlRect r, ShownFor s,
                    int minimum = 0, int maximum = 0, bool ticks = false, bool group = false) {
    // Follows the member order of CreateRoomControl. Exchanging two members of the same type
    // there, such as `minimum` and `maximum`, would still compile and swap their values in the
    // table.
    return {id, page, kind, text, r, s, minimum, maximum, ticks, group};
}

// The Room page.
std::vector<CreateRoomControl> RoomPage() {
    // The drop lists' rectangles overlap because they count the open height: Game spans 15 to 200,
    // across Mod at 45 and Class at 75. The spinner starts at 160, where the driver limit's edit
    // ends, and allows 1 to 16. The two F1 2002 boxes stand last in the left column, so hiding
    // them leaves no gap.
    return {
        C(8192, 0, K::Label, "Name", {20, 20, 60, 30}, kAll),
        C(8193, 0, K::Edit, "", {100, 15, 180, 35}, kAll),
        C(8194, 0, K::Label, "Password", {20, 50, 60, 60}, kAll),
        C(8195, 0, K::PasswordEdit, "", {100, 45, 180, 65}, kAll),
        C(8196, 0, K::Label, "Driver Limit", {20, 80, 80, 90}, kAll),
        C(8197, 0, K::NumberEdit, "", {100, 75, 160, 95}, kAll),
        C(8198, 0, K::Spinner, "", {160, 75, 180, 95}, kAll, 1, 16),
        C(8199, 0, K::CheckBox, "Ranked Race", {20, 110, 140, 120}, kAll),
        C(8200, 0, K::CheckBox, "Allow Gatecrashers", {20, 130, 140, 140}, kAll),
        C(8201, 0, K::CheckBox, "Manual Data Rates", {20, 150, 140, 160}, kAll),
        C(8202, 0, K::CheckBox, "Broadcast to GameSpy", {20, 170, 140, 180}, kF1),
        C(8203, 0, K::CheckBox, "Closed Quallify", {20, 190, 140, 200}, kF1),
        C(8204, 0, K::Label, "Game", {200, 20, 250, 30}, kAll),
        C(8205, 0, K::DropList, "", {240, 15, 320, 200}, kAll),
        C(8206, 0, K::Label, "Mod", {200, 50, 250, 60}, kAll),
        C(8207, 0, K::DropList, "", {240, 45, 320, 200}, kAll),
        C(8208, 0, K::Label, "Class", {200, 80, 250, 90}, kAll),
        C(8209, 0, K::DropList, "", {240, 75, 320, 200}, kAll),
    };
}

// The Race page.
std::vector<CreateRoomControl> RacePage() {
    // Full Race alone sets `group`; Single Race follows it and so belongs to the same group.
    // Marking both would start a second group.
    return {
        C(8960, 1, K::SortedDropList, "", {20, 15, 230, 250}, kAll),
        C(8961, 1, K::Label, "Weather", {20, 95, 80, 105}, kAll),
        C(8962, 1, K::DropList, "", {100, 90, 230, 200}, kAll),
        C(8963, 1, K::CheckBox, "Practice 1", {20, 120, 115, 130}, kF1),
        C(8964, 1, K::CheckBox, "Practice 2", {20, 140, 115, 150}, kF1),
        C(8965, 1, K::CheckBox, "Practice 3", {20, 160, 115, 170}, kF1),
        C(8966, 1, K::CheckBox, "Practice 4", {20, 180, 115, 190}, kF1),
        C(8967, 1, K::CheckBox, "Qualifying", {20, 200, 115, 210}, kF1),
        C(8968, 1, K::CheckBox, "Warm-up", {20, 220, 115, 230}, kF1),
        C(13057, 1, K::Label, "Game Mode", {20, 50, 80, 60}, kOther),
        C(13058, 1, K::Radio, "Full Race", {95, 50, 155, 60}, kOther, 0, 0, false, true),
        C(13059, 1, K::Radio, "Single Race", {160, 50, 230, 60}, kOther),
    };
}

// The Rules page.
std::vector<CreateRoomControl> RulesPage() {
    // The two families share the space here: Fuel Usage and the other games' Race Length both
    // start at 20, 50. The F1 2002 Race Length slider has two labels, the percentage at 205 and
    // the laps at 245.
    return {
        C(9216, 2, K::CheckBox, "Flag Rules", {20, 20, 110, 30}, kF1),
        C(9217, 2, K::Label, "Fuel Usage", {20, 50, 110, 60}, kF1),
        C(9218, 2, K::Slider, "", {100, 40, 200, 65}, kF1, 1, 7, true),
        C(9219, 2, K::ValueLabel, "x1", {205, 40, 230, 65}, kF1),
        C(9220, 2, K::Label, "Tyre Wear", {20, 85, 80, 95}, kF1),
        C(9221, 2, K::Slider, "", {100, 75, 200, 100}, kF1, 1, 7, true),
        C(9222, 2, K::ValueLabel, "x1", {205, 75, 230, 100}, kF1),
        C(9223, 2, K::Label, "Mech. Fails", {20, 115, 80, 125}, kF1),
        C(9224, 2, K::DropList, "", {100, 110, 200, 200}, kF1),
        C(9225, 2, K::Label, "Qualify Laps", {20, 150, 80, 160}, kF1),
        C(9226, 2, K::Slider, "", {100, 140, 200, 165}, kF1, 3, 12),
        C(9227, 2, K::ValueLabel, "10 Laps", {245, 140, 280, 165}, kF1),
        C(9228, 2, K::Label, "Race Length", {20, 180, 80, 190}, kF1),
        C(9229, 2, K::Slider, "", {100, 170, 200, 195}, kF1, 5, 100),
        C(9230, 2, K::ValueLabel, "100%", {205, 170, 230, 195}, kF1),
        C(9231, 2, K::LapsLabel, "10 Laps", {245, 170, 280, 195}, kF1),
        C(13312, 2, K::Label, "Minimum Level", {20, 25, 90, 35}, kOther),
        C(13313, 2, K::DropList, "", {100, 20, 230, 150}, kOther),
        C(13314, 2, K::Label, "Race Length", {20, 50, 80, 60}, kOther),
        C(13315, 2, K::DropList, "", {100, 45, 230, 150}, kOther),
        C(13316, 2, K::Label, "Num. Players", {20, 75, 80, 85}, kOther),
        C(13317, 2, K::Slider, "", {100, 70, 210, 95}, kOther, 1, 22, true),
        C(13318, 2, K::ValueLabel, "", {215, 75, 230, 85}, kOther),
        C(13319, 2, K::Label, "Num. Spectators", {20, 100, 95, 110}, kOther),
        C(13320, 2, K::Slider, "", {100, 95, 210, 120}, kOther, 0, 8, true),
        C(13321, 2, K::ValueLabel, "", {215, 100, 230, 110}, kOther),
        C(13322, 2, K::CheckBox, "Collisions", {20, 130, 115, 140}, kOther),
    };
}

// The Aids page.
std::vector<CreateRoomControl> AidsPage() {
    // The check boxes step down by 20, from 20 to 220, and the damage row follows directly, so one
    // more box would need that row moved.
    return {
        C(9472, 3, K::CheckBox, "Steering Assistance", {20, 20, 180, 30}, kF1),
        C(9473, 3, K::CheckBox, "Opposite Lock Assistance", {20, 40, 180, 50}, kF1),
        C(9474, 3, K::CheckBox, "Braking Point Assistance", {20, 60, 180, 70}, kF1),
        C(9475, 3, K::CheckBox, "Stability Assistance", {20, 80, 180, 90}, kF1),
        C(9476, 3, K::CheckBox, "Spin Recovery", {20, 100, 180, 110}, kF1),
        C(9477, 3, K::CheckBox, "Invunerability", {20, 120, 180, 130}, kF1),
        C(9478, 3, K::CheckBox, "Auto Shifting", {20, 140, 180, 150}, kF1),
        C(9479, 3, K::CheckBox, "Traction Control", {20, 160, 180, 170}, kF1),
        C(9480, 3, K::CheckBox, "Anti Lock Brakes", {20, 180, 180, 190}, kF1),
        C(9481, 3, K::CheckBox, "Pit Lane Assistance", {20, 200, 180, 210}, kF1),
        C(9482, 3, K::CheckBox, "Clutch Assistance", {20, 220, 180, 230}, kF1),
        C(9483, 3, K::Label, "Damage Multiplier", {20, 240, 130, 250}, kF1),
        // The row sits clear of its label's text and of the page's foot at this font.
        C(9484, 3, K::Slider, "", {140, 235, 220, 260}, kF1, 0, 100),
        C(9485, 3, K::ValueLabel, "Damage Multiplier", {225, 235, 250, 260}, kF1),
        C(13568, 3, K::Label, "Damage", {20, 25, 80, 35}, kOther),
        C(13569, 3, K::DropList, "", {100, 20, 230, 150}, kOther),
        C(13570, 3, K::CheckBox, "Allow Auto Gears", {20, 50, 115, 60}, kOther),
    };
}

// The pages in order, each read top to bottom.
std::vector<CreateRoomControl> BuildTable() {
    std::vector<CreateRoomControl> table;
    // The page number is written in the rows, not derived from this order, so the two have to be
    // kept in step: the first builder's rows carry 0 and the last one's 3.
    for (auto page : {RoomPage, RacePage, RulesPage, AidsPage}) {
        // Named so that both iterators below come from the same vector; calling `page()` twice
        // would pair iterators of two different ones.
        const std::vector<CreateRoomControl> rows = page();
        table.insert(table.end(), rows.begin(), rows.end());
    }
    return table;
}

} // namespace

const std::vector<CreateRoomControl>& CreateRoomControls() {
    // Built once, at the first call, and never changed, so references and pointers into it stay
    // valid while the program runs.
    static const std::vector<CreateRoomControl> table = BuildTable();
    return table;
}

const CreateRoomControl* FindCreateRoomControl(int id) {
    const auto& table = CreateRoomControls();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [id](const CreateRoomControl& c) { return c.id == id; });
    // An identifier that is not in the table gives null, so callers must test the result before
    // using it.
    return it == table.end() ? nullptr : &*it;
}

// Both the page and the family must match. Slider 13317, for example, shows on page 2 when
// `f12002Family` is false, slider 9218 there when it is true, and edit 8193 on page 0 either way.
bool ControlShown(const CreateRoomControl& control, int page, bool f12002Family) {
    if (control.page != page) {
        return false;
    }
    switch (control.shownFor) {
    case ShownFor::All:
        return true;
    case ShownFor::F12002Family:
        return f12002Family;
    case ShownFor::OtherGames:
        return !f12002Family;
    }
    // Reached only with a value that none of the cases names; such a control stays hidden.
    return false;
}

} // namespace qorsa::rooms
