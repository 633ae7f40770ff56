#pragma once
// The program's windows as it carries them, on the real lobby server and its web service: the
// rooms list with create room, room details, the room window and its drivers; the drivers list
// with a driver's profile and the teams; the chat window with its options; the game profiles;
// the browser. Each can be opened the way a person opens it.
#include "client_rig.h"
#include "desktop_fixture.h"

#include "core/chat/chat_format.h"
#include "core/content/catalogue.h"
#include "core/content/downloads.h"
#include "core/games/game_profile.h"
#include "core/platform/clock.h"
#include "core/platform/event_pump.h"
#include "core/platform/path_resolver.h"
#include "support/idle_lobby_ports.h"
#include "support/lobbyd_process.h"
#include "support/recording_prompts.h"
#include "support/temp_folder.h"

#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

namespace qorsa::desktop {
class ChatExtras;
class LobbyLink;
} // namespace qorsa::desktop

namespace qorsa::desktop::test {

class EveryWindowTest : public DesktopTest {
protected:
    EveryWindowTest();
    ~EveryWindowTest() override;
    void SetUp() override;
    void TearDown() override;

    // Opens every window one after another; `each` sees each window while it is open (panels a
    // window carries stay open with it).
    void VisitEveryWindow(const std::function<void(const std::string& name, QWidget&)>& each);

    // Waits for a lobby answer; false when it did not come.
    bool Wait(const std::function<bool()>& done) { return WaitUntil(done); }

    ::qorsa::test::TempFolder m_dir;
    std::unique_ptr<::qorsa::test::LobbydProcess> m_server;
    test_support::RecordingPrompts m_quiet;
    std::unique_ptr<platform::PathResolver> m_paths;
    ::qorsa::test::NoProcesses m_processes;
    std::unique_ptr<ClientRig> m_rig;
    std::unique_ptr<ChatExtras> m_extras;
    LobbyLink* m_link = nullptr;
    // Another driver in the lobby, whose profile she looks at.
    QTcpSocket m_bob;
};

} // namespace qorsa::desktop::test
