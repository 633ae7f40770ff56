#pragma once
// Web pages as the in-program browser lays them out: reduced to a bounded subset of HTML first,
// so that no page, however small or however made, costs the layout more than a bounded amount
// of time and memory. Nested tables double the layout's work per level and huge widths, spans
// or paddings multiply it, so nesting, table depth, element count, text and every size the page
// names are capped; only known elements and attributes pass, scripts and their text never.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::content {

struct PageBounds {
    // Elements open at once; deeper ones are dropped, their text kept.
    std::size_t maxDepth = 24;
    // Tables inside tables (1 is a table with no table in it).
    std::size_t maxTableDepth = 3;
    // Elements kept in all; the rest of the page is text.
    std::size_t maxElements = 4000;
    // Bytes of text (and kept markup) in all; a longer page is cut.
    std::size_t maxBytes = 256 * 1024;
    // Widths and heights, in pixels (percentages stay at most 100).
    int maxLength = 2000;
    // Cell padding and spacing, borders, margins and paddings, in pixels.
    int maxSpacing = 32;
    int maxSpan = 16;
    // Font sizes in pixels or points; HTML's own font sizes run from 1 to 7.
    int maxFontSize = 48;
    // Pictures a page may show.
    std::size_t maxImages = 32;
};

struct ReducedPage {
    std::string html;
    // The pictures' addresses as the page wrote them, in order, each once, at most maxImages.
    std::vector<std::string> images;
    // Some of the page was left out: too deep, too many elements, too long.
    bool cut = false;
};

// Bytes in, bytes out: the page's own encoding (UTF-8 or Windows-1252) passes unchanged.
ReducedPage ReducePage(std::string_view html, const PageBounds& bounds = {});

// A style attribute's declarations ("name: value; ...") with only known properties kept, every
// number in them capped; pictures (url) and anything that could hide one are dropped.
std::string ReduceStyleDeclarations(std::string_view declarations, const PageBounds& bounds = {});

// The style sheet text with only known properties kept, their sizes capped; at-rules and
// selectors with anything but names, classes, ids and combinators are dropped.
std::string ReduceStyleSheet(std::string_view css, const PageBounds& bounds = {});

// Pixels a page's pictures may take when decoded, taken as each picture's size becomes known
// (from its header, before decoding). Shared by the workers that fetch one page's pictures.
class PixelBudget {
public:
    static constexpr std::uint64_t kMaxPicturePixels = 2048 * 2048;
    static constexpr std::uint64_t kMaxPagePixels = 4 * 2048 * 2048;

    explicit PixelBudget(std::uint64_t pagePixels = kMaxPagePixels) : m_left(pagePixels) {}
    // False (and nothing taken) for a picture over the per-picture cap or the page's remainder.
    bool Take(std::int64_t width, std::int64_t height);

private:
    std::atomic<std::uint64_t> m_left;
};

} // namespace qorsa::content
