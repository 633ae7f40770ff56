#pragma once
// Geometry rules of the skinned windows (holding panels inside the main window, drags, the
// resize grip, anchors, moving along) and their remembered places under "QORSA\WinPos3".
#include "core/common/settings_keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::app {

using common::kWinPosKey;
// Gaps kept between a panel and the main window's right and bottom edges.
inline constexpr int kPanelRightGap = 20;
inline constexpr int kPanelBottomGap = 25;
inline constexpr int kMinWindowWidth = 300;
inline constexpr int kMinWindowHeight = 100;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Edges are exclusive on the right and bottom: width = right - left.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Rect Shifted(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

// Which edges of a control follow the window's right (left/right flags) or bottom (top/bottom).
struct Anchor {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    bool operator==(const Anchor&) const = default;
};

// The anchors the windows use, by what the control does as its window grows.
inline constexpr Anchor kFixed{};
inline constexpr Anchor kStretchRight{.right = true};
inline constexpr Anchor kStretchRightDown{.right = true, .bottom = true};
inline constexpr Anchor kFollowRight{.left = true, .right = true};
inline constexpr Anchor kFollowBottom{.top = true, .bottom = true};
inline constexpr Anchor kFollowBottomRight{
    .left = true, .top = true, .right = true, .bottom = true};
// A strip along the bottom that widens, and a column along the right that lengthens.
inline constexpr Anchor kFollowBottomStretchRight{.top = true, .right = true, .bottom = true};
inline constexpr Anchor kFollowRightStretchDown{.left = true, .right = true, .bottom = true};

// Shifts a panel, without resizing, so that it lies inside `client`: its top not above the
// client's top, its left not left of the client's left, its right at most 20 short of the
// client's right and its bottom at most 25 short of the client's bottom, applied in that order;
// a panel too large for the client then comes back down and right so its title row stays inside.
Rect HoldInside(Rect panel, const Rect& client);

// A top-level window's stored place, brought back where the user can reach it: unchanged while a
// strip of its title row (its top `titleHeight` rows, at least `grab` pixels wide) lies on one of
// `screens` (their available areas, the primary first); else moved onto the primary screen, its
// size cut to that screen's. Without screens the place stays as it is.
Rect BringOntoScreens(Rect window, const std::vector<Rect>& screens, int titleHeight = 20,
                      int grab = 40);

// The main window's place fitted to the work area of its screen (the screen minus the desktop's
// panels): its size cut to the area's, then shifted, without resizing, until it lies inside.
// Every start and every change of the screen or of the scale fits it again.
Rect FitToWorkArea(Rect window, const Rect& area);

// A panel's place inside the main window's client area: cut where it is larger than the client
// less the right and bottom gaps (never below 300 by 100, as the grip allows), then held inside
// as HoldInside does.
Rect FitPanelInside(Rect panel, const Rect& client);

// A control of a panel, in the panel's coordinates: how it follows the panel's edges, the least
// size its content needs, and whether a person presses or types on it.
struct PanelControl {
    Rect place;
    Anchor anchor;
    int leastWidth = 0;
    int leastHeight = 0;
    bool pressed = false;
};

// An open panel as seen by one that opens: its place and where a person presses on it, both in
// the main window's client coordinates.
struct OpenPanel {
    Rect place;
    std::vector<Rect> buttons;
};

// Whether a panel of `full` size cut to `size`, its controls following their anchors, still
// holds each control inside itself at its least size, no two of them come to overlap.
bool KeepsItsLayout(const std::vector<PanelControl>& controls, Point full, Point size);

// Where a panel opens when no place is stored for it, and at what size: its default place when
// that covers none of the open panels. Else, in this order (it opens in front of them): it
// covers as little as it can of the open panels' buttons; it is cut (never below 300 by 100,
// never beyond what KeepsItsLayout allows) only as far as that needs; its own buttons lie as
// little as they can under the open panels; it covers the least of them; it is the nearest to
// the default. Places lie inside the client area as HoldInside keeps them; a cut takes `step`
// pixels at a time.
Rect ClearOfOpenPanels(const Rect& panel, const std::vector<PanelControl>& controls,
                       const std::vector<OpenPanel>& open, const Rect& client, int step = 10);

// The part of a title or icon drag of a panel that keeps it inside the main window's outer
// rectangle; the main window itself moves freely.
Point ClampPanelDrag(const Rect& panel, const Rect& main, Point step);

// The part of a grip drag that keeps the window at least 300 by 100.
Point ClampGripStep(const Rect& window, Point step);

Rect FollowAnchor(const Rect& control, const Anchor& anchor, int dx, int dy);

// How far a panel carried by a window moves when that window goes from `before` to `after`:
// along with it on a move; on a pure resize only when the panel touches the edge that moves.
Point MoveAlongShift(const Rect& before, const Rect& after, const Rect& panel);

std::string PlaceKey(std::string_view persistenceName);
std::string ChildControlName(int index);
// The two numbers are written one after the other, so (11, 3) and (1, 13) share a name.
std::string ColWidthName(int index, int column);
std::string OpenFlagName(std::string_view persistenceName);

// Reads and writes the stored places. Absent, mistyped or wrongly sized values read as missing.
class WindowPlaces {
public:
    explicit WindowPlaces(platform::Settings& settings) : m_settings(settings) {}

    std::optional<Rect> LoadRect(std::string_view name) const;
    bool StoreRect(std::string_view name, const Rect& rect);
    std::optional<Rect> LoadChild(std::string_view name, int index) const;
    bool StoreChild(std::string_view name, int index, const Rect& rect);
    // The low 16 bits of the stored value.
    std::optional<int> LoadColumnWidth(std::string_view name, int index, int column) const;
    bool StoreColumnWidth(std::string_view name, int index, int column, int width);

    // A panel's open flag: true only for a stored one-byte 1.
    bool IsOpenFlagSet(std::string_view name) const;
    bool SetOpenFlag(std::string_view name, bool open);
    // The main window's "Zoom" byte.
    bool IsZoomed() const;
    bool SetZoomed(bool zoomed);

private:
    platform::Settings& m_settings;
};

// The stored names of the lobby panels that reopen after a login as the user left them.
inline constexpr const char* kDriversPlace = "Drivers5";
inline constexpr const char* kRoomsPlace = "Rooms5";
inline constexpr const char* kWebPlace = "Web";
inline constexpr const char* kTeamsPlace = "Teams";

// The stored names of the other windows and panels.
inline constexpr const char* kMainWindowPlace = "QORSA2.10";
inline constexpr const char* kStartPlace = "QORSAStart5";
inline constexpr const char* kMenuPlace = "Main8";
inline constexpr const char* kLoginPlace = "Login";
inline constexpr const char* kRegisterPlace = "Register";
inline constexpr const char* kChatPlace = "MainChat5";
inline constexpr const char* kChatOptionsPlace = "ChatOptions";
inline constexpr const char* kCreateChatRoomPlace = "CreateChatRoom";
inline constexpr const char* kChatRoomPasswordPlace = "ChatRoomsPassword";
inline constexpr const char* kRoomPasswordPlace = "InputPassword";
inline constexpr const char* kRoomPlace = "Room5";
inline constexpr const char* kRoomDriversPlace = "RoomDrivers2";
inline constexpr const char* kCreateRoomPlace = "CreateRoom7";
inline constexpr const char* kTrackDownloadPlace = "TrackDownload3";
inline constexpr const char* kAutoUpdatePlace = "AutoUpdate";
inline constexpr const char* kDriverProfilePlace = "DriverOptions7";
inline constexpr const char* kGameProfilesPlace = "GameProfiles6";

// What a login brings back: the main window zoomed or not, the chat always, and the drivers,
// rooms, browser and teams panels that were open when the program last stored them.
struct PanelsAfterLogin {
    bool zoomed = false;
    bool drivers = false;
    bool rooms = false;
    bool web = false;
    bool teams = false;

    bool operator==(const PanelsAfterLogin&) const = default;
};
PanelsAfterLogin PanelsToReopen(const WindowPlaces& places);

} // namespace qorsa::app
