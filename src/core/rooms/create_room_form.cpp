/*
 * Keeps the state behind the create-room window in one room record and derives the lists and
 * labels from it. Load or ShowRoom fills everything first; after that, Select, Click and
 * MoveSlider write the user's choices into the record, and ShowPage rebuilds the lists before a
 * page is shown. The mod in RoomGame steers most of the rest: it decides the game, the classes,
 * the tracks, the wording of the value lists and the controls that show. In create mode the
 * cascade may itself correct the mod and class, so whatever depends on them must be refreshed
 * after it.
 */
#include "core/rooms/create_room_form.h"

#include "core/common/text_fields.h"
#include "core/content/catalogue.h"

#include <algorithm>
#include <cstdio>

namespace qorsa::rooms {

namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return common::ToLowerAscii(a) == common::ToLowerAscii(b);
}

// The order of a sorted list box: by bytes, letter case aside.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    // Both texts are lowered before comparing, so names that differ only in ASCII letter case
    // count as equal.
    const std::string x = common::ToLowerAscii(a);
    const std::string y = common::ToLowerAscii(b);
    // The casts matter for bytes above 127: where char is signed, 0xE9 would be -23 and sort
    // before 'a' (97), while as an unsigned byte it is 233 and sorts after 'z'.
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
    });
}

// Turns item data into a list index. The first match wins, and -1 doubles as the "nothing
// selected" value of ChoiceList.
int IndexOfData(const ChoiceList& list, int data) {
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (list.items[i].data == data) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Selects `data` when listed, else the first entry (none in an empty list).
void SelectDataOrFirst(ChoiceList& list, int data) {
    const int found = IndexOfData(list, data);
    list.selected = found >= 0 ? found : (list.items.empty() ? -1 : 0);
}

// The mapping goes from class to vehicle, so an empty one means that no class of the mod could be
// offered.
bool HasVehicles(const games::GameProfile& profile) {
    return !profile.vehicleByClass.empty();
}

// The format must hold exactly one int conversion. A result longer than 47 characters is cut off
// rather than overrunning the buffer.
std::string Format(const char* format, int value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// List hands this out by reference for unknown identifiers, so it must outlive each call and stay
// empty.
const ChoiceList kEmptyList;

// The text/position pair of a value list kept in the record.
struct ValueField {
    // The control identifier, which is also the key in m_lists.
    int list;
    // Gives the entries for the family (true) or for the other games (false).
    const std::vector<std::string>& (*values)(bool);
    // The zero-based index of the chosen entry. It is stored with the text, and the two must
    // change together.
    int lobby::RoomSettings::*position;
    std::string lobby::RoomSettings::*text;
};

// Drives both RefillValueLists and the end of Select, so another list of this kind needs only a
// row here and its control in the table.
const ValueField kValueFields[] = {
    {ctl::kWeather, &lobby::WeatherList, &lobby::RoomSettings::WeatherValue,
     &lobby::RoomSettings::Weather},
    {ctl::kMechFails, &lobby::MechFailsList, &lobby::RoomSettings::MechFailsValue,
     &lobby::RoomSettings::MechFails},
    {ctl::kMinimumLevel, &lobby::MinimumLevelList, &lobby::RoomSettings::MinimumLevel,
     &lobby::RoomSettings::MinimumLevelText},
    {ctl::kDistance, &lobby::DistanceList, &lobby::RoomSettings::Distance,
     &lobby::RoomSettings::DistanceText},
    {ctl::kDamage, &lobby::DamageList, &lobby::RoomSettings::DamageValue,
     &lobby::RoomSettings::Damage},
};

} // namespace

// Checks the index against the current items, so an empty list or a stale selection gives -1
// instead of reading out of range.
int ChoiceList::SelectedData() const {
    return selected >= 0 && selected < static_cast<int>(items.size()) ? items[selected].data : -1;
}

// The catalogue and the profiles are held by reference and must outlive the form; the record is
// the form's own. The lists stay empty until Load or another refill runs.
CreateRoomForm::CreateRoomForm(const content::Catalogue& catalogue,
                               const games::GameProfileTable& profiles,
                               lobby::RoomSettings settings)
    : m_catalogue(catalogue), m_profiles(profiles), m_settings(std::move(settings)) {
    // Gives the value labels their text from the table, so LabelText has something to return
    // before the first Load.
    for (const CreateRoomControl& c : CreateRoomControls()) {
        if (c.kind == ControlKind::ValueLabel || c.kind == ControlKind::LapsLabel) {
            m_labels[c.id] = std::string(c.text);
        }
    }
}

// The lists come first because the cascade may replace RoomGame, and the laps label set for
// kRaceLength looks up its track through that mod.
void CreateRoomForm::Load() {
    RefillLists();
    for (int id : {ctl::kFuelUsage, ctl::kTyreWear, ctl::kQuallyLaps, ctl::kRaceLength,
                   ctl::kNumPlayers, ctl::kNumSpectators, ctl::kDamageMultiplier}) {
        UpdateSliderLabel(id);
    }
}

// Does nothing unless SetViewMode(true) was called before. The record is copied, so later refills
// never touch the caller's room.
void CreateRoomForm::ShowRoom(const lobby::RoomSettings& room) {
    if (!m_view) {
        return;
    }
    m_settings = room;
    m_page = 0;
    Load();
}

// The order is essential: RefillCascade may change RoomGame, which RefillValueLists reads for the
// family and RefillTracks for the game.
void CreateRoomForm::RefillLists() {
    RefillCascade();
    RefillValueLists();
    RefillTracks();
}

// Fills games, then mods, then classes, each from the selection just made in the list before it.
// Create mode offers only what the profiles support, while view mode offers everything in the
// catalogue.
void CreateRoomForm::RefillCascade() {
    const bool create = !m_view;
    // References into a std::map survive later insertions, so all three can be held while other
    // lists are added.
    ChoiceList& games = m_lists[ctl::kGame];
    ChoiceList& mods = m_lists[ctl::kMod];
    ChoiceList& classes = m_lists[ctl::kClass];
    games = {};
    for (const auto& [gameId, game] : m_catalogue.Games()) {
        // When creating, a game needs at least one mod whose profile has vehicles; otherwise
        // choosing it would lead to no usable class.
        const bool offered =
            !create || std::any_of(game.mods.begin(), game.mods.end(), [&](const auto& mod) {
                const auto p = m_profiles.find(mod.first);
                return p != m_profiles.end() && HasVehicles(p->second);
            });
        if (offered) {
            games.items.push_back({game.name, gameId});
        }
    }
    SelectDataOrFirst(games, m_catalogue.GameOf(m_settings.RoomGame));

    mods = {};
    // With no game selected, this looks up -1, and a null result leaves both the mod and the class
    // list empty.
    const content::GameEntry* game = m_catalogue.FindGame(games.SelectedData());
    if (game != nullptr) {
        for (const auto& [modId, mod] : game->mods) {
            if (!create || m_profiles.count(modId) != 0) {
                mods.items.push_back({mod.name, modId});
            }
        }
    }
    SelectDataOrFirst(mods, m_settings.RoomGame);

    classes = {};
    const content::ModEntry* mod = game ? game->FindMod(mods.SelectedData()) : nullptr;
    if (mod != nullptr) {
        const auto profile = m_profiles.find(mods.SelectedData());
        for (const auto& [classId, cls] : mod->classes) {
            // A missing profile counts as having no car. That hides the class in create mode but
            // makes no difference in view mode.
            const bool hasCar =
                profile != m_profiles.end() && profile->second.vehicleByClass.count(classId) != 0;
            if (!create || hasCar) {
                classes.items.push_back({cls.name, classId});
            }
        }
    }
    SelectDataOrFirst(classes, m_settings.Class);

    if (create) {
        // The record follows what the lists show, so the pages and value lists match the mod.
        if (mods.selected >= 0) {
            // If the record names mod 7 but only 3 and 5 are listed, the first entry is selected
            // and RoomGame becomes 3. With an empty list the record keeps its old value.
            m_settings.RoomGame = mods.SelectedData();
        }
        if (classes.selected >= 0) {
            m_settings.Class = classes.SelectedData();
        }
        for (ChoiceList* list : {&games, &mods, &classes}) {
            // A list with one entry or none leaves nothing to choose, so it is greyed out.
            list->enabled = list->items.size() > 1;
        }
    } else {
        games.enabled = mods.enabled = classes.enabled = false;
    }
}

// Finds the selection by the stored text and not by the stored position, because the entries
// depend on the family and the same index may mean something else after a change of mod.
void CreateRoomForm::RefillValueLists() {
    const bool family = IsF12002Family();
    for (const ValueField& f : kValueFields) {
        ChoiceList& list = m_lists[f.list];
        list = {};
        list.enabled = !m_view;
        const auto& values = f.values(family);
        for (std::size_t i = 0; i < values.size(); ++i) {
            list.items.push_back({values[i], static_cast<int>(i)});
            // The test on selected keeps the first match if an entry is repeated.
            if (list.selected < 0 && SameTextIgnoringCase(values[i], m_settings.*f.text)) {
                list.selected = static_cast<int>(i);
            }
        }
        if (list.selected < 0 && !list.items.empty()) {
            list.selected = 0;
        }
        // Brings both halves of the record into line with the list. If the stored text matches
        // entry 2 while the position says 0, the position becomes 2 and the text takes the list's
        // spelling. This happens in view mode too, on the form's own copy.
        if (list.selected >= 0) {
            m_settings.*f.position = list.items[list.selected].data;
            m_settings.*f.text = list.items[list.selected].text;
        } else {
            (m_settings.*f.text).clear();
        }
    }
}

void CreateRoomForm::RefillTracks() {
    ChoiceList& tracks = m_lists[ctl::kTrack];
    tracks = {};
    tracks.enabled = !m_view;
    if (const content::GameEntry* game =
            m_catalogue.FindGame(m_catalogue.GameOf(m_settings.RoomGame))) {
        for (const auto& [trackId, track] : game->tracks) {
            tracks.items.push_back({track.trackName, trackId});
        }
    }
    // Sorting must come before the selection is looked up, since the selection is an index into
    // the sorted order. The stable sort keeps tracks of equal name in catalogue order.
    std::stable_sort(
        tracks.items.begin(), tracks.items.end(),
        [](const ListItem& a, const ListItem& b) { return LessIgnoringCase(a.text, b.text); });
    // Unlike the other lists, there is no fall-back to the first entry: an unlisted track leaves
    // nothing selected and TrackID as it was.
    tracks.selected = IndexOfData(tracks, m_settings.TrackID);
}

void CreateRoomForm::ShowPage(int page) {
    if (page < 0 || page >= kCreateRoomPageCount) {
        return;
    }
    // Refilled before the family is tested below, because the refill may change the mod.
    RefillLists();
    m_page = page;
    if (page == kRulesPage && IsF12002Family()) {
        // Picking another game or mod does not refresh the laps label, so it is worked out again
        // when the rules page opens.
        UpdateLapsLabel("%d Laps");
    }
}

// Returns identifiers in table order. The answer follows the page and the mod, so it must be asked
// for again after either changes.
std::vector<int> CreateRoomForm::VisibleControls() const {
    std::vector<int> ids;
    const bool family = IsF12002Family();
    for (const CreateRoomControl& c : CreateRoomControls()) {
        if (ControlShown(c, m_page, family)) {
            ids.push_back(c.id);
        }
    }
    return ids;
}

bool CreateRoomForm::IsF12002Family() const {
    return m_catalogue.IsF12002Family(m_settings.RoomGame);
}

// Uses find rather than operator[], so asking for an unknown identifier does not add an empty list
// to the map.
const ChoiceList& CreateRoomForm::List(int id) const {
    const auto it = m_lists.find(id);
    return it == m_lists.end() ? kEmptyList : it->second;
}

// Ignores view mode, unknown lists and indexes out of range, so a "no selection" index of -1
// changes nothing.
void CreateRoomForm::Select(int id, int index) {
    const auto it = m_lists.find(id);
    if (m_view || it == m_lists.end() || index < 0 ||
        index >= static_cast<int>(it->second.items.size())) {
        return;
    }
    ChoiceList& list = it->second;
    list.selected = index;
    // This refers into the list itself. Refilling the cascade destroys the item, so the game and
    // mod cases read its data first and return straight after the refill.
    const ListItem& item = list.items[index];
    switch (id) {
    case ctl::kGame: {
        // The new game's first offered mod.
        const content::GameEntry* game = m_catalogue.FindGame(item.data);
        // Stays 0 if no mod of the game has a profile. With mods 4 and 9 of which only 9 has one,
        // it becomes 9, and the refill then selects that mod.
        m_settings.RoomGame = 0;
        if (game != nullptr) {
            for (const auto& [modId, mod] : game->mods) {
                if (m_profiles.count(modId) != 0) {
                    m_settings.RoomGame = modId;
                    break;
                }
            }
        }
        RefillLists();
        return;
    }
    case ctl::kMod:
        m_settings.RoomGame = item.data;
        // Only the cascade is rebuilt here; the value lists follow at the next RefillLists, which
        // ShowPage runs.
        RefillCascade();
        return;
    case ctl::kClass:
        m_settings.Class = item.data;
        return;
    case ctl::kTrack:
        m_settings.TrackID = item.data;
        // The laps depend on the track's own lap count, so a new track changes the label even
        // though the slider has not moved.
        UpdateLapsLabel("%d Laps   ");
        return;
    default:
        break;
    }
    // Lists with a text and a position: both are written from the same item, so they cannot drift
    // apart.
    for (const ValueField& f : kValueFields) {
        if (f.list == id) {
            m_settings.*f.position = item.data;
            m_settings.*f.text = item.text;
        }
    }
}

// Maps a check box to its flag for both Checked and Click, so a box added here works for reading
// and toggling alike. The pointer leads into m_settings; other identifiers give nullptr. The bare
// numbers are table identifiers without a name in ctl.
bool* CreateRoomForm::Flag(int id) {
    lobby::RoomSettings& s = m_settings;
    switch (id) {
    case ctl::kRanked:
        return &s.Ranked;
    case ctl::kGateCrashers:
        return &s.AllowGateCrashers;
    case ctl::kManualDatarates:
        return &s.ManualDatarates;
    case ctl::kGameSpy:
        return &s.GameSpy;
    case ctl::kClosedQualify:
        return &s.ClosedQualify;
    case 8963:
        return &s.Practice1;
    case 8964:
        return &s.Practice2;
    case 8965:
        return &s.Practice3;
    case 8966:
        return &s.Practice4;
    case 8967:
        return &s.Qually;
    case 8968:
        return &s.WarmUp;
    case 9216:
        return &s.FlagRules;
    case 13322:
        return &s.Collisions;
    case 9472:
        return &s.Steering;
    case 9473:
        return &s.OppositeLock;
    case 9474:
        return &s.Braking;
    case 9475:
        return &s.Stability;
    case 9476:
        return &s.Spin;
    case 9477:
        return &s.Invunerability;
    case 9478:
        return &s.AutoShifting;
    case 9479:
        return &s.Traction;
    case 9480:
        return &s.AntiLock;
    case 9481:
        return &s.PitLane;
    case 9482:
        return &s.Clutch;
    case 13570:
        return &s.AutoGears;
    default:
        return nullptr;
    }
}

bool CreateRoomForm::Checked(int id) const {
    if (id == ctl::kFullRace || id == ctl::kSingleRace) {
        // One flag serves both buttons, so exactly one is on. With FullRace false, the full-race
        // button compares false with true and is off, while the single-race button compares false
        // with false and is on.
        return m_settings.FullRace == (id == ctl::kFullRace);
    }
    // The cast only reuses the non-const lookup; the flag is read, not changed.
    const bool* flag = const_cast<CreateRoomForm*>(this)->Flag(id);
    return flag != nullptr && *flag;
}

void CreateRoomForm::Click(int id) {
    // "Ranked Race" is shown but never editable.
    if (m_view || id == ctl::kRanked) {
        return;
    }
    if (id == ctl::kFullRace || id == ctl::kSingleRace) {
        // Sets rather than toggles, so clicking the chosen button again leaves it chosen.
        m_settings.FullRace = id == ctl::kFullRace;
        return;
    }
    if (bool* flag = Flag(id)) {
        *flag = !*flag;
    }
}

// The counterpart of Flag for sliders: it gives the record's field, or nullptr for anything that
// is not a slider.
int* CreateRoomForm::SliderField(int id) {
    lobby::RoomSettings& s = m_settings;
    switch (id) {
    case ctl::kFuelUsage:
        return &s.FuelUsage;
    case ctl::kTyreWear:
        return &s.TyreWear;
    case ctl::kQuallyLaps:
        return &s.QuallyLaps;
    case ctl::kRaceLength:
        return &s.RaceLength;
    case ctl::kNumPlayers:
        return &s.NumPlayers;
    case ctl::kNumSpectators:
        return &s.NumSpectators;
    case ctl::kDamageMultiplier:
        return &s.DamageMultiplier;
    default:
        return nullptr;
    }
}

int CreateRoomForm::SliderPosition(int id) const {
    const int* field = const_cast<CreateRoomForm*>(this)->SliderField(id);
    return field ? *field : 0;
}

// Clamps the position to the limits in the control table before storing it: for kQuallyLaps (3 to
// 12), a position of 2 is stored as 3 and 40 as 12. The label is then written from the stored
// value, so both show the same number.
void CreateRoomForm::MoveSlider(int id, int position) {
    int* field = SliderField(id);
    const CreateRoomControl* control = FindCreateRoomControl(id);
    if (m_view || field == nullptr || control == nullptr) {
        return;
    }
    *field = std::clamp(position, control->minimum, control->maximum);
    UpdateSliderLabel(id);
}

// Rewrites the label from the record, so it also serves Load, where no slider has moved. Other
// identifiers are ignored.
void CreateRoomForm::UpdateSliderLabel(int id) {
    const int value = SliderPosition(id);
    switch (id) {
    case ctl::kFuelUsage:
        m_labels[ctl::kFuelUsageLabel] = Format("x%d  ", value);
        break;
    case ctl::kTyreWear:
        m_labels[ctl::kTyreWearLabel] = Format("x%d  ", value);
        break;
    case ctl::kDamageMultiplier:
        m_labels[ctl::kDamageMultiplierLabel] = Format("x%d  ", value);
        break;
    case ctl::kNumPlayers:
        m_labels[ctl::kNumPlayersLabel] = Format("%d  ", value);
        break;
    case ctl::kNumSpectators:
        m_labels[ctl::kNumSpectatorsLabel] = Format("%d  ", value);
        break;
    case ctl::kQuallyLaps:
        m_labels[ctl::kQuallyLapsLabel] = Format("%d Laps   ", value);
        break;
    case ctl::kRaceLength:
        m_labels[ctl::kRaceLengthLabel] = Format("%d%%", value);
        // The race length scales the laps, so this slider has two labels to refresh: the
        // percentage and the resulting laps.
        UpdateLapsLabel("%d Laps   ");
        break;
    default:
        break;
    }
}

// The format is passed on to Format and must take the lap count as its single int.
void CreateRoomForm::UpdateLapsLabel(const char* format) {
    m_labels[ctl::kLapsLabel] = Format(format, TrackLaps());
}

int CreateRoomForm::TrackLaps() const {
    return RoomRaceLaps(m_catalogue, m_settings);
}

std::string CreateRoomForm::LabelText(int id) const {
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? std::string() : it->second;
}

std::string CreateRoomForm::Title() const {
    return m_view ? "QORSA - Room Details" : "QORSA - Create Room";
}

// Goes from mod to game to track, and stops with 0 as soon as one is not found. It needs only the
// catalogue and a record, so it also works for a room that is not in a form.
int RoomRaceLaps(const content::Catalogue& catalogue, const lobby::RoomSettings& settings) {
    const content::GameEntry* game = catalogue.FindGame(catalogue.GameOf(settings.RoomGame));
    const content::TrackEntry* track = game ? game->FindTrack(settings.TrackID) : nullptr;
    return track ? lobby::RaceLaps(track->raceLaps, settings.RaceLength) : 0;
}

} // namespace qorsa::rooms
