#pragma once
// Every command the client sends to the lobby server, with the checks made before sending.
// A failed check tells the user and sends nothing.
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_directory.h"
#include "core/lobby/lobby_session.h"
#include "core/lobby/lobby_views.h"
#include "core/lobby/room_settings.h"
#include "core/lobby/wire_records.h"
#include "core/platform/prompts.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobby {

struct Registration {
    std::string userName;
    std::string password;
    std::string realName;
    std::string email;
    // -1 when none is chosen.
    int country = -1;
    // Decimal texts of the chosen speeds.
    std::string uploadSpeed;
    std::string downloadSpeed;
};

struct ProfileUpdate {
    std::string password;
    std::string confirmPassword;
    std::string realName;
    std::string email;
    // -1 where nothing is chosen.
    int country = -1;
    int uploadSpeed = -1;
    int downloadSpeed = -1;
};

// The in-game profile name of a driver for a mod outside the F1 2002 family: the user name cut
// to 12 characters, every character but a letter or digit replaced by "_".
std::string UbiProfileName(std::string_view userName);

// Every text the client puts into a command goes through one of these two, so that no field can
// break the command apart: a line end would start a second command, a "," would shift the fields
// after it, a ";" would end the message when the server passes the record on.
// The last field of a command (free text, where commas belong to the text): each line end
// ("\r\n", "\r" or "\n") and NUL becomes a blank.
std::string WireText(std::string_view text);
// Any other field: as WireText, and each "," ";" or ":" becomes "_", so the field passes the
// separator test.
std::string WireField(std::string_view text);

// The message of a chat input: the current chat room's name and a colon in front, each ";"
// turned into ",".
std::string ComposeChatText(std::string_view currentChatRoom, std::string_view typed);

// The texts of the commands that are also sent from outside LobbyCommands (the login panel's
// controller, the game-profile announcement). Every command text is built in this file.
std::string LoginText(const std::string& userName, const std::string& password);
// The one check before LOGIN: a comma in the user name would shift the command's fields. Puts
// the refusal on the status line; false when refused.
bool CheckLoginName(const std::string& userName, platform::Prompts& prompts);
std::string RegisterText(const Registration& form);
std::string LogoutText(const std::string& userName);
std::string BackgroundText(const std::string& userName, bool inBackground);
std::string GameResetText(const std::string& userName);
// `classes` in ascending class identifier.
std::string GameText(const std::string& userName, const std::string& modName,
                     const std::string& profileName, const std::vector<ClassVehicle>& classes);

class LobbyCommands {
public:
    LobbyCommands(CommandSender& sender, platform::Prompts& prompts, LobbySession& session,
                  LobbyWindows& windows);

    // Connection and account.
    bool Register(const Registration& form);
    bool Login(const std::string& userName, const std::string& password);
    // Closes the room window first when it is open.
    void Logout();
    bool SetStatus(const std::string& status);
    bool UpdateProfile(const ProfileUpdate& form);
    // Told the new password whenever UPDATE_PROFILE carries one.
    void SetPasswordListener(std::function<void(const std::string&)> listener) {
        m_passwordChanged = std::move(listener);
    }
    void Background(bool inBackground);
    void GameReset();
    // One GAME line; `classes` in ascending class identifier.
    void Game(const std::string& modName, const std::string& profileName,
              const std::vector<ClassVehicle>& classes);

    // Directory requests.
    void RequestDrivers();
    void RequestRooms();
    void RequestChatRooms();
    // Sent only while the user is in a room.
    bool RoomDrivers();
    void RequestCareer();
    // The career of any driver, e.g. the user's own for the "You" side of a profile.
    void RequestCareerOf(const std::string& driverName);

    // Race rooms.
    void CreateRoom(const lobby::RoomSettings& settings);
    // `f12002Family`: the room's mod is of the F1 2002 family, whose profile name is
    // `gameProfileName`; other mods use UbiProfileName of the user.
    void JoinRoom(const std::string& roomName, bool f12002Family,
                  const std::string& gameProfileName, const std::string& dataRate);
    // The typed password of the join that follows, for a lobby that checks it itself.
    void OfferRoomPassword(const std::string& roomName, const std::string& password);
    // The same for the chat room joined next.
    void OfferChatRoomPassword(const std::string& chatRoom, const std::string& password);
    void StartRace(const std::string& roomName);
    // A late client joining the race of the room being joined (the pending room name).
    void Launch();
    void Suspend();
    void Resume();
    // Sent only while the user is in a room.
    bool RaceStarted();
    bool RaceEnded();
    void LeaveRoom();
    bool KickUser(const std::string& driverName);

    // Chat. `message` is the composed text (ComposeChatText).
    void Chat(const ChatFontFields& nameFont, const ChatFontFields& textFont,
              const std::string& message);
    // Sent only while the user is in a room.
    bool RoomChat(const ChatFontFields& nameFont, const ChatFontFields& textFont,
                  const std::string& message);
    // Sent only while a driver is selected.
    bool DriverChat(const ChatFontFields& nameFont, const ChatFontFields& textFont,
                    const std::string& message);
    // Creator and first flag are filled in here.
    void CreateChatRoom(ChatRoomEntry room);
    void JoinChatRoom(const std::string& chatRoom);
    void JoinedChatRoom(const std::string& chatRoom);
    // Makes it the current chat room first.
    void ActiveChatRoom(const std::string& chatRoom);
    // "MAIN" cannot be left; afterwards the current chat room is "MAIN".
    bool LeaveChatRoom(const std::string& chatRoom);

private:
    void Send(const std::string& command) { m_sender.SendCommand(command); }
    // The user's chat line, each field made safe to travel.
    ChatLineFields OutgoingLine(const ChatFontFields& nameFont, const ChatFontFields& textFont,
                                const std::string& message) const;
    const std::string& User() const { return m_session.UserName(); }
    // Shows `failure` when there is one; true when it did.
    bool Refuse(const char* failure);
    // The command with the user's name in front of `text`.
    void SendOwn(std::string_view keyword, std::string_view text);
    // The command with the current room's name; false (nothing sent) without a current room.
    bool SendForCurrentRoom(std::string_view keyword);

    CommandSender& m_sender;
    platform::Prompts& m_prompts;
    LobbySession& m_session;
    std::function<void(const std::string&)> m_passwordChanged;
    LobbyWindows& m_windows;
};

} // namespace qorsa::lobby
