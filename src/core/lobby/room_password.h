#pragma once
// A lobby that keeps its rooms' passwords to itself announces a passworded room with this in
// the password field. A client then sends the typed password on a line of its own just before
// the join ("ROOM_PASSWORD:" room name "," password), which a lobby that does not know the
// command ignores, and the lobby decides.
#include <string_view>

namespace qorsa::lobby {

inline constexpr std::string_view kKeptPassword = "*";

} // namespace qorsa::lobby
