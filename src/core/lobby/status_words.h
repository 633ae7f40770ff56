#pragma once
// The words the lobby puts in status fields, named once: a room's status in ROOM and ROOM_STATUS,
// and a driver's activity in the USER line, which picks the drivers list's icon.
#include <string_view>

namespace qorsa::lobby::status {

// Room status.
inline constexpr std::string_view kOpen = "OPEN";
inline constexpr std::string_view kPassworded = "PASSWORDED";
inline constexpr std::string_view kPractice = "PRACTICE";
// A launched room that turns late-comers away; the rooms list refuses any status holding CLOSED.
inline constexpr std::string_view kPracticeClosed = "PRACTICE CLOSED";
inline constexpr std::string_view kRacing = "RACING";

// Driver activity.
inline constexpr std::string_view kChat = "CHAT";
inline constexpr std::string_view kRaceRoom = "RACEROOM";
inline constexpr std::string_view kSuspended = "SUSPENDED";
// kPractice and kRacing double as activity words for the members of such a room.

} // namespace qorsa::lobby::status
