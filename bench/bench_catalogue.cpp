// Loading the catalogue against a large game database text: the track lookup makes one pass over
// the text for all tracks together, so the load grows with the input, not with its square.
#include "core/content/catalogue.h"
#include "core/platform/prompts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using qorsa::content::Catalogue;
using qorsa::content::CatalogueTexts;

// Times Catalogue::FromTexts on made-up texts of 250, 500 and 1,000 tracks, next to plainer
// searches of the same game text that give the result a scale. MakeTexts builds the input once,
// before the timed loop, and the track count also goes to SetComplexityN so that the library can
// fit how the time grows. The prompts object answers in place of a user and counts message boxes,
// which is how the load benchmark notices that a load complained.
class SilentPrompts : public qorsa::platform::Prompts {
public:
    void MessageBox(const std::string&) override { ++messages; }
    bool AskYesNo(const std::string&) override { return false; }
    void SetStatusText(const std::string&) override {}
    int messages = 0;
};

std::string TrackName(int i) {
    char name[32];
    // Five padded digits keep one name from being the start of another: unpadded, Circuit1 would
    // also match inside Circuit10. This holds up to i = 99999.
    std::snprintf(name, sizeof name, "Circuit%05d", i);
    return name;
}

// About 2 kB of game text per track: a settings block padded with other keys, then its folder
// action. 1,000 tracks give about 2 MB.
CatalogueTexts MakeTexts(int tracks) {
    CatalogueTexts texts;
    texts.games = "1,F1 2002;";
    texts.mods = "12,1,F1 2002,,,,;";
    std::string& game = texts.gameText;
    game = "GAME_SETTINGS\r\n{\r\n  QualifyLaps = 12\r\n}\r\nTRACK_SETTINGS\r\n{\r\n";
    for (int i = 0; i < tracks; ++i) {
        game += "  " + TrackName(i) + "\r\n  {\r\n";
        for (int k = 0; k < 70; ++k) {
            game += "    PitSetting" + std::to_string(k) + " = 1.2500\r\n";
        }
        game += "    RaceLaps = " + std::to_string(40 + i % 40) + "\r\n  }\r\n";
    }
    game += "}\r\nCIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS\r\n{\r\n";
    for (int i = 0; i < tracks; ++i) {
        game += "  " + TrackName(i) + "\r\n  {\r\n    FolderName = F" + std::to_string(i) +
                "\r\n    CreateAction = COPY_DEFAULTS\r\n  }\r\n";
    }
    game += "}\r\n";
    for (int i = 0; i < tracks; ++i) {
        // Ids start at 1 while names count from 0, so i = 0 gives "1,1,Track 0,Circuit00000;".
        texts.tracks +=
            std::to_string(i + 1) + ",1,Track " + std::to_string(i) + "," + TrackName(i) + ";\n";
    }
    return texts;
}

void BM_LoadCatalogue(benchmark::State& state) {
    const auto texts = MakeTexts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SilentPrompts prompts;
        auto catalogue = Catalogue::FromTexts(texts, prompts);
        // The message count is tested first, so after a message the game is not looked up.
        // SkipWithError does not leave the loop by itself, hence the break.
        if (prompts.messages != 0 ||
            catalogue.FindGame(1)->tracks.size() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("tracks not found");
            break;
        }
        benchmark::DoNotOptimize(catalogue);
    }
    state.SetComplexityN(state.range(0));
    state.counters["text_bytes"] = static_cast<double>(texts.gameText.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texts.gameText.size()));
}
BENCHMARK(BM_LoadCatalogue)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The floor: one substring search over the whole text (a name that is not there).
void BM_OneFindOverTheText(benchmark::State& state) {
    const auto texts = MakeTexts(static_cast<int>(state.range(0)));
    // The text spells its track names Circuit, and CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS parts
    // from the needle after seven letters, so nothing matches and the search runs to the end.
    const std::string needle = "CIRCUIT99999";
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.gameText.find(needle));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texts.gameText.size()));
}
BENCHMARK(BM_OneFindOverTheText)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_OneMemmemOverTheText(benchmark::State& state) {
    const auto texts = MakeTexts(static_cast<int>(state.range(0)));
    const std::string needle = "CIRCUIT99999";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            memmem(texts.gameText.data(), texts.gameText.size(), needle.data(), needle.size()));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texts.gameText.size()));
}
BENCHMARK(BM_OneMemmemOverTheText)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// For contrast: one search per track from the start of the text, the quadratic way.
void BM_OneFindPerTrack(benchmark::State& state) {
    const auto texts = MakeTexts(static_cast<int>(state.range(0)));
    // The text is uppercased once, outside the timed loop; the short names are uppercased inside
    // it.
    std::string upper = texts.gameText;
    for (auto& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    for (auto _ : state) {
        std::size_t sum = 0;
        for (int i = 0; i < state.range(0); ++i) {
            std::string name = TrackName(i);
            for (auto& c : name) {
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            }
            // A settings block is about 1.9 kB, so track i is found roughly i * 1.9 kB into the
            // text. Over 1,000 tracks that adds up to nearly 1 GB scanned per pass, over 250
            // tracks to about 60 MB: four times the tracks, sixteen times the work.
            sum += upper.find(name);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OneFindPerTrack)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
