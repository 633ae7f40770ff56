/*
 * Finds facts about many tracks in one large game database text. The constructor makes an
 * upper-case copy and records where the key words, closing braces and line feeds stand. Lookup
 * then finds the first occurrence of each track name with a PatternMatcher, which reads the text
 * once for all names, and jumps from there to the next recorded position of what it needs. Results
 * are in the order of the names passed in.
 */
#include "core/content/catalogue_game_text.h"

#include "core/common/text_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace qorsa::content {

namespace {

// These markers must be upper case, because they are compared with the upper-case copy of the
// text.
constexpr std::string_view kRaceLaps = "RACELAPS = ";
constexpr std::string_view kFolderActions = "CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS";
constexpr std::string_view kFolderName = "FOLDERNAME = ";
constexpr std::size_t kNpos = std::string_view::npos;

// Aho-Corasick automaton over bytes. Children are sibling lists held in one node array (names are
// short and few compared with the text), except at the root, which the scan returns to after most
// bytes and which therefore gets a full table.
class PatternMatcher {
public:
    explicit PatternMatcher(const std::vector<std::string>& patterns) {
        m_rootNext.fill(0);
        m_nodes.emplace_back();
        m_nodeOfPattern.reserve(patterns.size());
        for (const auto& pattern : patterns) {
            m_nodeOfPattern.push_back(Insert(pattern));
        }
        BuildLinks();
    }

    // Returns the start of each pattern's first match at or after from, or kNpos, in the order the
    // patterns were given. The ends found stay in the nodes, so a matcher serves for one scan
    // only; FirstOccurrences builds a new one each time.
    std::vector<std::size_t> Scan(std::string_view text, std::size_t from) {
        // Counts distinct patterns still to be found, as equal patterns share a node. At zero the
        // scan stops early.
        std::size_t unrecorded = 0;
        for (const auto& node : m_nodes) {
            unrecorded += node.terminal ? 1 : 0;
        }
        std::uint32_t state = 0;
        for (std::size_t i = from; i < text.size() && unrecorded > 0; ++i) {
            state = Step(state, static_cast<unsigned char>(text[i]));
            // Every terminal further down the chain of a recorded node was recorded with it (its
            // patterns are suffixes of the recorded one), so the walk stops there. Each terminal
            // is visited once, which keeps the scan linear.
            for (std::uint32_t n = m_nodes[state].terminal ? state : m_nodes[state].outputLink;
                 n != 0 && m_nodes[n].firstEnd == kNpos; n = m_nodes[n].outputLink) {
                m_nodes[n].firstEnd = i;
                --unrecorded;
            }
        }
        std::vector<std::size_t> starts;
        starts.reserve(m_nodeOfPattern.size());
        for (const auto node : m_nodeOfPattern) {
            // An empty pattern ends at the root and matches right at from, as std::string::find
            // would have it.
            if (node == 0) {
                starts.push_back(from <= text.size() ? from : kNpos);
            } else if (m_nodes[node].firstEnd == kNpos) {
                starts.push_back(kNpos);
            } else {
                // The depth of a node is its pattern's length: a 3-byte pattern ending at index 12
                // starts at 12 + 1 - 3 = 10.
                starts.push_back(m_nodes[node].firstEnd + 1 - m_nodes[node].depth);
            }
        }
        return starts;
    }

private:
    // Links are indices into m_nodes, which stay valid when the vector grows. Index 0 is the root
    // and also means "none", which is unambiguous because the root is never a child and never
    // terminal.
    struct Node {
        std::uint32_t firstChild = 0;
        std::uint32_t nextSibling = 0;
        // The node for the longest proper suffix of this node's text that also begins some
        // pattern.
        std::uint32_t fail = 0;
        std::uint32_t outputLink = 0; // nearest proper suffix node that ends a pattern
        std::size_t depth = 0;
        std::size_t firstEnd = kNpos;
        unsigned char byte = 0;
        bool terminal = false;
    };

    std::uint32_t Child(std::uint32_t node, unsigned char byte) const {
        if (node == 0) {
            return m_rootNext[byte];
        }
        for (std::uint32_t c = m_nodes[node].firstChild; c != 0; c = m_nodes[c].nextSibling) {
            if (m_nodes[c].byte == byte) {
                return c;
            }
        }
        return 0;
    }

    std::uint32_t Insert(const std::string& pattern) {
        std::uint32_t node = 0;
        for (const char c : pattern) {
            const auto byte = static_cast<unsigned char>(c);
            std::uint32_t child = Child(node, byte);
            if (child == 0) {
                child = static_cast<std::uint32_t>(m_nodes.size());
                Node fresh;
                fresh.depth = m_nodes[node].depth + 1;
                fresh.byte = byte;
                fresh.nextSibling = m_nodes[node].firstChild;
                m_nodes.push_back(fresh);
                m_nodes[node].firstChild = child;
                if (node == 0) {
                    m_rootNext[byte] = child;
                }
            }
            node = child;
        }
        if (node != 0) {
            m_nodes[node].terminal = true;
        }
        return node;
    }

    // Goes through the nodes breadth first, because a node's fail link leads to a shallower node
    // whose own links must already be set. Nodes directly below the root keep 0. With the patterns
    // "SPA" and "PAU", the node for "SP" fails to "P" and the one for "SPA" to "PA", so reading
    // "SPAU" still finds "PAU".
    void BuildLinks() {
        std::vector<std::uint32_t> queue;
        queue.reserve(m_nodes.size());
        for (std::uint32_t c = m_nodes[0].firstChild; c != 0; c = m_nodes[c].nextSibling) {
            queue.push_back(c);
        }
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::uint32_t node = queue[head];
            for (std::uint32_t c = m_nodes[node].firstChild; c != 0; c = m_nodes[c].nextSibling) {
                const unsigned char byte = m_nodes[c].byte;
                std::uint32_t f = m_nodes[node].fail;
                while (f != 0 && Child(f, byte) == 0) {
                    f = m_nodes[f].fail;
                }
                const std::uint32_t target = Child(f, byte);
                m_nodes[c].fail = target;
                m_nodes[c].outputLink =
                    m_nodes[target].terminal ? target : m_nodes[target].outputLink;
                queue.push_back(c);
            }
        }
    }

    // Falls back to ever shorter suffixes until one can be extended by the byte; at the root an
    // unmatched byte leaves the state at 0.
    std::uint32_t Step(std::uint32_t state, unsigned char byte) const {
        for (;;) {
            const std::uint32_t child = Child(state, byte);
            if (child != 0 || state == 0) {
                return child;
            }
            state = m_nodes[state].fail;
        }
    }

    std::vector<Node> m_nodes;
    std::array<std::uint32_t, 256> m_rootNext;
    std::vector<std::uint32_t> m_nodeOfPattern;
};

std::vector<std::size_t> AllOccurrences(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> positions;
    // Moving on by one byte also finds overlapping matches and leaves the positions in ascending
    // order, which Next needs for its binary search.
    for (auto pos = text.find(needle); pos != kNpos; pos = text.find(needle, pos + 1)) {
        positions.push_back(pos);
    }
    return positions;
}

} // namespace

std::vector<std::size_t> FirstOccurrences(std::string_view text, std::size_t from,
                                          const std::vector<std::string>& patterns) {
    return PatternMatcher(patterns).Scan(text, from);
}

// The position lists are computed from m_text, so the class must declare m_text before them:
// members are initialised in declaration order.
GameDatabaseText::GameDatabaseText(std::string_view text)
    : m_text(common::ToUpperAscii(text)), m_folderActions(m_text.find(kFolderActions)),
      m_raceLaps(AllOccurrences(m_text, kRaceLaps)), m_closingBraces(AllOccurrences(m_text, "}")),
      m_folderNames(AllOccurrences(m_text, kFolderName)),
      m_lineFeeds(AllOccurrences(m_text, "\n")) {}

std::size_t GameDatabaseText::Next(const std::vector<std::size_t>& positions,
                                   std::size_t from) const {
    const auto it = std::lower_bound(positions.begin(), positions.end(), from);
    return it == positions.end() ? kNpos : *it;
}

std::vector<TrackFacts>
GameDatabaseText::Lookup(const std::vector<std::string>& databaseNames) const {
    std::vector<std::string> upperNames;
    upperNames.reserve(databaseNames.size());
    for (const auto& name : databaseNames) {
        upperNames.push_back(common::ToUpperAscii(name));
    }
    const auto blocks = FirstOccurrences(m_text, 0, upperNames);
    std::vector<std::size_t> actions(upperNames.size(), kNpos);
    if (m_folderActions != kNpos) {
        // A second search, starting after the folder actions heading, finds where each name is
        // mentioned there, separately from its first mention in the whole text.
        actions = FirstOccurrences(m_text, m_folderActions + kFolderActions.size(), upperNames);
    }

    std::vector<TrackFacts> facts(upperNames.size());
    for (std::size_t t = 0; t < upperNames.size(); ++t) {
        auto& fact = facts[t];
        if (blocks[t] == kNpos) {
            continue;
        }
        fact.found = true;
        // Takes the first lap count after the name; nothing limits the search to the track's own
        // block.
        const auto laps = Next(m_raceLaps, blocks[t]);
        if (laps != kNpos) {
            // Three characters are enough for 999 laps. With a shorter number the reading stops at
            // the line end: "78\r" gives 78.
            fact.raceLaps =
                common::AtoI(std::string_view(m_text).substr(laps + kRaceLaps.size(), 3));
        }
        // The name as written is the default and stays unless a folder name is found below.
        fact.folder = databaseNames[t];
        if (actions[t] == kNpos) {
            continue;
        }
        const auto brace = Next(m_closingBraces, actions[t]);
        const auto folderName = Next(m_folderNames, actions[t]);
        // A folder name beyond the next closing brace belongs to a later block, so it is not used.
        if (brace == kNpos || folderName == kNpos || folderName > brace) {
            continue;
        }
        // The value runs to the end of its line less the carriage return before the line feed.
        const auto start = folderName + kFolderName.size();
        const auto lineFeed = Next(m_lineFeeds, start);
        // For "MONZA\r\n" the line feed is 6 past start and 5 characters are taken. A line feed
        // right at start is handled apart, since the length would otherwise wrap below zero and
        // take the rest of the text.
        fact.folder = lineFeed == kNpos || lineFeed == start
                          ? std::string()
                          : m_text.substr(start, lineFeed - start - 1);
    }
    return facts;
}

} // namespace qorsa::content
