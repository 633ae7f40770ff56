#pragma once
// The controls of each skinned window by name, with the number each one's place is stored under
// ("ChildControl<n>", and "ColWidth<n><c>" for a list's columns, below the window's key). The
// numbers were once handed out in the order the controls were registered; they are kept as they
// were so that places stored before still fit, and a control added later takes a free number of
// its own instead of moving the others'.
#include "core/app/window_places.h"

#include <optional>
#include <span>
#include <string_view>

namespace qorsa::app {

struct ControlSlot {
    std::string_view name;
    int index = 0;
};

// The skinned frame's controls, registered by the frame itself after the window's own controls.
inline constexpr std::string_view kFrameIcon = "Icon";
inline constexpr std::string_view kFrameTitle = "Title";
inline constexpr std::string_view kFrameClose = "Close";
inline constexpr std::string_view kFrameOptions = "Options";
inline constexpr std::string_view kFrameGrip = "Grip";
inline constexpr std::string_view kFrameStatus = "Status";
inline constexpr std::string_view kFrameControls[] = {kFrameIcon,    kFrameTitle, kFrameClose,
                                                      kFrameOptions, kFrameGrip,  kFrameStatus};

// The controls stored under one window's place name. The frame's six controls take the numbers
// from `frameFrom` on, in the order of kFrameControls; a frameless window has none.
struct ControlRecord {
    static constexpr int kNoFrame = -1;
    std::string_view place;
    std::span<const ControlSlot> own;
    int frameFrom = kNoFrame;

    // The number `control` is stored under; none for a name this record does not list.
    std::optional<int> IndexOf(std::string_view control) const;
};

// The record of the window stored as `place`; an empty one (no control stored) for a place this
// program does not know.
const ControlRecord& ControlsOf(std::string_view place);
// Every window's record, for checks over all of them.
std::span<const ControlRecord> EveryControlRecord();

// One window's controls' stored places, read and written by the controls' names. A name its
// record does not list is neither read nor written.
class ControlPlaces {
public:
    ControlPlaces(WindowPlaces& places, const ControlRecord& record)
        : m_places(places), m_record(record) {}

    std::optional<Rect> Load(std::string_view control) const;
    bool Store(std::string_view control, const Rect& rect);
    std::optional<int> LoadColumnWidth(std::string_view control, int column) const;
    bool StoreColumnWidth(std::string_view control, int column, int width);

private:
    WindowPlaces& m_places;
    const ControlRecord& m_record;
};

// Where a control goes when its window takes a stored place `dx` wider and `dy` taller than it
// is now: its own stored place; without one (none stored, a garbled value, a control added since)
// where it stands now, following its anchor as it would for a grip drag of that size.
Rect RestoredControlPlace(const std::optional<Rect>& stored, const Rect& now, const Anchor& anchor,
                          int dx, int dy);

} // namespace qorsa::app
