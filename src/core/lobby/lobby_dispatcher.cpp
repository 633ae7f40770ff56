/*
 * Cuts the text received from the lobby server into messages and turns each one into changes to
 * the session's directory and calls on the windows. Dispatch splits at ";", ParseLobbyMessage
 * separates keyword from argument, and Route looks the keyword up in kRoutes and runs its handler.
 * Drivers, rooms and chat rooms arrive as an opening message that clears the old list, one message
 * per entry and a closing message that rebuilds the window. Window pointers and the session keeper
 * can be null, so handlers test them first. The keeper can claim a lost connection, a version or
 * login reply or a chat room request, and the handler then stops there.
 */
#include "core/lobby/lobby_dispatcher.h"

#include "core/common/text_fields.h"
#include "core/content/self_update.h"
#include "core/lobby/update_copy.h"

#include <algorithm>

namespace qorsa::lobby {

namespace {

using common::SplitFieldView;

// Carries the same "MAIN:" prefix as the other lines this code passes to OnServerChat.
constexpr const char* kResetLine =
    "MAIN:CONNECTION WITH THE SERVER WAS RESET. PLEASE LOGOUT AND RECONNECT.";

} // namespace

// Works on its own copy of the line, so the caller's argument stays as received.
ChatLineFields ReadableChatLine(ChatLineFields line) {
    // std::max only ever raises a height: with the minimum at 160 twips, 20 becomes 160 and 240
    // stays 240. A zero or negative height from a peer also ends up at 160.
    line.NameFont.Height = std::max(line.NameFont.Height, kMinChatHeightTwips);
    line.TextFont.Height = std::max(line.TextFont.Height, kMinChatHeightTwips);
    line.Sender = common::FlattenControls(line.Sender);
    line.Text = common::FlattenControls(line.Text);
    return line;
}

// "CHAT:a:b" gives the keyword "CHAT" and the argument "a:b"; later colons are left for the
// handler's own parser.
LobbyMessage ParseLobbyMessage(std::string_view text) {
    const auto split = SplitFieldView(text, ':');
    return {split.field, split.rest};
}

// In the order the keywords are tested; names are matched exactly, so "ROOM" is not "ROOMS".
const LobbyDispatcher::RouteEntry LobbyDispatcher::kRoutes[] = {
    {"VERSION", &LobbyDispatcher::OnVersion},
    {"REGISTER", &LobbyDispatcher::OnRegister},
    {"LOGIN", &LobbyDispatcher::OnLogin},
    {"USERS", &LobbyDispatcher::OnUsers},
    {"USER", &LobbyDispatcher::OnUser},
    {"USERS_END", &LobbyDispatcher::OnUsersEnd},
    {"ROOMS", &LobbyDispatcher::OnRooms},
    {"ROOM", &LobbyDispatcher::OnRoom},
    {"ROOMS_END", &LobbyDispatcher::OnRoomsEnd},
    {"ROOM_STATUS", &LobbyDispatcher::OnRoomStatus},
    {"TEAMS", &LobbyDispatcher::OnTeams},
    {"DRIVER_CAREER", &LobbyDispatcher::OnDriverCareer},
    {"SERVER_CHAT", &LobbyDispatcher::OnServerChat},
    {"CHAT", &LobbyDispatcher::OnChat},
    {"ROOM_CREATED", &LobbyDispatcher::OnRoomCreated},
    {"JOINED_ROOM", &LobbyDispatcher::OnJoinedRoom},
    {"ROOM_FULL", &LobbyDispatcher::OnRoomFull},
    {"ROOM_PROFILE_FOUND", &LobbyDispatcher::OnRoomProfileFound},
    {"SERVER_ROOM_CHAT", &LobbyDispatcher::OnServerRoomChat},
    {"ROOM_CHAT", &LobbyDispatcher::OnRoomChat},
    {"DRIVER_CHAT", &LobbyDispatcher::OnDriverChat},
    {"DRIVER_CHAT_BACK", &LobbyDispatcher::OnDriverChatBack},
    {"ROOM_DRIVER_READY", &LobbyDispatcher::OnRoomDriverReady},
    {"LAUNCH", &LobbyDispatcher::OnLaunch},
    {"HOST_RESUMED", &LobbyDispatcher::OnHostResumed},
    {"SOLO_STOPPED", &LobbyDispatcher::OnSoloStopped},
    {"SOLO_TERMINATED", &LobbyDispatcher::OnSoloTerminated},
    {"RACE_STARTING", &LobbyDispatcher::OnRaceStarting},
    {"DRIVER_STATUS", &LobbyDispatcher::OnDriverStatus},
    {"LEFT_ROOM", &LobbyDispatcher::OnLeftRoom},
    {"ROOM_CLOSING", &LobbyDispatcher::OnRoomClosing},
    {"ROOM_CLOSED", &LobbyDispatcher::OnRoomClosed},
    {"LOGOUT", &LobbyDispatcher::OnLogout},
    {"ROOM_DRIVERS", &LobbyDispatcher::OnRoomDrivers},
    {"CHAT_ROOM_CREATED", &LobbyDispatcher::OnChatRoomCreated},
    {"JOIN_CHAT_ROOM", &LobbyDispatcher::OnJoinChatRoom},
    {"JOINED_CHAT_ROOM", &LobbyDispatcher::OnJoinedChatRoom},
    {"CHAT_ROOM_CLOSED", &LobbyDispatcher::OnChatRoomClosed},
    {"CHAT_ROOMS", &LobbyDispatcher::OnChatRooms},
    {"CHAT_ROOM", &LobbyDispatcher::OnChatRoom},
    {"CHAT_ROOMS_END", &LobbyDispatcher::OnChatRoomsEnd},
    {"LOGGED_IN_ELSEWHERE", &LobbyDispatcher::OnLoggedInElsewhere},
};

// Keeps references only, so all six objects must outlive the dispatcher. The keeper is not among
// them: it stays null until SetSessionKeeper is called.
LobbyDispatcher::LobbyDispatcher(LobbySession& session, LobbyWindows& windows,
                                 LobbyCommands& commands, platform::Prompts& prompts,
                                 platform::ProcessRunner& processes, LobbyHost& host)
    : m_session(session), m_windows(windows), m_commands(commands), m_prompts(prompts),
      m_processes(processes), m_host(host) {}

// "USERS;USER:x;USERS_END" runs three handlers in that order. m_ending is read again before each
// message, so an update started by one handler drops whatever follows it in the same text.
void LobbyDispatcher::Dispatch(std::string_view text) {
    // A loop, not recursion: a burst of a megabyte holds tens of thousands of messages.
    while (!m_ending) {
        const auto split = SplitFieldView(text, ';');
        // An empty field, as between the two separators of "A;;B", is skipped without ending the
        // loop, so B is still routed.
        if (!split.field.empty()) {
            Route(ParseLobbyMessage(split.field));
        }
        // Reached with nothing left both when the text ends in ";" and when its last message has
        // none.
        if (split.rest.empty()) {
            break;
        }
        text = split.rest;
    }
}

// Repeats the m_ending test because Route is public and can be called without Dispatch. A keyword
// that is not in the table falls out of the loop and is ignored without any message.
void LobbyDispatcher::Route(const LobbyMessage& message) {
    if (m_ending || message.keyword.empty()) {
        return;
    }
    for (const auto& route : kRoutes) {
        if (route.keyword == message.keyword) {
            (this->*route.handler)(message.argument);
            return;
        }
    }
}

// The keeper's answer has three forms. No value means it does not take over, and the loss is
// reported below as final; an empty line means it takes over silently; any other line is shown in
// the chat and nothing more happens here.
void LobbyDispatcher::ConnectionClosed() {
    if (m_keeper != nullptr) {
        if (const auto line = m_keeper->ConnectionLost()) {
            if (!line->empty()) {
                OnServerChat(*line);
            }
            return;
        }
    }
    OnServerChat(kResetLine);
    m_prompts.SetStatusText(kConnectingText);
    // Reached only when no keeper takes over, so the room window hears of a final loss and not of
    // one that is being repaired.
    if (m_windows.room != nullptr) {
        m_windows.room->LobbyLostForGood();
    }
}

// The error code is not used; a failed attempt matters here only to the keeper, and without one
// nothing happens.
void LobbyDispatcher::ConnectFailed(int) {
    if (m_keeper != nullptr) {
        m_keeper->ConnectFailed();
    }
}

void LobbyDispatcher::LobbyRefused(const std::string& text) {
    // While reconnecting, each attempt's reason is a line of the main chat rather than a box
    // to click away every minute.
    const bool reconnecting = m_keeper != nullptr && m_keeper->Active();
    m_prompts.SetStatusText(text);
    // The reconnecting flag was read before this call, so the choice between chat line and box
    // rests on the keeper's state before it handles the failure.
    if (m_keeper != nullptr) {
        m_keeper->ConnectFailed();
    }
    if (reconnecting) {
        OnServerChat("MAIN:" + text);
    } else {
        m_prompts.MessageBox(text);
    }
}

// The keeper sees the reply first. If it does not claim it, an accepted version leads to the login
// panel, and a refused one to the update copy, unless the last update failed or the program folder
// cannot be written.
void LobbyDispatcher::OnVersion(std::string_view arg) {
    const VersionFields reply = VersionFields::Parse(arg);
    if (m_keeper != nullptr && m_keeper->VersionReply(reply.Accepted)) {
        return;
    }
    if (reply.Accepted) {
        m_prompts.SetStatusText("Please Login or Register as a new User");
        if (m_windows.main != nullptr) {
            m_windows.main->OpenLoginPanel();
        }
        return;
    }
    // The server wants a newer client. The number goes on the update copy's command line as a
    // plain integer, so the server cannot put anything else there.
    if (m_host.LastUpdateFailed()) {
        // The update just failed; another round would fetch the same package.
        const std::string why = m_host.LastUpdateFailure();
        m_prompts.MessageBox(why.empty() ? std::string(kUpdateFailedText)
                                         : std::string(kUpdateFailedText) + "\n" + why);
        return;
    }
    const std::filesystem::path folder = m_host.ProgramFile().parent_path();
    std::error_code ec;
    // The error_code overload does not throw. A folder that cannot be examined counts as no
    // directory, so the writability test is skipped and the update is attempted.
    if (std::filesystem::is_directory(folder, ec) && !content::FolderWritable(folder)) {
        // An installed program that this user cannot replace: say so and stay open, rather than
        // end into an update copy that could never write the new program.
        m_prompts.MessageBox(content::kFolderNotWritableText);
        return;
    }
    if (!StartUpdateCopy(m_host.ProgramFile(), m_host.RunTimeFolder(), reply.UpdateNumber,
                         m_processes, m_host.ForwardedArguments())) {
        m_prompts.MessageBox("The update of QORSA could not be started.");
    }
    // Set before EndProcess, so that if that call returns, the remaining messages of the current
    // text are not handled.
    m_ending = true;
    m_host.EndProcess(0);
}

void LobbyDispatcher::OnRegister(std::string_view arg) {
    RegisterView* view = m_windows.registration;
    if (view == nullptr) {
        return;
    }
    // Only the exact text "OK" is success; any other argument, an empty one included, goes to the
    // view as the reason for the failure.
    if (arg == "OK") {
        view->RegisterSucceeded();
    } else {
        view->RegisterFailed(std::string(arg));
    }
}

void LobbyDispatcher::OnLogin(std::string_view arg) {
    const LoginReplyFields reply = LoginReplyFields::Parse(arg);
    // When the keeper claims the reply, neither the login window nor the stored user name is
    // touched.
    if (m_keeper != nullptr && m_keeper->LoginReply(reply.Accepted, reply.Message)) {
        return;
    }
    LoginView* view = m_windows.login;
    if (view == nullptr) {
        return;
    }
    if (reply.Accepted) {
        // The name comes from the login window's field, not from the reply. It is stored before
        // LoginSucceeded so that code run by that call already finds it; OnJoinedRoom and
        // OnChatRoomCreated later compare against it.
        m_session.UserName() = view->UserNameField();
        view->LoginSucceeded();
    } else {
        view->LoginFailed(reply.Message);
    }
}

// Until USERS_END the receiving flag keeps OnUser from updating the window entry by entry.
void LobbyDispatcher::OnUsers(std::string_view) {
    m_session.SetUsersReceiving(true);
    m_session.Directory().ClearDrivers();
}

void LobbyDispatcher::OnUser(std::string_view arg) {
    const DriverEntry& driver = m_session.Directory().UpdateDriver(arg);
    // Outside a list, a USER message is a single change and is shown at once. Inside one, only the
    // directory is updated and the window waits for OnUsersEnd.
    if (!m_session.UsersReceiving() && IsOpen(m_windows.drivers)) {
        m_windows.drivers->AddOrUpdateDriver(driver);
    }
}

void LobbyDispatcher::OnUsersEnd(std::string_view) {
    m_session.SetUsersReceiving(false);
    // The directory closes its list before the window is rebuilt from it.
    m_session.Directory().EndDriversList();
    if (IsOpen(m_windows.drivers)) {
        m_windows.drivers->RebuildList();
    }
}

void LobbyDispatcher::OnRooms(std::string_view) {
    m_session.Directory().ClearRooms();
    // The current room goes with the list; OnRoom sets it again when a room with the pending name
    // arrives.
    m_session.ClearCurrentRoom();
}

void LobbyDispatcher::OnRoom(std::string_view arg) {
    auto settings = lobby::RoomSettings::Parse(arg);
    // Copied first, because settings is moved into the directory on the next line and the name is
    // still needed after that.
    const std::string name = settings.RoomName;
    if (!m_session.Directory().InsertRoom(std::move(settings))) {
        return;
    }
    // The room the user is in has come back after a rebuilt rooms list.
    if (!m_session.PendingRoomName().empty() && m_session.PendingRoomName() == name) {
        m_session.SetCurrentRoom(name);
        // Asked for only after the current room is set, since OnRoomDrivers ignores its message
        // while there is none.
        m_commands.RoomDrivers();
    }
}

void LobbyDispatcher::OnRoomsEnd(std::string_view) {
    if (IsOpen(m_windows.rooms)) {
        m_windows.rooms->RebuildList();
    }
    // The keeper is told last, when the directory and the window both hold the complete list.
    if (m_keeper != nullptr) {
        m_keeper->RoomsListed();
    }
}

void LobbyDispatcher::OnRoomStatus(std::string_view arg) {
    const auto status = RoomStatusFields::Parse(arg);
    RoomEntry* room = m_session.Directory().FindRoom(status.RoomName);
    // A status for a room that is not in the directory is dropped; it never creates one.
    if (room == nullptr) {
        return;
    }
    status.ApplyTo(*room);
    if (IsOpen(m_windows.rooms)) {
        m_windows.rooms->UpdateRoom(*room);
    }
}

void LobbyDispatcher::OnTeams(std::string_view arg) {
    auto& directory = m_session.Directory();
    directory.ClearTeams();
    // One TEAMS message carries the whole list, so clearing, filling and refreshing all happen
    // here. The loop keeps the parsed object alive, which allows its entries to be moved out;
    // teams without a name are left out.
    for (TeamEntry& team : TeamsList::Parse(arg).Teams) {
        if (!team.Name.empty()) {
            directory.InsertTeam(std::move(team));
        }
    }
    if (IsOpen(m_windows.teams)) {
        m_windows.teams->Refresh();
    }
}

void LobbyDispatcher::OnDriverCareer(std::string_view arg) {
    if (!IsOpen(m_windows.driverProfile)) {
        return;
    }
    m_windows.driverProfile->ShowCareer(CareerRecord::Parse(arg));
}

// Also called directly for the client's own notices, such as a reset connection, so those take the
// same path as the server's lines.
void LobbyDispatcher::OnServerChat(std::string_view arg) {
    const std::string text(arg);
    if (m_windows.chat != nullptr) {
        m_windows.chat->ShowServerLine(text);
    }
    // In the background, only lines containing exactly "IS ONLINE" raise a notification. This does
    // not depend on the chat window being there.
    if (m_session.Background() && text.find("IS ONLINE") != std::string::npos &&
        m_windows.main != nullptr) {
        m_windows.main->Notify(text);
    }
}

void LobbyDispatcher::OnChat(std::string_view arg) {
    if (m_windows.chat == nullptr) {
        return;
    }
    ChatLineFields line = ReadableChatLine(ChatLineFields::Parse(arg));
    // The watch sees the line after fonts and control characters have been corrected, and can keep
    // it from being shown. The flag is false for this chat and true in OnRoomChat.
    if (m_windows.watch != nullptr && !m_windows.watch->AdmitChatLine(line, false)) {
        return;
    }
    m_windows.chat->ShowChatLine(line);
}

void LobbyDispatcher::OnRoomCreated(std::string_view arg) {
    auto settings = lobby::RoomSettings::Parse(arg);
    const std::string name = settings.RoomName;
    if (IsOpen(m_windows.rooms)) {
        // The directory gets a copy here because the window still needs the settings; without an
        // open window they are moved instead.
        m_session.Directory().InsertRoom(settings);
        m_windows.rooms->AddRoom(settings);
    } else {
        m_session.Directory().InsertRoom(std::move(settings));
    }
    if (m_keeper != nullptr) {
        m_keeper->RoomCreated(name);
    }
}

void LobbyDispatcher::OnJoinedRoom(std::string_view arg) {
    if (m_windows.rooms == nullptr) {
        return;
    }
    if (!IsOpen(m_windows.room)) {
        m_windows.rooms->OpenRoomWindow();
    } else {
        m_windows.rooms->JoinedAgain();
    }
    // Opening the window registers it.
    if (m_windows.room == nullptr) {
        return;
    }
    const JoinedRoomFields fields = JoinedRoomFields::Parse(arg);
    m_windows.room->JoinedRoom(fields);
    // The message can name any driver who joined; only the user's own join concerns the keeper.
    if (m_keeper != nullptr && fields.DriverName == m_session.UserName()) {
        m_keeper->RoomJoined(fields.RoomName);
    }
}

void LobbyDispatcher::OnRoomFull(std::string_view) {
    if (m_windows.rooms != nullptr) {
        m_windows.rooms->RoomFull();
    }
    if (m_keeper != nullptr) {
        m_keeper->RoomJoinRefused();
    }
}

void LobbyDispatcher::OnRoomProfileFound(std::string_view) {
    if (m_windows.rooms != nullptr) {
        m_windows.rooms->RoomProfileFound();
    }
    // To the keeper this is the same outcome as ROOM_FULL: the join it may be waiting for will not
    // happen.
    if (m_keeper != nullptr) {
        m_keeper->RoomJoinRefused();
    }
}

void LobbyDispatcher::OnServerRoomChat(std::string_view arg) {
    if (m_windows.room != nullptr) {
        m_windows.room->ShowServerLine(std::string(arg));
    }
}

void LobbyDispatcher::OnRoomChat(std::string_view arg) {
    if (m_windows.room == nullptr) {
        return;
    }
    ChatLineFields line = ReadableChatLine(RoomChatLine::Parse(arg).Line);
    // The text arrives as "<chat room>:<typed text>"; only the typed text is shown.
    std::optional<RoutedChatText> routed = RoutedChatText::Parse(line.Text);
    // A text of "Paddock:hello" becomes "hello". If the text cannot be parsed this way, the line
    // goes on with empty text rather than with its raw form.
    line.Text = routed ? std::move(routed->Text) : std::string();
    if (m_windows.watch != nullptr && !m_windows.watch->AdmitChatLine(line, true)) {
        return;
    }
    // Copied before the window call, so the notification does not depend on what that call does
    // with the line.
    const std::string shown = line.Text;
    m_windows.room->ShowChatLine(line);
    if (m_session.Background() && m_windows.main != nullptr) {
        m_windows.main->Notify(shown);
    }
}

void LobbyDispatcher::OnDriverChat(std::string_view arg) {
    if (m_windows.privateChat != nullptr) {
        // The keyword is passed along so that the window can tell this message from
        // DRIVER_CHAT_BACK, which uses the same method.
        m_windows.privateChat->PrivateLine("DRIVER_CHAT", std::string(arg));
    }
}

void LobbyDispatcher::OnDriverChatBack(std::string_view arg) {
    if (m_windows.privateChat != nullptr) {
        m_windows.privateChat->PrivateLine("DRIVER_CHAT_BACK", std::string(arg));
    }
}

void LobbyDispatcher::OnRoomDriverReady(std::string_view arg) {
    if (m_windows.roomDrivers == nullptr) {
        return;
    }
    const auto ready = DriverReadyFields::Parse(arg);
    m_windows.roomDrivers->DriverReady(ready.DriverName, ready.ReadyState);
}

void LobbyDispatcher::OnLaunch(std::string_view) {
    // Needs an open room window, whereas OnRaceStarting runs the same step on one that is merely
    // registered.
    if (IsOpen(m_windows.room)) {
        m_windows.room->RunStartStep();
    }
}

void LobbyDispatcher::OnHostResumed(std::string_view) {
    if (m_windows.room != nullptr) {
        m_windows.room->HostResumed();
    }
}

void LobbyDispatcher::OnSoloStopped(std::string_view arg) {
    if (m_windows.room != nullptr) {
        m_windows.room->SoloStopped(std::string(arg));
    }
}

void LobbyDispatcher::OnSoloTerminated(std::string_view) {
    if (m_windows.room != nullptr) {
        m_windows.room->SoloTerminated();
    }
}

void LobbyDispatcher::OnRaceStarting(std::string_view) {
    // The watch gets the current room before the room window runs its start step; outside a room
    // it is not called.
    if (m_windows.watch != nullptr && m_session.CurrentRoom() != nullptr) {
        m_windows.watch->RaceStarting(*m_session.CurrentRoom());
    }
    if (m_windows.room != nullptr) {
        m_windows.room->RunStartStep();
    }
}

void LobbyDispatcher::OnDriverStatus(std::string_view) {
    // Recognised, and deliberately without effect.
}

void LobbyDispatcher::OnLeftRoom(std::string_view arg) {
    if (m_windows.room != nullptr) {
        m_windows.room->LeftRoom(std::string(arg));
    }
}

void LobbyDispatcher::OnRoomClosing(std::string_view) {
    if (m_windows.room != nullptr) {
        m_windows.room->RoomClosing();
    }
}

void LobbyDispatcher::OnRoomClosed(std::string_view arg) {
    const std::string name(arg);
    if (m_session.Directory().FindRoom(name) == nullptr) {
        return;
    }
    if (IsOpen(m_windows.rooms)) {
        m_windows.rooms->RemoveRoom(name);
    }
    // Looked up by name again: the window call may have let other messages run.
    m_session.Directory().EraseRoom(name);
    // Must follow the erase, because it checks whether the current room still exists.
    m_session.ForgetCurrentRoomIfGone();
}

void LobbyDispatcher::OnLogout(std::string_view arg) {
    const std::string name(arg);
    if (m_session.Directory().FindDriver(name) == nullptr) {
        return;
    }
    // The window drops the driver while the directory still has the entry; the erase comes
    // afterwards and goes by name.
    if (IsOpen(m_windows.drivers)) {
        m_windows.drivers->RemoveDriver(name);
    }
    m_session.Directory().EraseDriver(name);
}

void LobbyDispatcher::OnRoomDrivers(std::string_view arg) {
    if (m_session.CurrentRoom() == nullptr) {
        return;
    }
    RoomDriversList list = RoomDriversList::Parse(arg);
    // The list names its own room, which need not be the current one; members are stored for
    // whichever known room it is.
    RoomEntry* room = m_session.Directory().FindRoom(list.RoomName);
    if (room == nullptr) {
        return;
    }
    // The old names are copied out before the clear below, so that the watch can compare the
    // members before and after.
    std::vector<std::string> before;
    for (const auto& [name, member] : room->Drivers) {
        before.push_back(name);
    }
    room->Drivers.clear();
    for (RoomDriverEntry& member : list.Drivers) {
        if (!member.Name.empty()) {
            // The key is a copy, so the stored member keeps its own name when it is moved.
            // try_emplace keeps the first entry of a repeated name: "amy", "bob", "amy" gives two
            // members.
            std::string key = member.Name;
            room->Drivers.try_emplace(std::move(key), std::move(member));
        }
    }
    // Only the user's own room concerns the watch.
    if (m_windows.watch != nullptr && room == m_session.CurrentRoom()) {
        m_windows.watch->RoomMembersChanged(*room, before);
    }
    if (IsOpen(m_windows.roomDrivers)) {
        m_windows.roomDrivers->Refresh();
    }
}

void LobbyDispatcher::OnChatRoomCreated(std::string_view arg) {
    auto room = ChatRoomEntry::Parse(arg);
    // False means the directory did not take the room, and then the window, the automatic join and
    // the keeper are all skipped.
    const bool added = m_session.Directory().InsertChatRoom(room);
    if (added && IsOpen(m_windows.chat)) {
        m_windows.chat->AddChatRoom(room);
    }
    // Its creator joins his new chat room at once, with the chat window open or not (a room
    // made again after a reconnect).
    if (added && room.Creator == m_session.UserName()) {
        m_commands.JoinChatRoom(room.Name);
    }
    if (added && m_keeper != nullptr) {
        m_keeper->ChatRoomCreated(room.Name);
    }
}

void LobbyDispatcher::OnJoinChatRoom(std::string_view arg) {
    const std::string name(arg);
    // A request the keeper claims does not reach the chat window.
    if (m_keeper != nullptr && m_keeper->JoinChatRoomAsked(name)) {
        return;
    }
    if (m_windows.chat != nullptr) {
        m_windows.chat->JoinChatRoom(name);
    }
}

void LobbyDispatcher::OnJoinedChatRoom(std::string_view arg) {
    const std::string name(arg);
    // The session is marked first, so the window and the keeper already find the room joined when
    // they are called.
    m_session.MarkChatRoomJoined(name, true);
    if (IsOpen(m_windows.chat)) {
        m_windows.chat->JoinedChatRoom(name);
    }
    if (m_keeper != nullptr) {
        m_keeper->ChatRoomJoined(name);
    }
}

void LobbyDispatcher::OnChatRoomClosed(std::string_view arg) {
    const std::string name(arg);
    if (m_session.Directory().FindChatRoom(name) == nullptr) {
        return;
    }
    if (IsOpen(m_windows.chat)) {
        m_windows.chat->RemoveChatRoom(name);
    }
    // The joined mark is removed before the entry itself, while the directory still knows the
    // name.
    m_session.MarkChatRoomJoined(name, false);
    m_session.Directory().EraseChatRoom(name);
}

void LobbyDispatcher::OnChatRooms(std::string_view) {
    m_session.Directory().ClearChatRooms();
}

void LobbyDispatcher::OnChatRoom(std::string_view arg) {
    m_session.Directory().InsertChatRoom(ChatRoomEntry::Parse(arg));
}

void LobbyDispatcher::OnChatRoomsEnd(std::string_view) {
    // The window is rebuilt once here; OnChatRooms and OnChatRoom change only the directory.
    if (IsOpen(m_windows.chat)) {
        m_windows.chat->RebuildChatRooms();
    }
    if (m_keeper != nullptr) {
        m_keeper->ChatRoomsListed();
    }
}

// Another login of this account has the seat now; the lobby closes this connection next.
void LobbyDispatcher::OnLoggedInElsewhere(std::string_view) {
    // The keeper is told before the box below opens, so it knows of the takeover even while the
    // box waits for the user.
    if (m_keeper != nullptr) {
        m_keeper->Replaced();
    } else {
        OnServerChat(std::string("MAIN:") + kLoggedInElsewhereText);
    }
    m_prompts.MessageBox(kLoggedInElsewhereText);
}

} // namespace qorsa::lobby
