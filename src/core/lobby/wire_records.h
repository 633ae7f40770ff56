#pragma once
// The records that the lobby server writes and the client reads (or the other way round), each
// with its one codec. A record is its fields in a fixed order joined by a separator; reading
// splits at the first separator each time, so the last field takes the rest, separators
// included, and missing fields read as empty texts, 0 or N. The room settings record and the
// career record have their own files (room_settings.h, driver_career.h).
#include "core/lobby/room_settings.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::lobby {

// USER: one driver online, 24 fields joined by ",".
struct DriverEntry {
    std::string Name;
    int ProfileNumber = 0;
    std::string UserStatus;
    // When not empty, shown instead of UserStatus.
    std::string ServerStatus;
    std::string Room;
    // Bits per second; kept from the driver's first USER line.
    int UploadSpeed = 0;
    int DownloadSpeed = 0;
    std::string Password;
    std::string RealName;
    std::string Email;
    int Country = 0;
    bool Dimmed = false;
    std::string ChatRoom;
    std::array<bool, 11> GameFlags{};

    bool operator==(const DriverEntry&) const = default;
    std::string Serialize() const;
    static DriverEntry Parse(std::string_view text);
    // The same into an entry that is there already, reusing its strings' storage.
    static void ReadInto(std::string_view text, DriverEntry& entry);
};

// ROOM_STATUS: the seven fields of a room's settings that change while the room is open.
struct RoomStatusFields {
    std::string RoomName;
    std::string HostName;
    std::string RoomInfo;
    std::string Password;
    std::string RoomStatus;
    bool AllowGateCrashers = false;
    // The last field: it may hold commas.
    std::string GameVersion;

    static RoomStatusFields Of(const RoomSettings& room);
    // Overwrites these seven fields of `room`.
    void ApplyTo(RoomSettings& room) const;

    bool operator==(const RoomStatusFields&) const = default;
    std::string Serialize() const;
    static RoomStatusFields Parse(std::string_view text);
};

// JOINED_ROOM: a driver has joined a room.
struct JoinedRoomFields {
    std::string DriverName;
    std::string SecondText;
    std::string HostName;
    std::string RoomName;
    std::string FifthText;
    std::string DataRate;

    bool operator==(const JoinedRoomFields&) const = default;
    std::string Serialize() const;
    static JoinedRoomFields Parse(std::string_view text);
};

// ROOM_DRIVERS: the room name, then four fields per member, everything joined by ":". Members
// come out as they travel, an empty name or a repeated one included.
struct RoomDriversList {
    std::string RoomName;
    std::vector<RoomDriverEntry> Drivers;

    bool operator==(const RoomDriversList&) const = default;
    std::string Serialize() const;
    static RoomDriversList Parse(std::string_view text);
};

// ROOM_DRIVER_READY: a member's ready state changed.
struct DriverReadyFields {
    std::string DriverName;
    std::string ReadyState;

    bool operator==(const DriverReadyFields&) const = default;
    std::string Serialize() const;
    static DriverReadyFields Parse(std::string_view text);
};

// CREATE_CHAT_ROOM, CHAT_ROOM and CHAT_ROOM_CREATED: a chat room, seven fields joined by ",".
struct ChatRoomEntry {
    std::string Creator;
    bool FirstFlag = true;
    std::string Name;
    std::string Password;
    std::string Description;
    std::string StartupMessage;
    bool Visible = false;

    bool operator==(const ChatRoomEntry&) const = default;
    std::string Serialize() const;
    static ChatRoomEntry Parse(std::string_view text);
};

// One team of TEAMS: name, administrator and members joined by ":".
struct TeamEntry {
    std::string Name;
    std::string Administrator;
    std::string Members;

    bool operator==(const TeamEntry&) const = default;
};

// TEAMS: the teams joined by ",", in the order they came, an empty or repeated name included.
struct TeamsList {
    std::vector<TeamEntry> Teams;

    bool operator==(const TeamsList&) const = default;
    std::string Serialize() const;
    static TeamsList Parse(std::string_view text);
};

// Bounds of a peer's chat font, applied where a chat line is read: the longest face the font
// record holds, and heights from 0 (the pane's smallest text) to 72 points.
inline constexpr std::size_t kMaxChatFaceLength = 31;
inline constexpr int kMaxChatHeightTwips = 72 * 20;

// One font of a chat line as it travels: effects bits, height in twips, colour 0x00BBGGRR and
// face name.
struct ChatFontFields {
    int Effects = 0;
    int Height = 0;
    int Colour = 0;
    std::string Face;

    bool operator==(const ChatFontFields&) const = default;
};

// How a pane draws a line: as it came, highlighted (it names the user), or greyed (a line kept
// from an earlier run).
enum class LineLook { Plain, Mention, History };

// CHAT: the ten-field chat line, also the tail of ROOM_CHAT and DRIVER_CHAT. The text takes the
// rest; heights and faces are read within the bounds above.
struct ChatLineFields {
    ChatFontFields NameFont;
    std::string Sender;
    ChatFontFields TextFont;
    std::string Text;
    // Not on the wire: decided by the client.
    LineLook Look = LineLook::Plain;

    bool operator==(const ChatLineFields&) const = default;
    std::string Serialize() const;
    static ChatLineFields Parse(std::string_view text);
};

// The text of a chat line routed by its prefix (CHAT, SERVER_CHAT, ROOM_CHAT, DRIVER_CHAT): the
// chat room (in a private line the partner; a name, so without a colon), ":", then what was said,
// which keeps any further colons. A text without a colon names no room and reads as nothing; an
// empty room is a line for every pane.
struct RoutedChatText {
    std::string Room;
    std::string Text;

    bool operator==(const RoutedChatText&) const = default;
    std::string Serialize() const;
    static std::optional<RoutedChatText> Parse(std::string_view text);
};

// ROOM_CHAT: the race room's name, then the chat line.
struct RoomChatLine {
    std::string RoomName;
    ChatLineFields Line;

    bool operator==(const RoomChatLine&) const = default;
    std::string Serialize() const;
    static RoomChatLine Parse(std::string_view text);
};

// DRIVER_CHAT and DRIVER_CHAT_BACK as the server relays them: the other driver of the
// conversation, then the chat line. The client's DRIVER_CHAT puts its own name in front.
struct PrivateChatLine {
    std::string Partner;
    ChatLineFields Line;

    bool operator==(const PrivateChatLine&) const = default;
    std::string Serialize() const;
    static PrivateChatLine Parse(std::string_view text);

    // The server relays a line unread: read and written again, it would change (heights and
    // faces held in bounds, numbers as atoi reads them). The text after the partner, as it came:
    static std::string_view LineTextOf(std::string_view text);
    // and the record of a partner and such a text.
    static std::string Relayed(std::string_view partner, std::string_view lineText);
};

// LOGIN: the driver's name and his password, which takes the rest.
struct LoginFields {
    std::string UserName;
    std::string Password;

    bool operator==(const LoginFields&) const = default;
    std::string Serialize() const;
    static LoginFields Parse(std::string_view text);
};

// JOIN_ROOM: the room, the joining driver, his game profile and his data rate (the rest).
struct JoinRoomFields {
    std::string RoomName;
    std::string DriverName;
    std::string ProfileName;
    std::string DataRate;

    bool operator==(const JoinRoomFields&) const = default;
    std::string Serialize() const;
    static JoinRoomFields Parse(std::string_view text);
};

// The server's LOGIN answer: "OK", or "FAILED" and why (the rest). Any first field other than
// "OK" is a refusal.
struct LoginReplyFields {
    bool Accepted = false;
    std::string Message;

    bool operator==(const LoginReplyFields&) const = default;
    std::string Serialize() const;
    static LoginReplyFields Parse(std::string_view text);
};

// The commands a driver sends about himself: his own name, then what the command is about (the
// rest). REQUEST_CAREER names the driver asked about, SET_STATUS the status line, BACKGROUND Y or
// N, LAUNCH and ROOM_DRIVERS the room, JOINED_CHAT_ROOM, ACTIVE_CHAT_ROOM and LEAVE_CHAT_ROOM the
// chat room, and DRIVER_CHAT the line for the partner (a PrivateChatLine).
struct DriverCommandFields {
    std::string DriverName;
    std::string Text;

    bool operator==(const DriverCommandFields&) const = default;
    std::string Serialize() const;
    static DriverCommandFields Parse(std::string_view text);
};

// JOIN_CHAT_ROOM as the client sends it: the chat room, then the joining driver (the rest).
struct JoinChatRoomFields {
    std::string ChatRoom;
    std::string DriverName;

    bool operator==(const JoinChatRoomFields&) const = default;
    std::string Serialize() const;
    static JoinChatRoomFields Parse(std::string_view text);
};

// The server's VERSION answer: "OK", or "UPDATE" and the number of the update to fetch. Any
// other text than "OK" asks for the update.
struct VersionFields {
    bool Accepted = false;
    int UpdateNumber = 0;

    bool operator==(const VersionFields&) const = default;
    std::string Serialize() const;
    static VersionFields Parse(std::string_view text);
};

// ROOM_PASSWORD and CHAT_ROOM_PASSWORD: a room's name and the password offered for it (the
// rest).
struct PasswordOfferFields {
    std::string RoomName;
    std::string Password;

    bool operator==(const PasswordOfferFields&) const = default;
    std::string Serialize() const;
    static PasswordOfferFields Parse(std::string_view text);
};

// REGISTER: a new account. The speeds travel as one last field, "up-down", read up to the first
// "-".
struct RegisterFields {
    std::string UserName;
    std::string Password;
    std::string RealName;
    std::string Email;
    int Country = 0;
    // Decimal texts as the form holds them.
    std::string UploadSpeed;
    std::string DownloadSpeed;

    bool operator==(const RegisterFields&) const = default;
    std::string Serialize() const;
    static RegisterFields Parse(std::string_view text);
};

// UPDATE_PROFILE: the driver's changed details; an empty password and a -1 keep the old value.
struct UpdateProfileFields {
    std::string UserName;
    std::string Password;
    std::string RealName;
    std::string Email;
    int Country = -1;
    int UploadSpeed = -1;
    int DownloadSpeed = -1;

    bool operator==(const UpdateProfileFields&) const = default;
    std::string Serialize() const;
    static UpdateProfileFields Parse(std::string_view text);
};

// The vehicle chosen for one class of a game profile.
struct ClassVehicle {
    int modId = 0;
    int classId = 0;
    int vehicleId = 0;

    bool operator==(const ClassVehicle&) const = default;
};

// GAME: a game profile the driver has, "user:mod,profile," then "mod,class,vehicle;" per class.
struct GameFields {
    std::string UserName;
    std::string ModName;
    std::string ProfileName;
    std::vector<ClassVehicle> Classes;

    bool operator==(const GameFields&) const = default;
    std::string Serialize() const;
    static GameFields Parse(std::string_view text);
};

} // namespace qorsa::lobby
