// The catalogue tables and the game database text come from the web server. Input: the seven
// texts separated by 0x01 bytes. Besides never crashing, the one-pass name search must agree with
// a plain search per name.
#include "core/content/catalogue.h"
#include "core/content/catalogue_game_text.h"
#include "core/platform/prompts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class SilentPrompts : public qorsa::platform::Prompts {
public:
    void MessageBox(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t pos; parts.size() < 6 && (pos = input.find('\x01', start)) != input.npos;
         start = pos + 1) {
        parts.emplace_back(input.substr(start, pos - start));
    }
    parts.emplace_back(input.substr(start));
    parts.resize(7);

    qorsa::content::CatalogueTexts texts{parts[0], parts[1], parts[2], parts[3],
                                         parts[4], parts[5], parts[6]};
    SilentPrompts prompts;
    const auto catalogue = qorsa::content::Catalogue::FromTexts(texts, prompts);
    for (const auto& [gameId, game] : catalogue.Games()) {
        for (const auto& [modId, mod] : game.mods) {
            (void)catalogue.IsF12002Family(modId);
        }
    }

    // Names from the tracks text, searched in the game text both ways.
    std::vector<std::string> names;
    for (std::size_t from = 0; names.size() < 64 && from < parts[4].size();) {
        const auto end = parts[4].find(';', from);
        names.push_back(parts[4].substr(from, end == std::string::npos ? 8 : end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    const std::size_t from = parts[1].size() % (parts[0].size() + 2);
    const auto found = qorsa::content::FirstOccurrences(parts[0], from, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (found[i] != parts[0].find(names[i], from)) {
            std::abort();
        }
    }
    return 0;
}
