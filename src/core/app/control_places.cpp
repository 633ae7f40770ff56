/*
 * Turns a window's place name and a control's name into the number that the control's rectangle
 * and column widths are stored under. ControlsOf picks the window's record from the static tables,
 * IndexOf finds the number, and ControlPlaces hands it on to WindowPlaces. The numbers are part of
 * the saved data, so changing one makes a place stored earlier land on another control or on none.
 * RestoredControlPlace then settles where a control goes, with or without a stored place.
 */
#include "core/app/control_places.h"

#include <algorithm>

namespace qorsa::app {
namespace {

// Each window's numbers as its controls have been stored so far. A new control goes at the end
// of its window's list with the first number no one has.
constexpr ControlSlot kMainWindow[] = {
    {"Minimise", 0},     {"Hide", 1}, {"Zoom", 2}, {"Login", 3},
    {"Start", 4},        {"Page", 5}, {"News", 6}, {"CancelReconnect", 7},
    {"ReconnectNow", 8},
};
constexpr ControlSlot kStart[] = {{"Menu", 0}};
// Each number is written beside its name, so the lookup does not depend on the order of the
// entries.
constexpr ControlSlot kMenu[] = {
    {"GameProfiles", 0}, {"Chat", 1},      {"Drivers", 2},    {"Rooms", 3},     {"Teams", 4},
    {"Forums", 5},       {"Downloads", 6}, {"WebBrowser", 7}, {"HelpGuide", 8},
};
constexpr ControlSlot kLogin[] = {
    {"Body", 0},     {"NameLabel", 1}, {"Name", 2},     {"PasswordLabel", 3},
    {"Password", 4}, {"Login", 5},     {"Register", 6}, {"SavePassword", 7},
};
constexpr ControlSlot kRegister[] = {
    {"Body", 0},
    {"UserHeading", 1},
    {"ConnectionHeading", 2},
    {"ConfirmPasswordLabel", 3},
    {"RealNameLabel", 4},
    {"EmailLabel", 5},
    {"CountryLabel", 6},
    {"UploadLabel", 7},
    {"DownloadLabel", 8},
    {"ConfirmPassword", 9},
    {"RealName", 10},
    {"Email", 11},
    {"Country", 12},
    {"Upload", 13},
    {"Download", 14},
    {"RegisterNew", 15},
};
constexpr ControlSlot kChat[] = {
    {"Body", 0},      {"Bold", 1},  {"Italic", 2}, {"Insert", 3}, {"CreateRoom", 4},
    {"ShowRooms", 5}, {"Leave", 6}, {"Lines", 7},  {"Input", 8},  {"RoomsList", 9},
};
constexpr ControlSlot kChatOptions[] = {
    {"Body", 0},          {"Alert0", 1},       {"Alert1", 2},      {"Alert2", 3},
    {"Alert3", 4},        {"ClearHistory", 5}, {"Tabs", 6},        {"Apply", 7},
    {"NameFontLabel", 8}, {"NameFont", 9},     {"NameColour", 10}, {"TextFontLabel", 11},
    {"TextFont", 12},     {"TextColour", 13},  {"Reconnect", 14},  {"PortMapping", 15},
    {"LinksOutside", 16}, {"ShowTimes", 17},
};
constexpr ControlSlot kCreateChatRoom[] = {
    {"Body", 0},     {"NameLabel", 1},        {"Name", 2},        {"PasswordLabel", 3},
    {"Password", 4}, {"DescriptionLabel", 5}, {"Description", 6}, {"StartupLabel", 7},
    {"Startup", 8},  {"Visible", 9},          {"Create", 10},
};
constexpr ControlSlot kChatRoomPassword[] = {
    {"Body", 0}, {"Prompt", 1}, {"Password", 2}, {"Accept", 3}};
constexpr ControlSlot kRooms[] = {
    {"RoomAnchor", 0}, {"PasswordAnchor", 1}, {"CreateAnchor", 2}, {"List", 3},
    {"Create", 4},     {"Join", 5},           {"View", 6},
};
constexpr ControlSlot kRoomPassword[] = {{"Prompt", 0}, {"Password", 1}, {"Accept", 2}};
constexpr ControlSlot kRoom[] = {
    {"Lines", 0},  {"Reach", 1},  {"Input", 2},   {"Bold", 3},   {"Italic", 4},
    {"Insert", 5}, {"Action", 6}, {"Drivers", 7}, {"Hidden", 8},
};
constexpr ControlSlot kRoomDrivers[] = {{"List", 0}, {"Kick", 1}};
constexpr ControlSlot kCreateRoom[] = {{"Accept", 0}, {"Pages", 1}, {"TrackDownload", 2}};
constexpr ControlSlot kTrackDownload[] = {{"Body", 0}, {"DownloadStatus", 1}, {"Progress", 2}};
constexpr ControlSlot kAutoUpdate[] = {{"Progress", 0}};
constexpr ControlSlot kDrivers[] = {{"Body", 0}, {"Filter", 1}};
constexpr ControlSlot kDriverProfile[] = {{"Body", 0}, {"SetStatus", 1}};
constexpr ControlSlot kTeams[] = {{"Body", 0}};
// Number 1 held the mod list's place in the title row; the list in the body takes a new one, so
// that a place stored before does not put it back there.
constexpr ControlSlot kGameProfiles[] = {{"Body", 0}, {"ModList", 10}, {"Save", 2}, {"Page", 3}};
constexpr ControlSlot kBrowser[] = {
    {"Page", 0},       {"Scheme", 1},       {"Address", 2}, {"Home", 3},
    {"Favourites", 4}, {"AddFavourite", 5}, {"Back", 6},    {"Forward", 7},
};

// The third value is the first number of the frame's six controls, and a window's own numbers must
// stay out of that range. The login window uses 0 to 7 itself and 8 to 13 for the frame, so a new
// control there would take 14. In the game profiles window the frame holds 4 to 9, which is why
// ModList has 10. The start window and the menu give no third value and so have no frame controls.
constexpr ControlRecord kRecords[] = {
    {kMainWindowPlace, kMainWindow, 9},
    {kStartPlace, kStart},
    {kMenuPlace, kMenu},
    {kLoginPlace, kLogin, 8},
    {kRegisterPlace, kRegister, 16},
    {kChatPlace, kChat, 10},
    {kChatOptionsPlace, kChatOptions, 18},
    {kCreateChatRoomPlace, kCreateChatRoom, 11},
    {kChatRoomPasswordPlace, kChatRoomPassword, 4},
    {kRoomsPlace, kRooms, 7},
    {kRoomPasswordPlace, kRoomPassword, 3},
    {kRoomPlace, kRoom, 9},
    {kRoomDriversPlace, kRoomDrivers, 2},
    {kCreateRoomPlace, kCreateRoom, 3},
    {kTrackDownloadPlace, kTrackDownload, 3},
    {kAutoUpdatePlace, kAutoUpdate, 1},
    {kDriversPlace, kDrivers, 2},
    {kDriverProfilePlace, kDriverProfile, 2},
    {kTeamsPlace, kTeams, 1},
    {kGameProfilesPlace, kGameProfiles, 4},
    {kWebPlace, kBrowser, 8},
};

// Has an empty list and kNoFrame, so IndexOf finds nothing in it and ControlPlaces neither loads
// nor stores.
constexpr ControlRecord kUnknown{};

} // namespace

std::optional<int> ControlRecord::IndexOf(std::string_view control) const {
    for (const ControlSlot& slot : own) {
        if (slot.name == control) {
            return slot.index;
        }
    }
    // Without this test a frameless window would count from -1: "Title" would get 0, which is
    // Menu's number in the start window.
    if (frameFrom != kNoFrame) {
        const auto* frame =
            std::find(std::begin(kFrameControls), std::end(kFrameControls), control);
        if (frame != std::end(kFrameControls)) {
            // The position in kFrameControls is the offset: "Close" is third, so in the login
            // window it gets 8 + 2 = 10. Reordering that array would shift the stored numbers in
            // every framed window.
            return frameFrom + static_cast<int>(frame - std::begin(kFrameControls));
        }
    }
    return std::nullopt;
}

// The result refers to a static record, so a ControlPlaces can hold on to the reference without
// owning anything.
const ControlRecord& ControlsOf(std::string_view place) {
    for (const ControlRecord& record : kRecords) {
        if (record.place == place) {
            return record;
        }
    }
    return kUnknown;
}

std::span<const ControlRecord> EveryControlRecord() {
    return kRecords;
}

std::optional<Rect> ControlPlaces::Load(std::string_view control) const {
    const auto index = m_record.IndexOf(control);
    if (!index) {
        return std::nullopt;
    }
    return m_places.LoadChild(m_record.place, *index);
}

bool ControlPlaces::Store(std::string_view control, const Rect& rect) {
    const auto index = m_record.IndexOf(control);
    // An unlisted name stops at the first operand: StoreChild is not called and the caller gets
    // false.
    return index && m_places.StoreChild(m_record.place, *index, rect);
}

std::optional<int> ControlPlaces::LoadColumnWidth(std::string_view control, int column) const {
    const auto index = m_record.IndexOf(control);
    if (!index) {
        return std::nullopt;
    }
    // Only the control's name is checked here; the column number goes on as given.
    return m_places.LoadColumnWidth(m_record.place, *index, column);
}

bool ControlPlaces::StoreColumnWidth(std::string_view control, int column, int width) {
    const auto index = m_record.IndexOf(control);
    return index && m_places.StoreColumnWidth(m_record.place, *index, column, width);
}

Rect RestoredControlPlace(const std::optional<Rect>& stored, const Rect& now, const Anchor& anchor,
                          int dx, int dy) {
    // A stored place is used exactly as it is; dx and dy count only for the fallback.
    return stored ? *stored : FollowAnchor(now, anchor, dx, dy);
}

} // namespace qorsa::app
