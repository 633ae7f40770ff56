#pragma once
// What every skinned window shares: the settings, the skin, the main window and the set of
// open panels. Owned by the application object and handed to each window it creates.
#include "core/app/window_places.h"
#include "desktop/widgets/skin.h"

#include <set>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::desktop {

class CQORSABaseDlg;

struct ShellContext {
    ShellContext(platform::Settings& store, const SkinLibrary& skinLibrary)
        : settings(store), skin(skinLibrary), places(store) {}

    platform::Settings& settings;
    const SkinLibrary& skin;
    app::WindowPlaces places;
    // The main window; every panel is its child and is held inside it.
    CQORSABaseDlg* mainWindow = nullptr;
    std::set<CQORSABaseDlg*> openPanels;
    // Panels fade in and out unless this is cleared (windows then appear and vanish at once).
    bool fade = true;
};

} // namespace qorsa::desktop
