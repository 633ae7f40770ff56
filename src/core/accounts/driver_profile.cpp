#include "core/accounts/driver_profile.h"

#include <algorithm>
#include <iterator>

namespace qorsa::accounts {

const char* ProfilePageText(ProfilePage page) {
    switch (page) {
    case ProfilePage::MyProfile:
        return "My Profile";
    case ProfilePage::Profile:
        return "Profile";
    case ProfilePage::Chat:
        return "Chat";
    case ProfilePage::LapRecords:
        return "Lap Records";
    }
    return "";
}

std::vector<ProfilePage> PagesFor(const std::string& userName, const lobby::CareerRecord& career) {
    if (career.name == userName) {
        return {ProfilePage::MyProfile};
    }
    if (career.hasCareer) {
        return {ProfilePage::Profile, ProfilePage::Chat, ProfilePage::LapRecords};
    }
    return {ProfilePage::Chat};
}

OwnProfileForm PrefillOwnProfile(const lobby::LobbySession& session) {
    OwnProfileForm form;
    const lobby::DriverEntry* own = session.Directory().FindDriver(session.UserName());
    if (own == nullptr) {
        return form;
    }
    // The lobby sends the driver's activity word in field 3 (which picks the drivers list's icon)
    // and the status line he set in field 4.
    form.status = own->ServerStatus;
    form.userName = own->Name;
    form.password = own->Password;
    form.realName = own->RealName;
    form.email = own->Email;
    form.country = own->Country;
    form.uploadSpeed = own->UploadSpeed;
    form.downloadSpeed = own->DownloadSpeed;
    return form;
}

void DriverProfileModel::RequestSelected() {
    const std::string selected = m_session.SelectedDriver();
    if (!selected.empty() && selected != m_session.UserName()) {
        m_commands.RequestCareerOf(m_session.UserName());
        m_asked.push_back({m_session.UserName(), true});
    }
    m_commands.RequestCareer();
    m_asked.push_back({selected, false});
}

DriverProfileModel::CareerEffect DriverProfileModel::OnCareer(lobby::CareerRecord career) {
    const bool own = career.name == m_session.UserName();
    if (own) {
        m_own = career;
    }
    const auto asked = std::find_if(m_asked.begin(), m_asked.end(),
                                    [&](const Asked& a) { return a.name == career.name; });
    if (asked != m_asked.end()) {
        const bool quiet = asked->quiet;
        // A later click asked for someone else: this answer is no longer what the window shows.
        const bool overtaken =
            std::any_of(std::next(asked), m_asked.end(), [](const Asked& a) { return !a.quiet; });
        // What was asked before it has had its answer or will have none.
        m_asked.erase(m_asked.begin(), std::next(asked));
        if (quiet || overtaken) {
            return own ? CareerEffect::RefreshOwn : CareerEffect::Stale;
        }
    } else if (!m_asked.empty()) {
        // Not asked for while answers are awaited: it must not replace the driver clicked.
        return own ? CareerEffect::RefreshOwn : CareerEffect::Stale;
    }
    m_session.SelectedDriver() = career.name;
    m_shown = std::move(career);
    return CareerEffect::Fill;
}

void DriverProfileModel::Closed() {
    m_session.SelectedDriver().clear();
    m_asked.clear();
}

} // namespace qorsa::accounts
