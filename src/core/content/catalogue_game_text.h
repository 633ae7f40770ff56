#pragma once
// The game database text ("/game.txt") as the track table needs it: where each track's database
// name first occurs, its race laps and its folder. All names are looked up together in one pass
// over the text, so a catalogue of many tracks against a large text stays linear.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::content {

// First occurrence (start offset) of each pattern in `text` at or after `from`, npos when absent.
// An empty pattern occurs at `from`. One Aho-Corasick pass over the text.
std::vector<std::size_t> FirstOccurrences(std::string_view text, std::size_t from,
                                          const std::vector<std::string>& patterns);

struct TrackFacts {
    bool found = false;
    int raceLaps = 0;
    std::string folder;
};

class GameDatabaseText {
public:
    // Takes the text as fetched and keeps it in upper case.
    explicit GameDatabaseText(std::string_view text);

    // Facts per database name, in the order given. Names are compared in upper case; a name whose
    // folder cannot be read from the folder actions keeps itself, as written, as its folder.
    std::vector<TrackFacts> Lookup(const std::vector<std::string>& databaseNames) const;

private:
    std::size_t Next(const std::vector<std::size_t>& positions, std::size_t from) const;

    std::string m_text;
    std::size_t m_folderActions;
    // Sorted start offsets of the fixed texts the lookup steps through.
    std::vector<std::size_t> m_raceLaps;
    std::vector<std::size_t> m_closingBraces;
    std::vector<std::size_t> m_folderNames;
    std::vector<std::size_t> m_lineFeeds;
};

} // namespace qorsa::content
