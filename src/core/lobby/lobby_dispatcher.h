#pragma once
// Routes the lobby server's messages: each one updates the directory and calls the window it
// concerns.
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "core/lobby/reconnect.h"
#include "core/platform/process.h"
#include "core/platform/prompts.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qorsa::lobby {

// The status line while the connection to the lobby server is being made.
inline constexpr const char* kConnectingText = "Connecting To QORSA Server...";

// One message: the text before its first ":" and everything after it. The views point into the
// text being dispatched.
struct LobbyMessage {
    std::string_view keyword;
    std::string_view argument;
};

LobbyMessage ParseLobbyMessage(std::string_view text);

// A peer's font may not be drawn smaller than this (8 points): a 1-point name in the pane's own
// colour in front of a forged "alice: ..." would read as alice's line.
inline constexpr int kMinChatHeightTwips = 8 * 20;

// A received chat line as the client draws it: the sender and the text stay on one line (every
// control character becomes a space, as in the lines the user sends) and both fonts are raised
// to kMinChatHeightTwips.
ChatLineFields ReadableChatLine(ChatLineFields line);

// What the application provides to the dispatcher beyond the windows.
class LobbyHost {
public:
    virtual ~LobbyHost() = default;
    // The running program file.
    virtual std::filesystem::path ProgramFile() const = 0;
    // Where the update copy is written: the program folder unless it cannot be written there.
    virtual std::filesystem::path RunTimeFolder() const { return ProgramFile().parent_path(); }
    // Arguments the update copy is given after its own (e.g. " --service URL"), so that it talks
    // to the same service as this client.
    virtual std::string ForwardedArguments() const { return {}; }
    // This client was started by an update copy that installed nothing.
    virtual bool LastUpdateFailed() const { return false; }
    // Why it failed, as the update said it; may be empty.
    virtual std::string LastUpdateFailure() const { return {}; }
    // Ends the program with this exit code (after the update copy has been started).
    virtual void EndProcess(int exitCode) = 0;
};

class LobbyDispatcher final : public ConnectionListener {
public:
    LobbyDispatcher(LobbySession& session, LobbyWindows& windows, LobbyCommands& commands,
                    platform::Prompts& prompts, platform::ProcessRunner& processes,
                    LobbyHost& host);

    // Cuts the text at ";" and routes each message in order; a last message without its ";"
    // counts as well.
    void Dispatch(std::string_view text) override;
    // The connection was reset: a server line in the main chat and the connecting status.
    void ConnectionClosed() override;
    void ConnectFailed(int errorCode) override;
    void LobbyRefused(const std::string& text) override;
    // Sees the connection's end, the version and login replies and the lists first, so a
    // dropped session can be made again; none by default.
    void SetSessionKeeper(SessionKeeper* keeper) { m_keeper = keeper; }

    void Route(const LobbyMessage& message);

private:
    using Handler = void (LobbyDispatcher::*)(std::string_view argument);
    struct RouteEntry {
        std::string_view keyword;
        Handler handler;
    };
    static const RouteEntry kRoutes[];

    void OnVersion(std::string_view arg);
    void OnRegister(std::string_view arg);
    void OnLogin(std::string_view arg);
    void OnUsers(std::string_view arg);
    void OnUser(std::string_view arg);
    void OnUsersEnd(std::string_view arg);
    void OnRooms(std::string_view arg);
    void OnRoom(std::string_view arg);
    void OnRoomsEnd(std::string_view arg);
    void OnRoomStatus(std::string_view arg);
    void OnTeams(std::string_view arg);
    void OnDriverCareer(std::string_view arg);
    void OnServerChat(std::string_view arg);
    void OnChat(std::string_view arg);
    void OnRoomCreated(std::string_view arg);
    void OnJoinedRoom(std::string_view arg);
    void OnRoomFull(std::string_view arg);
    void OnRoomProfileFound(std::string_view arg);
    void OnServerRoomChat(std::string_view arg);
    void OnRoomChat(std::string_view arg);
    void OnDriverChat(std::string_view arg);
    void OnDriverChatBack(std::string_view arg);
    void OnRoomDriverReady(std::string_view arg);
    void OnLaunch(std::string_view arg);
    void OnHostResumed(std::string_view arg);
    void OnSoloStopped(std::string_view arg);
    void OnSoloTerminated(std::string_view arg);
    void OnRaceStarting(std::string_view arg);
    void OnDriverStatus(std::string_view arg);
    void OnLeftRoom(std::string_view arg);
    void OnRoomClosing(std::string_view arg);
    void OnRoomClosed(std::string_view arg);
    void OnLogout(std::string_view arg);
    void OnRoomDrivers(std::string_view arg);
    void OnChatRoomCreated(std::string_view arg);
    void OnJoinChatRoom(std::string_view arg);
    void OnJoinedChatRoom(std::string_view arg);
    void OnChatRoomClosed(std::string_view arg);
    void OnChatRooms(std::string_view arg);
    void OnChatRoom(std::string_view arg);
    void OnChatRoomsEnd(std::string_view arg);
    void OnLoggedInElsewhere(std::string_view arg);

    template <class View> static bool IsOpen(View* view) {
        return view != nullptr && view->IsOpen();
    }

    LobbySession& m_session;
    LobbyWindows& m_windows;
    LobbyCommands& m_commands;
    platform::Prompts& m_prompts;
    platform::ProcessRunner& m_processes;
    LobbyHost& m_host;
    SessionKeeper* m_keeper = nullptr;
    // Set once the program is ending for its update; nothing more is handled.
    bool m_ending = false;
};

} // namespace qorsa::lobby
