/*
 * Turns the lobby's records into single lines of text and back. A Serialize appends fields in a
 * fixed order, and its Parse reads them in that same order; no field names travel, so the order of
 * the calls is the format and both sides must change together. Most of the lines use commas, while
 * driver lists, team entries and routed chat use colons so that one list can sit inside another.
 * Where free text or a nested record comes last, the reader takes the whole remainder, so
 * separators inside it survive. Nothing here keeps state between calls.
 */
#include "core/lobby/wire_records.h"

#include "core/common/text_fields.h"

#include <algorithm>

namespace qorsa::lobby {

namespace {

using common::IsFlag;
using common::RecordReader;
using common::RecordWriter;
using common::SplitFieldView;

// Four fields in the order ReadFont takes them; a chat line holds two such groups, so a field
// added here shifts all that follows.
void WriteFont(RecordWriter& out, const ChatFontFields& font) {
    out.Int(font.Effects).Int(font.Height).Int(font.Colour).Text(font.Face);
}

// A peer chose these values: they are bounded here, before anything draws them.
ChatFontFields ReadFont(RecordReader& in) {
    ChatFontFields font;
    font.Effects = in.Int();
    // A negative height becomes 0 and one above the limit becomes the limit, so the line is still
    // shown rather than refused.
    font.Height = std::clamp(in.Int(), 0, kMaxChatHeightTwips);
    font.Colour = in.Int();
    font.Face = in.Text();
    // The min keeps resize from lengthening a short name, which would pad it with null characters.
    font.Face.resize(std::min(font.Face.size(), kMaxChatFaceLength));
    return font;
}

} // namespace

std::string DriverEntry::Serialize() const {
    RecordWriter out;
    out.Text(Name)
        .Int(ProfileNumber)
        .Text(UserStatus)
        .Text(ServerStatus)
        .Text(Room)
        .Int(UploadSpeed)
        .Int(DownloadSpeed)
        .Text(Password)
        .Text(RealName)
        .Text(Email)
        .Int(Country)
        .Flag(Dimmed)
        .Text(ChatRoom);
    // The flags follow the 13 named fields in array order, so a flag's index decides its place on
    // the wire.
    for (const bool flag : GameFlags) {
        out.Flag(flag);
    }
    return out.Str();
}

DriverEntry DriverEntry::Parse(std::string_view text) {
    DriverEntry d;
    ReadInto(text, d);
    return d;
}

// Fills an entry the caller already has: assign can reuse the strings' storage, which saves
// allocations when the same entry is read again and again. Every field is overwritten, so nothing
// of the previous driver stays. `text` must not point into `d`'s own strings, as they change while
// the rest is still being read.
void DriverEntry::ReadInto(std::string_view text, DriverEntry& d) {
    RecordReader in(text);
    d.Name.assign(in.Field());
    d.ProfileNumber = in.Int();
    d.UserStatus.assign(in.Field());
    d.ServerStatus.assign(in.Field());
    d.Room.assign(in.Field());
    d.UploadSpeed = in.Int();
    d.DownloadSpeed = in.Int();
    d.Password.assign(in.Field());
    d.RealName.assign(in.Field());
    d.Email.assign(in.Field());
    d.Country = in.Int();
    d.Dimmed = in.Flag();
    d.ChatRoom.assign(in.Field());
    // Stops one flag short, because the last one is read differently below. With the 13 fields
    // before them, these are fields 14 to 23. Writing i + 1 < size rather than i < size - 1 avoids
    // unsigned wrap-around.
    for (std::size_t i = 0; i + 1 < d.GameFlags.size(); ++i) {
        d.GameFlags[i] = in.Flag();
    }
    // Field 24 takes the rest of the line.
    d.GameFlags.back() = IsFlag(in.RestView());
}

// The values are matched by position, and most are strings, so two swapped ones would still
// compile and end up in the wrong field.
RoomStatusFields RoomStatusFields::Of(const RoomSettings& room) {
    return {room.RoomName,   room.HostName,          room.RoomInfo,   room.Password,
            room.RoomStatus, room.AllowGateCrashers, room.GameVersion};
}

// The reverse of Of: these seven values are replaced, while the track, the race settings and the
// members in `room` stay as they were.
void RoomStatusFields::ApplyTo(RoomSettings& room) const {
    room.RoomName = RoomName;
    room.HostName = HostName;
    room.RoomInfo = RoomInfo;
    room.Password = Password;
    room.RoomStatus = RoomStatus;
    room.AllowGateCrashers = AllowGateCrashers;
    room.GameVersion = GameVersion;
}

std::string RoomStatusFields::Serialize() const {
    RecordWriter out;
    out.Text(RoomName)
        .Text(HostName)
        .Text(RoomInfo)
        .Text(Password)
        .Text(RoomStatus)
        .Flag(AllowGateCrashers)
        .Text(GameVersion);
    return out.Str();
}

RoomStatusFields RoomStatusFields::Parse(std::string_view text) {
    RecordReader in(text);
    RoomStatusFields f;
    f.RoomName = in.Text();
    f.HostName = in.Text();
    f.RoomInfo = in.Text();
    f.Password = in.Text();
    f.RoomStatus = in.Text();
    f.AllowGateCrashers = in.Flag();
    // As the last field, the version takes what is left of the line, commas included.
    f.GameVersion = in.Rest();
    return f;
}

std::string JoinedRoomFields::Serialize() const {
    RecordWriter out;
    out.Text(DriverName)
        .Text(SecondText)
        .Text(HostName)
        .Text(RoomName)
        .Text(FifthText)
        .Text(DataRate);
    return out.Str();
}

JoinedRoomFields JoinedRoomFields::Parse(std::string_view text) {
    RecordReader in(text);
    JoinedRoomFields f;
    f.DriverName = in.Text();
    f.SecondText = in.Text();
    f.HostName = in.Text();
    f.RoomName = in.Text();
    f.FifthText = in.Text();
    f.DataRate = in.Rest();
    return f;
}

// Members follow the room name as a flat run of four values each, such as
// "R:Ann:a:0:64:Bob:b:1:128". Neither a count nor a mark between members is written, so position
// alone tells where one starts.
std::string RoomDriversList::Serialize() const {
    RecordWriter out(':');
    out.Text(RoomName);
    for (const RoomDriverEntry& m : Drivers) {
        out.Text(m.Name).Text(m.SecondText).Text(m.ReadyState).Text(m.DataRate);
    }
    return out.Str();
}

// Lists are walked with views, so a long one reads in linear time.
RoomDriversList RoomDriversList::Parse(std::string_view text) {
    auto split = SplitFieldView(text, ':');
    RoomDriversList list;
    list.RoomName = split.field;
    std::string_view rest = split.rest;
    // Takes one field off the front of `rest` at each call and returns it as a string of its own,
    // since the views last only as long as `text`.
    const auto next = [&rest] {
        const auto field = SplitFieldView(rest, ':');
        rest = field.rest;
        return std::string(field.field);
    };
    // A room name alone gives an empty list. A last member that is cut short is still added, with
    // empty strings for what is missing: "R:Ann:a" gives Ann with no ready state or data rate.
    while (!rest.empty()) {
        RoomDriverEntry m;
        m.Name = next();
        m.SecondText = next();
        m.ReadyState = next();
        m.DataRate = next();
        list.Drivers.push_back(std::move(m));
    }
    return list;
}

std::string DriverReadyFields::Serialize() const {
    RecordWriter out;
    out.Text(DriverName).Text(ReadyState);
    return out.Str();
}

DriverReadyFields DriverReadyFields::Parse(std::string_view text) {
    RecordReader in(text);
    DriverReadyFields f;
    f.DriverName = in.Text();
    f.ReadyState = in.Rest();
    return f;
}

std::string ChatRoomEntry::Serialize() const {
    RecordWriter out;
    out.Text(Creator)
        .Flag(FirstFlag)
        .Text(Name)
        .Text(Password)
        .Text(Description)
        .Text(StartupMessage)
        .Flag(Visible);
    return out.Str();
}

ChatRoomEntry ChatRoomEntry::Parse(std::string_view text) {
    RecordReader in(text);
    ChatRoomEntry c;
    c.Creator = in.Text();
    c.FirstFlag = in.Flag();
    c.Name = in.Text();
    c.Password = in.Text();
    c.Description = in.Text();
    c.StartupMessage = in.Text();
    c.Visible = IsFlag(in.Rest());
    return c;
}

// Two levels of separator: colons within a team, commas between teams. Each team is built by a
// writer of its own and then added as one field.
std::string TeamsList::Serialize() const {
    RecordWriter out;
    for (const TeamEntry& team : Teams) {
        RecordWriter one(':');
        one.Text(team.Name).Text(team.Administrator).Text(team.Members);
        out.Text(one.Str());
    }
    return out.Str();
}

TeamsList TeamsList::Parse(std::string_view text) {
    TeamsList out;
    std::string_view list = text;
    // Empty text gives no teams, and a comma at the very end adds none.
    while (!list.empty()) {
        const auto team = SplitFieldView(list, ',');
        list = team.rest;
        const auto name = SplitFieldView(team.field, ':');
        // Only the first two colons split, so the members keep theirs: "Red:Ann:Bob:Cid" gives the
        // name Red, the administrator Ann and the members "Bob:Cid".
        const auto admin = SplitFieldView(name.rest, ':');
        out.Teams.push_back(
            {std::string(name.field), std::string(admin.field), std::string(admin.rest)});
    }
    return out;
}

// Ten fields: four for the name's font, the sender, four for the text's font, and the text. The
// text comes last so that commas typed in it do not cut it short.
std::string ChatLineFields::Serialize() const {
    RecordWriter out;
    WriteFont(out, NameFont);
    out.Text(Sender);
    WriteFont(out, TextFont);
    out.Text(Text);
    return out.Str();
}

ChatLineFields ChatLineFields::Parse(std::string_view text) {
    RecordReader in(text);
    ChatLineFields line;
    // Both fonts pass through ReadFont, so a parsed line has its heights and face names within the
    // limits.
    line.NameFont = ReadFont(in);
    line.Sender = in.Text();
    line.TextFont = ReadFont(in);
    line.Text = in.Rest();
    return line;
}

std::string RoutedChatText::Serialize() const {
    return RecordWriter(':').Text(Room).Text(Text).Str();
}

std::optional<RoutedChatText> RoutedChatText::Parse(std::string_view text) {
    // Without a colon there is no room to route to; splitting anyway would make the whole text the
    // room's name. Later colons belong to the text: "MAIN:hi: all" gives the room MAIN and the
    // text "hi: all".
    if (text.find(':') == std::string_view::npos) {
        return std::nullopt;
    }
    const auto split = SplitFieldView(text, ':');
    return RoutedChatText{std::string(split.field), std::string(split.rest)};
}

std::string RoomChatLine::Serialize() const {
    RecordWriter out;
    out.Text(RoomName).Text(Line.Serialize());
    return out.Str();
}

// The first comma ends the room name; the remainder is a complete chat line and is parsed as one.
RoomChatLine RoomChatLine::Parse(std::string_view text) {
    const auto split = SplitFieldView(text, ',');
    return {std::string(split.field), ChatLineFields::Parse(split.rest)};
}

std::string PrivateChatLine::Serialize() const {
    RecordWriter out;
    out.Text(Partner).Text(Line.Serialize());
    return out.Str();
}

PrivateChatLine PrivateChatLine::Parse(std::string_view text) {
    const auto split = SplitFieldView(text, ',');
    return {std::string(split.field), ChatLineFields::Parse(split.rest)};
}

// Gives the chat line behind the partner's name without parsing it. The result is a view into
// `text` and must not outlive it.
std::string_view PrivateChatLine::LineTextOf(std::string_view text) {
    return SplitFieldView(text, ',').rest;
}

// Puts a partner's name before a line that is already in wire form, such as one from LineTextOf.
// The line is not parsed, so its font values pass through as they came; the limits are applied
// when PrivateChatLine::Parse reads it.
std::string PrivateChatLine::Relayed(std::string_view partner, std::string_view lineText) {
    return RecordWriter().Text(partner).Text(lineText).Str();
}

std::string LoginFields::Serialize() const {
    return RecordWriter().Text(UserName).Text(Password).Str();
}

LoginFields LoginFields::Parse(std::string_view text) {
    RecordReader in(text);
    LoginFields login;
    login.UserName = in.Text();
    // A password may hold commas: "Ann,a,b" gives the user Ann and the password "a,b".
    login.Password = in.Rest();
    return login;
}

std::string JoinRoomFields::Serialize() const {
    return RecordWriter().Text(RoomName).Text(DriverName).Text(ProfileName).Text(DataRate).Str();
}

JoinRoomFields JoinRoomFields::Parse(std::string_view text) {
    RecordReader in(text);
    JoinRoomFields join;
    join.RoomName = in.Text();
    join.DriverName = in.Text();
    join.ProfileName = in.Text();
    join.DataRate = in.Rest();
    return join;
}

std::string LoginReplyFields::Serialize() const {
    RecordWriter out;
    out.Text(Accepted ? "OK" : "FAILED");
    // An empty message is left out along with its comma, so a plain acceptance is exactly "OK".
    if (!Message.empty()) {
        out.Text(Message);
    }
    return out.Str();
}

LoginReplyFields LoginReplyFields::Parse(std::string_view text) {
    RecordReader in(text);
    LoginReplyFields reply;
    // Anything but "OK" in the first field counts as a refusal, empty text included.
    reply.Accepted = in.Field() == "OK";
    reply.Message = in.Rest();
    return reply;
}

std::string DriverCommandFields::Serialize() const {
    return RecordWriter().Text(DriverName).Text(Text).Str();
}

DriverCommandFields DriverCommandFields::Parse(std::string_view text) {
    RecordReader in(text);
    DriverCommandFields command;
    command.DriverName = in.Text();
    command.Text = in.Rest();
    return command;
}

std::string JoinChatRoomFields::Serialize() const {
    return RecordWriter().Text(ChatRoom).Text(DriverName).Str();
}

JoinChatRoomFields JoinChatRoomFields::Parse(std::string_view text) {
    RecordReader in(text);
    JoinChatRoomFields join;
    join.ChatRoom = in.Text();
    join.DriverName = in.Rest();
    return join;
}

std::string VersionFields::Serialize() const {
    return Accepted ? "OK" : RecordWriter().Text("UPDATE").Int(UpdateNumber).Str();
}

VersionFields VersionFields::Parse(std::string_view text) {
    // The whole text must be "OK" here, unlike the login reply, where only the first field is
    // compared.
    if (text == "OK") {
        return {true, 0};
    }
    RecordReader in(text);
    // Steps over the first word without checking it, to reach the number: "UPDATE,42" gives a
    // refusal with update number 42.
    in.Field();
    return {false, in.Int()};
}

std::string PasswordOfferFields::Serialize() const {
    return RecordWriter().Text(RoomName).Text(Password).Str();
}

PasswordOfferFields PasswordOfferFields::Parse(std::string_view text) {
    RecordReader in(text);
    PasswordOfferFields offer;
    offer.RoomName = in.Text();
    offer.Password = in.Rest();
    return offer;
}

std::string RegisterFields::Serialize() const {
    RecordWriter out;
    out.Text(UserName).Text(Password).Text(RealName).Text(Email).Int(Country);
    // Both speeds share one field, joined by "-", and are text in this record; UpdateProfileFields
    // sends them as two separate numbers, so the two forms cannot be read by each other's Parse.
    out.Text(UploadSpeed + "-" + DownloadSpeed);
    return out.Str();
}

RegisterFields RegisterFields::Parse(std::string_view text) {
    RecordReader in(text);
    RegisterFields form;
    form.UserName = in.Text();
    form.Password = in.Text();
    form.RealName = in.Text();
    form.Email = in.Text();
    form.Country = in.Int();
    // A second reader splits what follows the country at "-": "128-1024" gives 128 for upload and
    // 1024 for download.
    RecordReader speeds(in.RestView(), '-');
    form.UploadSpeed = speeds.Text();
    form.DownloadSpeed = speeds.Rest();
    return form;
}

std::string UpdateProfileFields::Serialize() const {
    RecordWriter out;
    out.Text(UserName)
        .Text(Password)
        .Text(RealName)
        .Text(Email)
        .Int(Country)
        .Int(UploadSpeed)
        .Int(DownloadSpeed);
    return out.Str();
}

UpdateProfileFields UpdateProfileFields::Parse(std::string_view text) {
    RecordReader in(text);
    UpdateProfileFields form;
    form.UserName = in.Text();
    form.Password = in.Text();
    form.RealName = in.Text();
    form.Email = in.Text();
    form.Country = in.Int();
    form.UploadSpeed = in.Int();
    form.DownloadSpeed = in.Int();
    return form;
}

// Three separators are mixed, as in "Ann:Mod,Profile,1,2,3;4,5,6;". The comma after the profile
// name is written even when there are no classes.
std::string GameFields::Serialize() const {
    std::string line = UserName + ":" + RecordWriter().Text(ModName).Text(ProfileName).Str() + ",";
    for (const ClassVehicle& c : Classes) {
        line += RecordWriter().Int(c.modId).Int(c.classId).Int(c.vehicleId).Str() + ";";
    }
    return line;
}

GameFields GameFields::Parse(std::string_view text) {
    const auto user = SplitFieldView(text, ':');
    RecordReader in(user.rest);
    // The braces matter: their values are evaluated from left to right, so the mod name is read
    // before the profile name. Arguments in parentheses would have no such guaranteed order.
    GameFields game{std::string(user.field), in.Text(), in.Text(), {}};
    // Every class ends with ";"; a last one without it counts too.
    RecordReader classes(in.RestView(), ';');
    while (!classes.AtEnd()) {
        RecordReader ids(classes.Field());
        // The same left-to-right rule keeps the three ids in order: "1,2,3" becomes mod 1, class
        // 2, vehicle 3.
        game.Classes.push_back({ids.Int(), ids.Int(), ids.Int()});
    }
    return game;
}

} // namespace qorsa::lobby
