/*
 * Builds the lobby's outgoing messages, each a keyword, a colon and its fields, and sends them.
 * The free functions compose texts from their arguments alone, while LobbyCommands adds what the
 * session knows, such as the user, the current room and the selected driver. Typed text passes
 * through WireField, which replaces separators, or through WireText, which leaves them and removes
 * only line ends and nul characters. Where a sending method returns bool, false means that nothing
 * was sent. Some methods also change the session, and they do so without waiting for an answer
 * from the server.
 */
#include "core/lobby/lobby_commands.h"

#include "core/common/driver_names.h"
#include "core/common/text_fields.h"
#include "core/lobby/room_password.h"
#include "core/lobby/wire_records.h"

#include <initializer_list>

namespace qorsa::lobby {

namespace {

// Goes through the text once and copies each character or puts a substitute in its place. The
// result is never longer than the input, so the reserve is enough. With `field` set the separators
// are replaced too.
std::string Replaced(std::string_view text, bool field) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // "\r\n" is one line end, and one blank
        }
        // A lone "\r" or "\n" becomes one blank, and so does a nul, so "a\r\nb" and "a\nb" both
        // give "a b".
        if (c == '\r' || c == '\n' || c == '\0') {
            out += ' ';
        } else if (field && (c == ',' || c == ';' || c == ':')) {
            // Inside a field these characters would start a new field or end the message, so
            // "a,b:c" travels as "a_b_c".
            out += '_';
        } else {
            out += c;
        }
    }
    return out;
}

// A typed text of a form and what to say when it holds a separator.
struct FormField {
    // A reference, so the string has to outlive the list; the callers build the list inside the
    // call from a form that is still alive.
    const std::string& text;
    const char* failure;
};

// The failure of the first field that would break the record apart, or nullptr.
const char* FirstSeparatorFailure(std::initializer_list<FormField> fields) {
    // The order of the list decides which message the user sees when several fields fail.
    for (const FormField& field : fields) {
        if (!common::PassesSeparatorTest(field.text)) {
            return field.failure;
        }
    }
    return nullptr;
}

// Plain ranges are used because std::isalnum depends on the locale and must not be given a
// negative char.
bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// For text that may keep its separators, such as a chat message or the last field of a record.
std::string WireText(std::string_view text) {
    return Replaced(text, false);
}

// For a field with others after it, where a separator would shift everything that follows.
std::string WireField(std::string_view text) {
    return Replaced(text, true);
}

std::string UbiProfileName(std::string_view userName) {
    // Cuts to 12 bytes and keeps a shorter name whole. "Ann-Marie Smith" becomes "Ann_Marie_Sm"; a
    // character of several bytes gives one "_" for each byte that is kept.
    std::string name(userName.substr(0, 12));
    for (char& c : name) {
        if (!IsAsciiAlnum(c)) {
            c = '_';
        }
    }
    return name;
}

std::string ComposeChatText(std::string_view currentChatRoom, std::string_view typed) {
    // Without a current chat room the typed text goes as it is; otherwise the room's name is
    // packed in with it.
    std::string text =
        currentChatRoom.empty()
            ? std::string(typed)
            : RoutedChatText{std::string(currentChatRoom), std::string(typed)}.Serialize();
    // A ";" would end the message on its way back from the server.
    for (char& c : text) {
        // The loop runs over the composed text, so a ";" in the room's name is changed as well.
        // Line ends stay, and OutgoingLine turns them into blanks when the text is sent as a
        // message.
        if (c == ';') {
            c = ',';
        }
    }
    return text;
}

std::string LoginText(const std::string& userName, const std::string& password) {
    // The password keeps its separators, while the name in front of it may not contain any.
    return "LOGIN:" + LoginFields{WireField(userName), WireText(password)}.Serialize();
}

// A name with a separator could only travel changed ("Ann:x" as "Ann_x"), which is another
// driver's name: the lobby would log in one driver while this session names another.
bool CheckLoginName(const std::string& userName, platform::Prompts& prompts) {
    if (!common::PassesSeparatorTest(userName)) {
        prompts.SetStatusText("Username contains invalid characters");
        return false;
    }
    return true;
}

std::string RegisterText(const Registration& form) {
    const RegisterFields wire{WireField(form.userName),
                              WireField(form.password),
                              WireField(form.realName),
                              WireField(form.email),
                              form.country,
                              WireText(form.uploadSpeed),
                              WireText(form.downloadSpeed)};
    return "REGISTER:" + wire.Serialize();
}

std::string LogoutText(const std::string& userName) {
    return "LOGOUT:" + WireText(userName);
}

std::string BackgroundText(const std::string& userName, bool inBackground) {
    return "BACKGROUND:" +
           DriverCommandFields{WireField(userName), common::FlagText(inBackground)}.Serialize();
}

std::string GameResetText(const std::string& userName) {
    return "GAME_RESET:" + WireText(userName);
}

std::string GameText(const std::string& userName, const std::string& modName,
                     const std::string& profileName, const std::vector<ClassVehicle>& classes) {
    return "GAME:" +
           GameFields{WireField(userName), WireField(modName), WireField(profileName), classes}
               .Serialize();
}

LobbyCommands::LobbyCommands(CommandSender& sender, platform::Prompts& prompts,
                             LobbySession& session, LobbyWindows& windows)
    : m_sender(sender), m_prompts(prompts), m_session(session), m_windows(windows) {}

// Shows the failure and returns true when there is one. A null pointer means the form passed, so
// the caller goes on and sends.
bool LobbyCommands::Refuse(const char* failure) {
    if (failure == nullptr) {
        return false;
    }
    m_prompts.MessageBox(failure);
    return true;
}

// The common form for messages about the user himself: his name first, then one text. The text
// keeps its separators, so a caller that must not send any has to test for them first.
void LobbyCommands::SendOwn(std::string_view keyword, std::string_view text) {
    Send(std::string(keyword) + ":" +
         DriverCommandFields{WireField(User()), WireText(text)}.Serialize());
}

bool LobbyCommands::SendForCurrentRoom(std::string_view keyword) {
    // Looked up at the time of sending; without a current room nothing goes out and the caller
    // gets false.
    const RoomEntry* room = m_session.CurrentRoom();
    if (room == nullptr) {
        return false;
    }
    Send(std::string(keyword) + ":" + WireText(room->RoomName));
    return true;
}

bool LobbyCommands::Register(const Registration& form) {
    // The tests run from left to right and one message is shown at most: the length in bytes
    // first, then the characters of the name, then the separators in the fields.
    const char* failure = form.userName.size() < 2 ? "Username must be at least 2 characters"
                          : !common::IsPlainName(form.userName)
                              ? "Username contains invalid characters"
                              : FirstSeparatorFailure({
                                    {form.userName, "Username contains invalid characters"},
                                    {form.realName, "Real Name contains invalid characters"},
                                    {form.password, "Password contains invalid characters"},
                                    {form.email, "E-Mail Address contains invalid characters"},
                                });
    if (Refuse(failure)) {
        return false;
    }
    Send(RegisterText(form));
    return true;
}

bool LobbyCommands::Login(const std::string& userName, const std::string& password) {
    // The only check at login; the password and other separators go unchecked.
    if (!CheckLoginName(userName, m_prompts)) {
        return false;
    }
    Send(LoginText(userName, password));
    return true;
}

void LobbyCommands::Logout() {
    // The window goes first, so anything its closing sends leaves ahead of the LOGOUT. The pointer
    // may be null when there is no room window.
    if (m_windows.room != nullptr && m_windows.room->IsOpen()) {
        m_windows.room->CloseWindow();
    }
    Send(LogoutText(User()));
}

bool LobbyCommands::SetStatus(const std::string& status) {
    // A bad status is refused rather than altered, and the test is needed here because SendOwn
    // lets separators through.
    if (!common::PassesSeparatorTest(status)) {
        m_prompts.MessageBox("Status contains invalid characters");
        return false;
    }
    SendOwn("SET_STATUS", status);
    return true;
}

bool LobbyCommands::UpdateProfile(const ProfileUpdate& form) {
    // Two empty passwords count as equal, so the other details can be changed without typing a
    // password. A mismatch is reported before any invalid character.
    const char* failure = form.password != form.confirmPassword
                              ? "Passwords do not match"
                              : FirstSeparatorFailure({
                                    {form.password, "Password contains invalid characters"},
                                    {form.realName, "Real Name contains invalid characters"},
                                    {form.email, "E-Mail Address contains invalid characters"},
                                });
    if (Refuse(failure)) {
        return false;
    }
    // The name comes from the session and not from the form, so a user can update only the profile
    // he is logged in with.
    const UpdateProfileFields wire{WireField(User()),
                                   WireField(form.password),
                                   WireField(form.realName),
                                   WireField(form.email),
                                   form.country,
                                   form.uploadSpeed,
                                   form.downloadSpeed};
    Send("UPDATE_PROFILE:" + wire.Serialize());
    // An empty password keeps the old one.
    if (!form.password.empty() && m_passwordChanged) {
        m_passwordChanged(form.password);
    }
    return true;
}

void LobbyCommands::Background(bool inBackground) {
    Send(BackgroundText(User(), inBackground));
}

void LobbyCommands::GameReset() {
    Send(GameResetText(User()));
}

void LobbyCommands::Game(const std::string& modName, const std::string& profileName,
                         const std::vector<ClassVehicle>& classes) {
    Send(GameText(User(), modName, profileName, classes));
}

void LobbyCommands::RequestDrivers() {
    Send("REQUEST_DRIVERS:" + WireText(User()));
}
void LobbyCommands::RequestRooms() {
    Send("REQUEST_ROOMS:" + WireText(User()));
}
void LobbyCommands::RequestChatRooms() {
    Send("REQUEST_CHAT_ROOMS:" + WireText(User()));
}

bool LobbyCommands::RoomDrivers() {
    // The room is read from the session, so the caller cannot ask about the drivers of another
    // one.
    const RoomEntry* room = m_session.CurrentRoom();
    if (room == nullptr) {
        return false;
    }
    SendOwn("ROOM_DRIVERS", room->RoomName);
    return true;
}

void LobbyCommands::RequestCareer() {
    RequestCareerOf(m_session.SelectedDriver());
}

void LobbyCommands::RequestCareerOf(const std::string& driverName) {
    SendOwn("REQUEST_CAREER", driverName);
}

void LobbyCommands::CreateRoom(const lobby::RoomSettings& settings) {
    // The session learns the password before the message goes out, so it is already there when the
    // server answers.
    m_session.SetCreatedRoom(settings.Password);
    // A copy is cleaned, so the caller's settings keep the text as it was typed. A new text member
    // of the settings has to be added to the list below, or a separator in it would shift the
    // fields after it.
    lobby::RoomSettings wire = settings;
    for (std::string* text : {&wire.HostName, &wire.GameVersion, &wire.RoomInfo, &wire.RoomStatus,
                              &wire.RoomName, &wire.Password, &wire.Weather, &wire.MechFails,
                              &wire.MinimumLevelText, &wire.DistanceText, &wire.Damage}) {
        *text = WireField(*text);
    }
    Send("CREATE_ROOM:" + wire.Serialize());
}

void LobbyCommands::JoinRoom(const std::string& roomName, bool f12002Family,
                             const std::string& gameProfileName, const std::string& dataRate) {
    // For games outside the F1 2002 family the given profile name is ignored and one is made from
    // the user's name.
    const std::string profile = f12002Family ? gameProfileName : UbiProfileName(User());
    Send("JOIN_ROOM:" + JoinRoomFields{WireField(roomName), WireField(User()), WireField(profile),
                                       WireText(dataRate)}
                            .Serialize());
}

void LobbyCommands::OfferRoomPassword(const std::string& roomName, const std::string& password) {
    // The password comes last and keeps its separators; the room's name stands before it and must
    // not have any.
    Send("ROOM_PASSWORD:" +
         PasswordOfferFields{WireField(roomName), WireText(password)}.Serialize());
}

void LobbyCommands::OfferChatRoomPassword(const std::string& chatRoom,
                                          const std::string& password) {
    Send("CHAT_ROOM_PASSWORD:" +
         PasswordOfferFields{WireField(chatRoom), WireText(password)}.Serialize());
}

void LobbyCommands::StartRace(const std::string& roomName) {
    Send("START_RACE:" + WireText(roomName));
}

void LobbyCommands::Launch() {
    // Uses the pending room's name, while RaceStarted and RaceEnded name the current room.
    SendOwn("LAUNCH", m_session.PendingRoomName());
}

void LobbyCommands::Suspend() {
    Send("SUSPEND:" + WireText(User()));
}
void LobbyCommands::Resume() {
    Send("RESUME:" + WireText(User()));
}

bool LobbyCommands::RaceStarted() {
    return SendForCurrentRoom("RACE_STARTED");
}

bool LobbyCommands::RaceEnded() {
    return SendForCurrentRoom("RACE_ENDED");
}

void LobbyCommands::LeaveRoom() {
    Send("LEAVE_ROOM:" + WireText(User()));
}

bool LobbyCommands::KickUser(const std::string& driverName) {
    // An empty name means that no player is selected, and the user is told so instead of sending a
    // kick without a target.
    if (driverName.empty()) {
        m_prompts.MessageBox("You must select a player to kick first.");
        return false;
    }
    Send("KICK_USER:" + WireText(driverName));
    return true;
}

ChatLineFields LobbyCommands::OutgoingLine(const ChatFontFields& nameFont,
                                           const ChatFontFields& textFont,
                                           const std::string& message) const {
    // The message is the last field and keeps its separators. The font faces are cleaned on the
    // copies inside the line, so the caller's fonts stay unchanged.
    ChatLineFields line{nameFont, WireField(User()), textFont, WireText(message)};
    line.NameFont.Face = WireField(line.NameFont.Face);
    line.TextFont.Face = WireField(line.TextFont.Face);
    return line;
}

void LobbyCommands::Chat(const ChatFontFields& nameFont, const ChatFontFields& textFont,
                         const std::string& message) {
    Send("CHAT:" + OutgoingLine(nameFont, textFont, message).Serialize());
}

bool LobbyCommands::RoomChat(const ChatFontFields& nameFont, const ChatFontFields& textFont,
                             const std::string& message) {
    const RoomEntry* room = m_session.CurrentRoom();
    if (room == nullptr) {
        return false;
    }
    // The room's name stands in front of the same line that Chat sends, so the fonts and the
    // message are treated alike in both.
    const RoomChatLine line{WireField(room->RoomName), OutgoingLine(nameFont, textFont, message)};
    Send("ROOM_CHAT:" + line.Serialize());
    return true;
}

bool LobbyCommands::DriverChat(const ChatFontFields& nameFont, const ChatFontFields& textFont,
                               const std::string& message) {
    if (m_session.SelectedDriver().empty()) {
        return false;
    }
    const PrivateChatLine line{WireField(m_session.SelectedDriver()),
                               OutgoingLine(nameFont, textFont, message)};
    // The finished line is nested whole as the text after the sender's name. It is not cleaned
    // again, because its name, faces and message already were and its own separators must survive.
    Send("DRIVER_CHAT:" + DriverCommandFields{WireField(User()), line.Serialize()}.Serialize());
    return true;
}

void LobbyCommands::CreateChatRoom(ChatRoomEntry room) {
    // Remembered as typed, before the cleaning below, so that JoinChatRoom can offer it later. A
    // room without a password adds no entry.
    if (!room.Password.empty()) {
        m_session.ChatRoomPasswords()[room.Name] = room.Password;
    }
    // The creator and the flag are set here whatever the caller passed. The room came by value, so
    // these changes stay in this copy.
    room.Creator = User();
    room.FirstFlag = true;
    for (std::string* text :
         {&room.Creator, &room.Name, &room.Password, &room.Description, &room.StartupMessage}) {
        *text = WireField(*text);
    }
    Send("CREATE_CHAT_ROOM:" + room.Serialize());
}

void LobbyCommands::JoinChatRoom(const std::string& chatRoom) {
    const ChatRoomEntry* room = m_session.Directory().FindChatRoom(chatRoom);
    const auto& known = m_session.ChatRoomPasswords();
    const auto password = known.find(chatRoom);
    // The password is offered only when the room is listed, its entry carries the kept-password
    // mark and this session knows the password. The null test must stay first, as the room may be
    // missing from the directory. In the other cases the join goes out alone.
    if (room != nullptr && room->Password == kKeptPassword && password != known.end()) {
        OfferChatRoomPassword(chatRoom, password->second);
    }
    Send("JOIN_CHAT_ROOM:" + JoinChatRoomFields{WireField(chatRoom), WireText(User())}.Serialize());
}

void LobbyCommands::JoinedChatRoom(const std::string& chatRoom) {
    // The session is updated first, so it already counts the room as joined when the server hears
    // of it.
    m_session.MarkChatRoomJoined(chatRoom, true);
    SendOwn("JOINED_CHAT_ROOM", chatRoom);
}

void LobbyCommands::ActiveChatRoom(const std::string& chatRoom) {
    // CurrentChatRoom returns a reference, so this assignment changes the session itself.
    m_session.CurrentChatRoom() = chatRoom;
    SendOwn("ACTIVE_CHAT_ROOM", chatRoom);
}

bool LobbyCommands::LeaveChatRoom(const std::string& chatRoom) {
    // The comparison is exact, with capitals. MAIN has to stay joined because it is the room the
    // session falls back to below.
    if (chatRoom == "MAIN") {
        m_prompts.MessageBox("You cannot leave the MAIN Chat");
        return false;
    }
    SendOwn("LEAVE_CHAT_ROOM", chatRoom);
    // MAIN becomes the current chat whichever room was left, so the session does not go on
    // pointing at a room the user is no longer in.
    m_session.CurrentChatRoom() = "MAIN";
    m_session.MarkChatRoomJoined(chatRoom, false);
    return true;
}

} // namespace qorsa::lobby
