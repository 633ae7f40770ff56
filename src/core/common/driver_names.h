#pragma once
// What a driver name may hold beyond the protocol's separators: every character of it must show.
// Names travel as Windows-1252 bytes; a name with an invisible or space-like byte, or with a
// blank at either end, draws exactly like another driver's name.
#include <string>
#include <string_view>

namespace qorsa::common {

// False for a name holding a control byte, a Windows-1252 byte that draws nothing (no-break
// space 0xA0, soft hyphen 0xAD, the unassigned 0x81, 0x8D, 0x8F, 0x90, 0x9D), or a blank at its
// start or end.
bool IsPlainName(std::string_view name);

// What a name shows as, for telling whether two names look alike: the bytes IsPlainName refuses
// removed, then blanks at either end, and ASCII letters in upper case (names are unique without
// letter case). A plain name keys as itself in upper case.
std::string LookAlikeKey(std::string_view name);

} // namespace qorsa::common
