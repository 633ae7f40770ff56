#pragma once
// What the create-room window shows and how it reacts: the game/mod/class cascade from the
// catalogue and the game profiles, the value lists of the room's family, the track list, the
// check boxes, the sliders with their labels, and which controls each page shows. The window
// renders this state and forwards the user's actions; it decides nothing itself.
#include "core/games/game_profile.h"
#include "core/lobby/room_settings.h"
#include "core/rooms/create_room_controls.h"

#include <map>
#include <string>
#include <vector>

namespace qorsa::content {
class Catalogue;
}

namespace qorsa::rooms {

struct ListItem {
    std::string text;
    int data = 0;
    bool operator==(const ListItem&) const = default;
};

// One drop-down list: its entries in display order, the selected index (-1 for none) and
// whether the user may change it.
struct ChoiceList {
    std::vector<ListItem> items;
    int selected = -1;
    bool enabled = true;

    // The item data of the selection; -1 without one.
    int SelectedData() const;
};

class CreateRoomForm {
public:
    // `profiles` is read afresh on every refill, so later edits of the game profiles show.
    CreateRoomForm(const content::Catalogue& catalogue, const games::GameProfileTable& profiles,
                   lobby::RoomSettings settings);

    // View mode ("Room Details"): every list holds the whole catalogue; nothing is editable.
    void SetViewMode(bool view) { m_view = view; }
    bool IsViewMode() const { return m_view; }

    lobby::RoomSettings& Settings() { return m_settings; }
    const lobby::RoomSettings& Settings() const { return m_settings; }

    // Refills every list and label from the record (after loading or replacing it).
    void Load();
    // View mode: shows a copy of a listed room.
    void ShowRoom(const lobby::RoomSettings& room);

    // The cascade and the value lists of the room's family, rebuilt from the record.
    void RefillLists();
    // Refills the lists and makes `page` current; afterwards VisibleControls names what shows.
    void ShowPage(int page);
    int Page() const { return m_page; }
    // The controls of the current page that apply to the family of `RoomGame`.
    std::vector<int> VisibleControls() const;
    bool IsF12002Family() const;

    // The lists by control identifier (game, mod, class, track, weather, mechanical failures,
    // minimum level, race distance, damage); an empty list for any other identifier.
    const ChoiceList& List(int id) const;
    // The user picked entry `index` of list `id`.
    void Select(int id, int index);

    // Check boxes and the two race-mode radio buttons.
    bool Checked(int id) const;
    // A click toggles the flag (the window's boxes do not toggle themselves).
    void Click(int id);

    int SliderPosition(int id) const;
    void MoveSlider(int id, int position);
    // Value labels and the laps label; the control's own text until a slider has moved.
    std::string LabelText(int id) const;

    // "QORSA - Create Room" or "QORSA - Room Details".
    std::string Title() const;

private:
    void RefillCascade();
    void RefillValueLists();
    void RefillTracks();
    void UpdateSliderLabel(int id);
    void UpdateLapsLabel(const char* format);
    bool* Flag(int id);
    int* SliderField(int id);
    int TrackLaps() const;

    const content::Catalogue& m_catalogue;
    const games::GameProfileTable& m_profiles;
    lobby::RoomSettings m_settings;
    bool m_view = false;
    int m_page = 0;
    std::map<int, ChoiceList> m_lists;
    std::map<int, std::string> m_labels;
};

// The laps of the room's race on its track: catalogue laps scaled by `RaceLength`; 0 when the
// track is not listed for the mod's game.
int RoomRaceLaps(const content::Catalogue& catalogue, const lobby::RoomSettings& settings);

} // namespace qorsa::rooms
