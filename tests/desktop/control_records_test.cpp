// Every control a window registers has its own number in the record of the window's stored place:
// a name the record lacks would not be stored, and two controls on one number would swap places.
#include "every_window_fixture.h"

#include "core/app/control_places.h"
#include "desktop/app/main_frame_dlg.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <map>
#include <set>

namespace qorsa::desktop::test {
namespace {

TEST_F(EveryWindowTest, EveryRegisteredControlHasANumberOfItsOwnInItsWindowsRecord) {
    VisitEveryWindow([](const std::string&, QWidget&) {});
    // The windows visited and those they carry, each made once; making one may make others.
    std::set<CQORSABaseDlg*> windows = {m_main.get()};
    for (bool more = true; more;) {
        more = false;
        for (CQORSABaseDlg* panel : m_main->findChildren<CQORSABaseDlg*>()) {
            if (windows.insert(panel).second) {
                panel->Create();
                more = true;
            }
        }
    }
    EXPECT_GE(windows.size(), app::EveryControlRecord().size() - 1) << "all but the auto update";
    for (CQORSABaseDlg* window : windows) {
        const std::string place = window->PersistenceName().toStdString();
        const app::ControlRecord& record = app::ControlsOf(place);
        EXPECT_EQ(record.place, place) << "no record for " << place;
        std::map<int, std::string> taken;
        for (const AnchorEntry& entry : window->Anchors()) {
            const auto index = record.IndexOf(entry.name);
            if (!index) {
                ADD_FAILURE() << place << " has no number for " << entry.name;
                continue;
            }
            const auto [at, added] = taken.emplace(*index, entry.name);
            EXPECT_TRUE(added) << place << ": " << entry.name << " and " << at->second
                               << " share " << *index;
        }
    }
}

} // namespace
} // namespace qorsa::desktop::test
