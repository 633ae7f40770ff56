#pragma once
// Where a web address clicked in a chat pane opens: the program's browser panel (the default) or
// the desktop's own web browser. Kept with the other chat settings, under "QORSA\Chat".
#include <string_view>

namespace qorsa::platform {
class Settings;
}

namespace qorsa::chat {

inline constexpr const char* kChatKey = "QORSA\\Chat";
inline constexpr const char* kLinksOutsideName = "LinksInSystemBrowser";

bool ChatLinksOpenOutside(const platform::Settings& settings);
bool StoreChatLinksOpenOutside(platform::Settings& settings, bool outside);

// Whether `url` may be handed to the desktop at all: web addresses only, so a peer's link can
// never make the desktop open a local file or start a program.
bool MayOpenOutside(std::string_view url);

} // namespace qorsa::chat
