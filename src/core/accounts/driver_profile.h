#pragma once
// The driver profile window's rules: which pages a career gives, the user's own numbers for the
// "You" side, the requests sent for a selected driver, and the own profile editor's start values.
#include "core/lobby/driver_career.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_session.h"

#include <deque>
#include <string>
#include <vector>

namespace qorsa::accounts {

enum class ProfilePage { MyProfile, Profile, Chat, LapRecords };

const char* ProfilePageText(ProfilePage page);

// The user's own name: "My Profile" only; another driver with career data: "Profile", "Chat" and
// "Lap Records"; without: "Chat" only.
std::vector<ProfilePage> PagesFor(const std::string& userName, const lobby::CareerRecord& career);

// Start values of "My Profile" from the user's own directory entry (empty without one); -1 where
// nothing is to be chosen. The status is the entry's field 4, where the lobby keeps the line the
// user set (field 3 carries his activity word).
struct OwnProfileForm {
    std::string status;
    std::string userName;
    std::string password;
    std::string realName;
    std::string email;
    int country = -1;
    int uploadSpeed = -1;
    int downloadSpeed = -1;
};
OwnProfileForm PrefillOwnProfile(const lobby::LobbySession& session);

class DriverProfileModel {
public:
    DriverProfileModel(lobby::LobbySession& session, lobby::LobbyCommands& commands)
        : m_session(session), m_commands(commands) {}

    // Asks for the selected driver's career. Another driver's request is preceded by one for the
    // user's own career, answered quietly, so that the "You" side has real numbers.
    void RequestSelected();

    enum class CareerEffect {
        // The window shows this driver now: rebuild the pages.
        Fill,
        // Only the user's own numbers changed: redraw the charts and lap records.
        RefreshOwn,
        // The answer to an earlier click, overtaken by a later one: the window stays as it is.
        Stale,
    };
    // A DRIVER_CAREER handed to the open window.
    CareerEffect OnCareer(lobby::CareerRecord career);

    // The window closed: the selected driver is emptied and quiet answers are no longer awaited
    // (the dispatcher drops careers while the window is closed).
    void Closed();

    const lobby::CareerRecord& Own() const { return m_own; }
    const lobby::CareerRecord& Shown() const { return m_shown; }
    // The shown profile is the user's own ("My Profile").
    bool ShowsOwnProfile() const {
        return !m_shown.name.empty() && m_shown.name == m_session.UserName();
    }
    std::vector<ProfilePage> Pages() const { return PagesFor(m_session.UserName(), m_shown); }

private:
    lobby::LobbySession& m_session;
    lobby::LobbyCommands& m_commands;
    // One career asked for; answers come in the order asked, each matched to its request.
    struct Asked {
        std::string name;
        // Asked for the "You" side only.
        bool quiet = false;
    };

    lobby::CareerRecord m_own;
    lobby::CareerRecord m_shown;
    std::deque<Asked> m_asked;
};

} // namespace qorsa::accounts
