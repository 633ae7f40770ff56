// The "[COMPONENTS]" reader on its own, so that a game stand-in can share it without the layout's
// path lookups.
#include "core/games/install_layout.h"

namespace qorsa::games {

std::string_view ComponentKeyText(ComponentKey key) {
    switch (key) {
    case ComponentKey::Season:
        return "SEASONDIR=";
    case ComponentKey::Vehicles:
        return "VEHICLESDIR=";
    case ComponentKey::Tracks:
        return "TRACKSDIR=";
    case ComponentKey::Options:
        return "OPTIONSDIR=";
    case ComponentKey::Save:
        return "SAVEDIR=";
    case ComponentKey::Replay:
        return "REPLAYDIR=";
    }
    return {};
}

std::string ReadComponentValue(std::string_view configText, std::string_view key) {
    const auto section = configText.find("[COMPONENTS]");
    if (section == std::string_view::npos || key.empty()) {
        return {};
    }
    std::string needle = "\n";
    needle += key;
    const auto at = configText.find(needle, section);
    if (at == std::string_view::npos) {
        return {};
    }
    const auto start = at + needle.size();
    auto end = configText.find('\n', start);
    if (end == std::string_view::npos) {
        end = configText.size();
    }
    auto line = configText.substr(start, end - start);
    // The games' reader assumes a CRLF line end and drops the character before the line feed.
    if (!line.empty()) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

std::string DirectoryText(std::string_view configText, ComponentKey key) {
    std::string value = ReadComponentValue(configText, ComponentKeyText(key));
    if (!value.empty()) {
        value.pop_back();
    }
    return "\\" + value;
}

} // namespace qorsa::games
