#pragma once
// Settings keys that more than one subsystem writes into.

namespace qorsa::common {

// Window places, layouts and open flags; the chat window keeps its list's open flag here too.
inline constexpr const char* kWinPosKey = "QORSA\\WinPos3";

} // namespace qorsa::common
