#pragma once
// The sample catalogue of share/web, as the client reads it from the service.
#include "core/content/catalogue.h"
#include "support/temp_folder.h"

#include <string>

namespace qorsa::test {

#ifdef QORSA_SOURCE_DIR
// Known only to test executables, which get the source folder.
inline std::string SampleWebFile(const std::string& name) {
    return ReadFile(std::filesystem::path(QORSA_SOURCE_DIR) / "share" / "web" / name);
}

inline content::Catalogue SampleCatalogue(platform::Prompts& prompts) {
    content::CatalogueTexts texts;
    texts.gameText = SampleWebFile("game.txt");
    texts.games = SampleWebFile("tables/games2.txt");
    texts.mods = SampleWebFile("tables/mods2.txt");
    texts.tracks = SampleWebFile("tables/tracks2.txt");
    texts.classes = SampleWebFile("tables/game_class2.txt");
    texts.vehicles = SampleWebFile("tables/vehicles2.txt");
    return content::Catalogue::FromTexts(texts, prompts);
}
#endif

} // namespace qorsa::test
