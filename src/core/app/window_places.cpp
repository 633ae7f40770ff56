#include "core/app/window_places.h"

#include "core/platform/settings_store.h"

#include <algorithm>

namespace qorsa::app {
namespace {

std::string EncodeInt(std::int32_t v) {
    std::string bytes(4, '\0');
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::int32_t DecodeInt(std::string_view bytes) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i) {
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
    const int titleBottom = window.top + std::min(titleHeight, window.Height());
    for (const Rect& screen : screens) {
        const int width = std::min(window.right, screen.right) - std::max(window.left, screen.left);
        const int height = std::min(titleBottom, screen.bottom) - std::max(window.top, screen.top);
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
    const int left = std::clamp(window.left, area.left, area.right - w);
    const int top = std::clamp(window.top, area.top, area.bottom - h);
    return {left, top, left + w, top + h};
}

Rect FitPanelInside(Rect panel, const Rect& client) {
    // Only cut, never grown: a small panel keeps its size.
    const auto cut = [](int size, int room, int least) {
        return size <= room ? size : std::max(least, room);
    };
    const int w = cut(panel.Width(), client.Width() - kPanelRightGap, kMinWindowWidth);
    const int h = cut(panel.Height(), client.Height() - kPanelBottomGap, kMinWindowHeight);
    return HoldInside({panel.left, panel.top, panel.left + w, panel.top + h}, client);
}

namespace {

long long Overlap(const Rect& a, const Rect& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

long long Covered(const Rect& panel, const std::vector<Rect>& open) {
    long long area = 0;
    for (const Rect& other : open) {
        area += Overlap(panel, other);
    }
    return area;
}

} // namespace

Rect ClearOfOpenPanels(const Rect& panel, const std::vector<Rect>& open, const Rect& client,
                       int step) {
    const Rect start = HoldInside(panel, client);
    if (Covered(start, open) == 0 || step <= 0) {
        return start;
    }
    Rect best = start;
    long long bestCovered = Covered(start, open);
    long long bestDistance = 0;
    const int lastLeft = client.right - kPanelRightGap - panel.Width();
    const int lastTop = client.bottom - kPanelBottomGap - panel.Height();
    for (int top = client.top; top <= lastTop; top += step) {
        for (int left = client.left; left <= lastLeft; left += step) {
            const Rect candidate{left, top, left + panel.Width(), top + panel.Height()};
            const long long covered = Covered(candidate, open);
            const long long dx = left - start.left;
            const long long dy = top - start.top;
            const long long distance = dx * dx + dy * dy;
            if (covered < bestCovered || (covered == bestCovered && distance < bestDistance)) {
                best = candidate;
                bestCovered = covered;
                bestDistance = distance;
            }
        }
    }
    return best;
}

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
    panel = panel.Shifted(std::max(0, client.left - panel.left), std::max(0, client.top - panel.top));
    return panel;
}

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
    return size >= minimum ? minimum - size : std::max(step, 0);
}
} // namespace

Point ClampGripStep(const Rect& window, Point step) {
    return {ClampSizeStep(window.Width(), step.x, kMinWindowWidth),
            ClampSizeStep(window.Height(), step.y, kMinWindowHeight)};
}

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
    if (after.left == 0 && after.top == 0 && after.Width() == 0 && after.Height() == 0) {
        return {};
    }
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
    return {after.left - before.left, after.top - before.top};
}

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
    if (!l || !t || !r || !b) {
        return std::nullopt;
    }
    return Rect{*l, *t, *r, *b};
}

bool WindowPlaces::StoreRect(std::string_view name, const Rect& rect) {
    const std::string key = PlaceKey(name);
    bool ok = m_settings.SetBinary(key, "left", EncodeInt(rect.left));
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
    return static_cast<int>(static_cast<std::uint32_t>(*v) & 0xFFFF);
}

bool WindowPlaces::StoreColumnWidth(std::string_view name, int index, int column, int width) {
    return m_settings.SetBinary(PlaceKey(name), ColWidthName(index, column), EncodeInt(width));
}

bool WindowPlaces::IsOpenFlagSet(std::string_view name) const {
    auto raw = m_settings.GetBinary(kWinPosKey, OpenFlagName(name));
    return raw && raw->size() == 1 && (*raw)[0] == 1;
}

bool WindowPlaces::SetOpenFlag(std::string_view name, bool open) {
    return m_settings.SetBinary(kWinPosKey, OpenFlagName(name), std::string(1, open ? 1 : 0));
}

bool WindowPlaces::IsZoomed() const {
    auto raw = m_settings.GetBinary(kWinPosKey, "Zoom");
    return raw && raw->size() == 1 && (*raw)[0] == 1;
}

bool WindowPlaces::SetZoomed(bool zoomed) {
    return m_settings.SetBinary(kWinPosKey, "Zoom", std::string(1, zoomed ? 1 : 0));
}

PanelsAfterLogin PanelsToReopen(const WindowPlaces& places) {
    return {places.IsZoomed(), places.IsOpenFlagSet(kDriversPlace),
            places.IsOpenFlagSet(kRoomsPlace), places.IsOpenFlagSet(kWebPlace),
            places.IsOpenFlagSet(kTeamsPlace)};
}

} // namespace qorsa::app
