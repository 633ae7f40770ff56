/*
 * Gives GoogleTest a readable form for lobby records in failure messages. GoogleTest finds PrintTo
 * by the namespace of its argument, so the overloads must stay in the records' own namespace and
 * be visible wherever those records are compared. They all hand a fixed label and the record to
 * one shared template, and a few then append a member after the closing brace.
 */
#pragma once
// How a failed comparison of two wire records reads: the record's name and its wire text, so a
// difference shows as a difference of fields.
#include "core/lobby/driver_career.h"
#include "core/lobby/wire_records.h"

#include <ostream>

namespace qorsa::lobby {

namespace print_detail {
// Works for a record with a const Serialize() whose result can be streamed. With the label USER
// and the wire text abc it prints USER{abc}.
template <class Record> void Print(const char* name, const Record& r, std::ostream* os) {
    *os << name << "{" << r.Serialize() << "}";
}
} // namespace print_detail

inline void PrintTo(const DriverEntry& r, std::ostream* os) {
    print_detail::Print("USER", r, os);
}
// The member count follows the wire text, as in "ROOM{...} with 2 members".
inline void PrintTo(const RoomSettings& r, std::ostream* os) {
    print_detail::Print("ROOM", r, os);
    *os << " with " << r.Drivers.size() << " members";
}
inline void PrintTo(const RoomStatusFields& r, std::ostream* os) {
    print_detail::Print("ROOM_STATUS", r, os);
}
inline void PrintTo(const JoinedRoomFields& r, std::ostream* os) {
    print_detail::Print("JOINED_ROOM", r, os);
}
inline void PrintTo(const RoomDriversList& r, std::ostream* os) {
    print_detail::Print("ROOM_DRIVERS", r, os);
}
inline void PrintTo(const DriverReadyFields& r, std::ostream* os) {
    print_detail::Print("ROOM_DRIVER_READY", r, os);
}
inline void PrintTo(const ChatRoomEntry& r, std::ostream* os) {
    print_detail::Print("CHAT_ROOM", r, os);
}
inline void PrintTo(const LoginFields& r, std::ostream* os) {
    print_detail::Print("LOGIN", r, os);
}
// Shares the LOGIN label with LoginFields, so the label alone does not tell the two types apart.
inline void PrintTo(const LoginReplyFields& r, std::ostream* os) {
    print_detail::Print("LOGIN", r, os);
}
// The label belongs to the type and is not taken from the record's content.
inline void PrintTo(const DriverCommandFields& r, std::ostream* os) {
    print_detail::Print("REQUEST_CAREER", r, os);
}
inline void PrintTo(const JoinChatRoomFields& r, std::ostream* os) {
    print_detail::Print("JOIN_CHAT_ROOM", r, os);
}
inline void PrintTo(const VersionFields& r, std::ostream* os) {
    print_detail::Print("VERSION", r, os);
}
inline void PrintTo(const JoinRoomFields& r, std::ostream* os) {
    print_detail::Print("JOIN_ROOM", r, os);
}
inline void PrintTo(const PasswordOfferFields& r, std::ostream* os) {
    print_detail::Print("ROOM_PASSWORD", r, os);
}
inline void PrintTo(const RegisterFields& r, std::ostream* os) {
    print_detail::Print("REGISTER", r, os);
}
inline void PrintTo(const UpdateProfileFields& r, std::ostream* os) {
    print_detail::Print("UPDATE_PROFILE", r, os);
}
inline void PrintTo(const GameFields& r, std::ostream* os) {
    print_detail::Print("GAME", r, os);
}
// The flag is spelled out after the braces, so records that differ only there are still told apart
// if their wire text is equal.
inline void PrintTo(const CareerRecord& r, std::ostream* os) {
    print_detail::Print("DRIVER_CAREER", r, os);
    *os << (r.hasCareer ? " with career" : " without career");
}
inline void PrintTo(const TeamsList& r, std::ostream* os) {
    print_detail::Print("TEAMS", r, os);
}
// The cast prints Look as a number, whether it is an enumeration or a character-sized integer.
inline void PrintTo(const ChatLineFields& r, std::ostream* os) {
    print_detail::Print("CHAT", r, os);
    *os << " look " << static_cast<int>(r.Look);
}
inline void PrintTo(const RoomChatLine& r, std::ostream* os) {
    print_detail::Print("ROOM_CHAT", r, os);
}
inline void PrintTo(const PrivateChatLine& r, std::ostream* os) {
    print_detail::Print("DRIVER_CHAT", r, os);
}
// The label here is a plain description, unlike the capitalised ones above.
inline void PrintTo(const RoutedChatText& r, std::ostream* os) {
    print_detail::Print("routed text", r, os);
}

} // namespace qorsa::lobby
