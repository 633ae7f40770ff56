/*
 * Works out where windows and panels go with plain integer rectangles, and keeps their places in
 * the settings as small binary values. The geometry functions hold no state: each takes rectangles
 * and returns a new one or a step. For a panel without a stored place, ClearOfOpenPanels runs a
 * search: CutSizes lists the sizes, Stops the positions and CostOf the price of each pair, and the
 * lowest PlaceCost wins. WindowPlaces goes through EncodeInt and DecodeInt for every number it
 * stores, so the two must stay exact inverses.
 */
#include "core/app/window_places.h"

#include "core/platform/settings_store.h"

#include <algorithm>
#include <compare>

namespace qorsa::app {
namespace {

// Lowest byte first whatever the machine's own byte order, so 300 (0x012C) becomes 2C 01 00 00.
// The detour through the unsigned type gives negative coordinates a fixed bit pattern: -1 becomes
// four FF bytes.
std::string EncodeInt(std::int32_t v) {
    std::string bytes(4, '\0');
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Needs at least four bytes; ReadInt and LoadChild check the length before they call it.
std::int32_t DecodeInt(std::string_view bytes) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned char cast, a byte from 80 up could be sign-extended where char is
        // signed and overwrite the higher bytes already gathered.
        u = (u << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return static_cast<std::int32_t>(u);
}

std::optional<std::int32_t> ReadInt(const platform::Settings& s, const std::string& key,
                                    std::string_view name) {
    auto raw = s.GetBinary(key, name);
    if (!raw || raw->size() != 4) {
        return std::nullopt;
    }
    return DecodeInt(*raw);
}

} // namespace

Rect BringOntoScreens(Rect window, const std::vector<Rect>& screens, int titleHeight, int grab) {
    if (screens.empty()) {
        return window;
    }
    // A window lower than its title height counts with its own height, so rows below the window
    // never make it seem reachable.
    const int titleBottom = window.top + std::min(titleHeight, window.Height());
    for (const Rect& screen : screens) {
        const int width = std::min(window.right, screen.right) - std::max(window.left, screen.left);
        const int height = std::min(titleBottom, screen.bottom) - std::max(window.top, screen.top);
        // The strip must lie on one screen: 20 pixels on each of two do not add up to a `grab` of
        // 40. With a screen of 0..1920, a window from 1900 to 2300 shows only 20 pixels and is
        // moved to 1520..1920. One visible title row is enough in height.
        if (width >= std::min(grab, window.Width()) && height > 0) {
            return window;
        }
    }
    return FitToWorkArea(window, screens.front());
}

Rect FitToWorkArea(Rect window, const Rect& area) {
    if (area.Width() <= 0 || area.Height() <= 0) {
        return window;
    }
    const int w = std::min(window.Width(), area.Width());
    const int h = std::min(window.Height(), area.Height());
    // The sizes are cut first because std::clamp needs its lower bound not above its upper one;
    // with w no wider than the area, area.right - w cannot fall left of area.left.
    const int left = std::clamp(window.left, area.left, area.right - w);
    const int top = std::clamp(window.top, area.top, area.bottom - h);
    return {left, top, left + w, top + h};
}

Rect FitPanelInside(Rect panel, const Rect& client) {
    // Only cut, never grown: a small panel keeps its size.
    const auto cut = [](int size, int room, int least) {
        return size <= room ? size : std::max(least, room);
    };
    // The gaps come off the room before the cut because HoldInside keeps the same gaps afterwards:
    // in a client 800 wide, a panel of 900 is cut to 780 and then fits exactly.
    const int w = cut(panel.Width(), client.Width() - kPanelRightGap, kMinWindowWidth);
    const int h = cut(panel.Height(), client.Height() - kPanelBottomGap, kMinWindowHeight);
    return HoldInside({panel.left, panel.top, panel.left + w, panel.top + h}, client);
}

namespace {

long long Overlap(const Rect& a, const Rect& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both extents must be positive, since two negative ones would multiply to a positive area.
    // Rectangles that only touch give 0, as right and bottom edges are exclusive.
    return w > 0 && h > 0 ? w * h : 0;
}

// What a place costs, compared in the order of the members.
struct PlaceCost {
    // Being first, one covered pixel of another panel's button outweighs any gain in the members
    // below.
    long long buttonsCovered = 0;
    // The area lost against the full size, in square pixels.
    long long cut = 0;
    // Its own buttons under the open ones, should one of them come to the front.
    long long ownButtonsCovered = 0;
    long long covered = 0;
    // The squared distance from the held default place; it only decides between places equal in
    // everything above.
    long long distance = 0;
    // The defaulted comparison follows declaration order, so moving a member changes which place
    // wins.
    auto operator<=>(const PlaceCost&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The sizes a panel may be cut to, the least cut first.
std::vector<Size> CutSizes(const Rect& panel, const std::vector<PanelControl>& controls, int step) {
    // A panel already below the minimum takes its own size as the limit, so it is not cut further
    // in that direction.
    const auto least = [](int size, int minimum) { return size <= minimum ? size : minimum; };
    const int leastWidth = least(panel.Width(), kMinWindowWidth);
    const int leastHeight = least(panel.Height(), kMinWindowHeight);
    std::vector<Size> sizes;
    // Counts down from the full size, so the minimum itself is met only when the difference is a
    // multiple of `step`: 325 by tens gives 325, 315 and 305. A `step` of zero or less would never
    // end; ClearOfOpenPanels returns before that.
    for (int w = panel.Width(); w >= leastWidth; w -= step) {
        for (int h = panel.Height(); h >= leastHeight; h -= step) {
            if (KeepsItsLayout(controls, {panel.Width(), panel.Height()}, {w, h})) {
                sizes.push_back({w, h});
            }
        }
    }
    const long long area = static_cast<long long>(panel.Width()) * panel.Height();
    // ClearOfOpenPanels stops at the first size cut too far, which is right only while the lost
    // area never falls along this list. Equal areas keep the wider size first.
    std::stable_sort(sizes.begin(), sizes.end(), [area](const Size& a, const Size& b) {
        return area - static_cast<long long>(a.width) * a.height <
               area - static_cast<long long>(b.width) * b.height;
    });
    return sizes;
}

// Where a person presses on a panel whose size changed by `dx`, `dy`.
std::vector<Rect> ButtonsAt(const std::vector<PanelControl>& controls, int dx, int dy) {
    std::vector<Rect> buttons;
    for (const PanelControl& c : controls) {
        if (c.pressed) {
            // Still in the panel's own coordinates; CostOf shifts them to each candidate place.
            buttons.push_back(FollowAnchor(c.place, c.anchor, dx, dy));
        }
    }
    return buttons;
}

// The lefts (tops) worth trying for a panel `size` wide (high) between `first` and `last`: its
// wanted one, the two ends, and each place where it just meets an edge of an open panel or of
// one of its buttons. The best place lies on them, as every cost only changes there.
std::vector<int> Stops(int wanted, int first, int last, int size,
                       const std::vector<OpenPanel>& open, bool horizontal) {
    std::vector<int> stops{wanted, first, last};
    const auto add = [&](const Rect& r) {
        // For an open panel from 100 to 400 and a size of 300, this adds 400, just right of it,
        // and -200, just left of it. Exclusive edges make both free of overlap.
        stops.push_back(horizontal ? r.right : r.bottom);
        stops.push_back((horizontal ? r.left : r.top) - size);
    };
    for (const OpenPanel& other : open) {
        add(other.place);
        for (const Rect& button : other.buttons) {
            add(button);
        }
    }
    // When the size does not fit, `last` lies before `first` and every stop goes, the wanted one
    // too; the empty list then gives that size no candidates.
    std::erase_if(stops, [&](int v) { return v < first || v > last; });
    // std::unique removes only neighbouring duplicates, so the sort must come first. It also fixes
    // the order in which equally good places are tried.
    std::sort(stops.begin(), stops.end());
    stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
    return stops;
}

// Fills only the overlap members; `cut` and `distance` stay 0 for the caller to set. Areas are
// summed per open panel, so a spot under two of them counts twice.
PlaceCost CostOf(const Rect& place, const std::vector<Rect>& ownButtons,
                 const std::vector<OpenPanel>& open) {
    PlaceCost cost;
    for (const OpenPanel& other : open) {
        cost.covered += Overlap(place, other.place);
        for (const Rect& button : other.buttons) {
            cost.buttonsCovered += Overlap(place, button);
        }
        for (const Rect& button : ownButtons) {
            cost.ownButtonsCovered += Overlap(button.Shifted(place.left, place.top), other.place);
        }
    }
    return cost;
}

} // namespace

// `full` and `size` carry a width in x and a height in y. On a cut, dx and dy are negative.
bool KeepsItsLayout(const std::vector<PanelControl>& controls, Point full, Point size) {
    const int dx = size.x - full.x;
    const int dy = size.y - full.y;
    std::vector<Rect> cut;
    for (const PanelControl& c : controls) {
        const Rect r = FollowAnchor(c.place, c.anchor, dx, dy);
        // A control already smaller than its least size is held only to its present size, and one
        // already overhanging at the right or bottom may go on doing so. A stretching control 200
        // wide with a least width of 150 passes a cut of 40 but fails one of 60.
        if (r.Width() < std::min(c.leastWidth, c.place.Width()) ||
            r.Height() < std::min(c.leastHeight, c.place.Height()) || r.left < 0 || r.top < 0 ||
            (r.right > size.x && c.place.right <= full.x) ||
            (r.bottom > size.y && c.place.bottom <= full.y)) {
            return false;
        }
        cut.push_back(r);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            // Only an overlap the cut creates counts; controls that overlap at full size, such as
            // one lying inside another, are accepted.
            if (Overlap(cut[i], cut[j]) > 0 && Overlap(controls[i].place, controls[j].place) == 0) {
                return false;
            }
        }
    }
    return true;
}

Rect ClearOfOpenPanels(const Rect& panel, const std::vector<PanelControl>& controls,
                       const std::vector<OpenPanel>& open, const Rect& client, int step) {
    const Rect start = HoldInside(panel, client);
    long long coveredAtStart = 0;
    for (const OpenPanel& other : open) {
        coveredAtStart += Overlap(start, other.place);
    }
    // Also the guard that keeps a non-positive `step` away from the loops in CutSizes.
    if (coveredAtStart == 0 || step <= 0) {
        return start;
    }
    // The held default is the first best, with a cut and distance of 0, so there is a result even
    // when no size or stop qualifies.
    Rect best = start;
    std::optional<PlaceCost> bestCost = CostOf(start, ButtonsAt(controls, 0, 0), open);
    for (const Size& size : CutSizes(panel, controls, step)) {
        const long long cut = static_cast<long long>(panel.Width()) * panel.Height() -
                              static_cast<long long>(size.width) * size.height;
        // Cut no further than the least cut that keeps every button clear.
        if (bestCost && bestCost->buttonsCovered == 0 && cut > bestCost->cut) {
            break;
        }
        // Worked out anew for each size, because anchored buttons move with the panel's edges.
        const std::vector<Rect> ownButtons =
            ButtonsAt(controls, size.width - panel.Width(), size.height - panel.Height());
        const int lastLeft = client.right - kPanelRightGap - size.width;
        const int lastTop = client.bottom - kPanelBottomGap - size.height;
        // In a client of 1000 by 800, take a default of 100,100 to 400,300 and an open panel
        // without buttons at 300,100 to 600,300. The lefts are 0, 100, 600 and 680, the tops 0,
        // 100, 300 and 575. Left 0 with top 100 just touches the open panel at a squared distance
        // of 10000, less than any other clear place, and wins.
        for (int top : Stops(start.top, client.top, lastTop, size.height, open, false)) {
            for (int left : Stops(start.left, client.left, lastLeft, size.width, open, true)) {
                const Rect candidate{left, top, left + size.width, top + size.height};
                PlaceCost cost = CostOf(candidate, ownButtons, open);
                cost.cut = cut;
                const long long dx = left - start.left;
                const long long dy = top - start.top;
                cost.distance = dx * dx + dy * dy;
                // Strictly less, so among equal costs the earlier candidate stays: the smaller
                // cut, then the higher, then the further left.
                if (!bestCost || cost < *bestCost) {
                    best = candidate;
                    bestCost = cost;
                }
            }
        }
    }
    return best;
}

// The order settles conflicts. A panel 1000 wide at left 0 in a client of 0..800 is first pushed
// to -220 to keep the right gap, then brought back to 0 by the last shift.
Rect HoldInside(Rect panel, const Rect& client) {
    if (panel.top < client.top) {
        panel = panel.Shifted(0, client.top - panel.top);
    }
    if (panel.left < client.left) {
        panel = panel.Shifted(client.left - panel.left, 0);
    }
    if (panel.right > client.right - kPanelRightGap) {
        panel = panel.Shifted(client.right - kPanelRightGap - panel.right, 0);
    }
    if (panel.bottom > client.bottom - kPanelBottomGap) {
        panel = panel.Shifted(0, client.bottom - kPanelBottomGap - panel.bottom);
    }
    // A panel larger than the client area keeps its title row reachable: it overhangs at the
    // right and bottom instead of hiding its title and close button above the main window.
    panel =
        panel.Shifted(std::max(0, client.left - panel.left), std::max(0, client.top - panel.top));
    return panel;
}

// Each axis is judged alone, and a step that would reach the limit is dropped whole, not
// shortened: with main.right at 1000 and panel.right at 970, a step of 9 passes and one of 10
// becomes 0. Only the direction of travel is tested, so a panel already past a limit can be
// dragged back.
Point ClampPanelDrag(const Rect& panel, const Rect& main, Point step) {
    if ((step.x < 0 && panel.left + step.x <= main.left + 3) ||
        (step.x > 0 && panel.right + step.x >= main.right - kPanelRightGap)) {
        step.x = 0;
    }
    if ((step.y < 0 && panel.top + step.y <= main.top + 25) ||
        (step.y > 0 && panel.bottom + step.y >= main.bottom - kPanelBottomGap)) {
        step.y = 0;
    }
    return step;
}

namespace {
// A window already below the minimum may grow but not shrink further.
int ClampSizeStep(int size, int step, int minimum) {
    if (size + step >= minimum) {
        return step;
    }
    // With a minimum of 300, a window of 320 dragged by -50 gets -20 and ends at 300. One of 280
    // keeps a step of 5 but turns -5 into 0.
    return size >= minimum ? minimum - size : std::max(step, 0);
}
} // namespace

Point ClampGripStep(const Rect& window, Point step) {
    return {ClampSizeStep(window.Width(), step.x, kMinWindowWidth),
            ClampSizeStep(window.Height(), step.y, kMinWindowHeight)};
}

// Setting both flags of an axis moves the control, setting only the far one stretches it. For
// 10..110 and a dx of 50, kStretchRight gives 10..160 and kFollowRight 60..160. Nothing here stops
// a negative dx from turning a width negative; KeepsItsLayout tests for that itself.
Rect FollowAnchor(const Rect& control, const Anchor& anchor, int dx, int dy) {
    Rect r = control;
    if (anchor.left) {
        r.left += dx;
    }
    if (anchor.right) {
        r.right += dx;
    }
    if (anchor.top) {
        r.top += dy;
    }
    if (anchor.bottom) {
        r.bottom += dy;
    }
    return r;
}

Point MoveAlongShift(const Rect& before, const Rect& after, const Rect& panel) {
    // An all-zero `after` counts as no place at all; otherwise the panel would be thrown back by
    // the window's whole former offset.
    if (after.left == 0 && after.top == 0 && after.Width() == 0 && after.Height() == 0) {
        return {};
    }
    // An unchanged top left corner marks a pure resize. When a window grows from 0..800 to 0..900,
    // a panel ending at 800 or beyond moves by 100, one ending at 790 stays.
    if (before.left == after.left && before.top == after.top) {
        Point shift;
        if (panel.right >= before.right) {
            shift.x = after.Width() - before.Width();
        }
        if (panel.bottom >= before.bottom) {
            shift.y = after.Height() - before.Height();
        }
        return shift;
    }
    // Once the corner has moved, a change of size in the same step is ignored.
    return {after.left - before.left, after.top - before.top};
}

// A window's rectangle, child controls and column widths share this key; the open flags and the
// zoom byte lie one level up, directly under kWinPosKey.
std::string PlaceKey(std::string_view persistenceName) {
    return std::string(kWinPosKey) + "\\" + std::string(persistenceName);
}

std::string ChildControlName(int index) {
    return "ChildControl" + std::to_string(index);
}

std::string ColWidthName(int index, int column) {
    return "ColWidth" + std::to_string(index) + std::to_string(column);
}

std::string OpenFlagName(std::string_view persistenceName) {
    return std::string(persistenceName) + "Open";
}

std::optional<Rect> WindowPlaces::LoadRect(std::string_view name) const {
    const std::string key = PlaceKey(name);
    auto l = ReadInt(m_settings, key, "left");
    auto t = ReadInt(m_settings, key, "top");
    auto r = ReadInt(m_settings, key, "right");
    auto b = ReadInt(m_settings, key, "bottom");
    // One unreadable edge discards the whole place, as the remaining three would not make a
    // rectangle. The order of the edges is not checked.
    if (!l || !t || !r || !b) {
        return std::nullopt;
    }
    return Rect{*l, *t, *r, *b};
}

bool WindowPlaces::StoreRect(std::string_view name, const Rect& rect) {
    const std::string key = PlaceKey(name);
    bool ok = m_settings.SetBinary(key, "left", EncodeInt(rect.left));
    // The write stands before `&& ok` so that it still happens after an earlier failure. A false
    // result can therefore leave some edges new and others old.
    ok = m_settings.SetBinary(key, "right", EncodeInt(rect.right)) && ok;
    ok = m_settings.SetBinary(key, "top", EncodeInt(rect.top)) && ok;
    ok = m_settings.SetBinary(key, "bottom", EncodeInt(rect.bottom)) && ok;
    return ok;
}

std::optional<Rect> WindowPlaces::LoadChild(std::string_view name, int index) const {
    auto raw = m_settings.GetBinary(PlaceKey(name), ChildControlName(index));
    if (!raw || raw->size() != 16) {
        return std::nullopt;
    }
    // The view points into `raw`, which must outlive it. The order left, top, right, bottom has to
    // match StoreChild.
    const std::string_view b(*raw);
    return Rect{DecodeInt(b.substr(0, 4)), DecodeInt(b.substr(4, 4)), DecodeInt(b.substr(8, 4)),
                DecodeInt(b.substr(12, 4))};
}

bool WindowPlaces::StoreChild(std::string_view name, int index, const Rect& rect) {
    return m_settings.SetBinary(PlaceKey(name), ChildControlName(index),
                                EncodeInt(rect.left) + EncodeInt(rect.top) + EncodeInt(rect.right) +
                                    EncodeInt(rect.bottom));
}

std::optional<int> WindowPlaces::LoadColumnWidth(std::string_view name, int index,
                                                 int column) const {
    auto v = ReadInt(m_settings, PlaceKey(name), ColWidthName(index, column));
    if (!v) {
        return std::nullopt;
    }
    // StoreColumnWidth writes all 32 bits, so a width above 65535 comes back reduced: 70000 reads
    // as 4464, and -1 as 65535.
    return static_cast<int>(static_cast<std::uint32_t>(*v) & 0xFFFF);
}

bool WindowPlaces::StoreColumnWidth(std::string_view name, int index, int column, int width) {
    return m_settings.SetBinary(PlaceKey(name), ColWidthName(index, column), EncodeInt(width));
}

bool WindowPlaces::IsOpenFlagSet(std::string_view name) const {
    auto raw = m_settings.GetBinary(kWinPosKey, OpenFlagName(name));
    // The byte must have the value 1; the character "1" reads as not set.
    return raw && raw->size() == 1 && (*raw)[0] == 1;
}

bool WindowPlaces::SetOpenFlag(std::string_view name, bool open) {
    // Closing writes a one-byte 0 and keeps the entry instead of removing it.
    return m_settings.SetBinary(kWinPosKey, OpenFlagName(name), std::string(1, open ? 1 : 0));
}

bool WindowPlaces::IsZoomed() const {
    // Shares its key with the open flags but cannot clash with them, as their names end in "Open".
    auto raw = m_settings.GetBinary(kWinPosKey, "Zoom");
    return raw && raw->size() == 1 && (*raw)[0] == 1;
}

bool WindowPlaces::SetZoomed(bool zoomed) {
    return m_settings.SetBinary(kWinPosKey, "Zoom", std::string(1, zoomed ? 1 : 0));
}

PanelsAfterLogin PanelsToReopen(const WindowPlaces& places) {
    // The values fill PanelsAfterLogin by position. All are bool, so a changed field order there
    // would still compile and reopen the wrong panels.
    return {places.IsZoomed(), places.IsOpenFlagSet(kDriversPlace),
            places.IsOpenFlagSet(kRoomsPlace), places.IsOpenFlagSet(kWebPlace),
            places.IsOpenFlagSet(kTeamsPlace)};
}

} // namespace qorsa::app
