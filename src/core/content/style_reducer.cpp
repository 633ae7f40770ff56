/*
 * Cuts a page's CSS down to known properties with capped numbers, and rations the pixels its
 * pictures may take. A style sheet first loses its comments, then is split into blocks; a block
 * with a plain selector and no nested block hands its body to the declaration reducer, which can
 * also be called on its own. There each property name selects a cap, and the numbers in its value
 * are rewritten to fit. The CSS functions keep no state between calls, while the pixel budget is
 * one atomic counter that concurrent callers draw down.
 */
#include "core/content/page_reducer.h"

#include "core/common/text_fields.h"
#include "core/content/page_chars.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qorsa::content {
namespace {

using common::ToLowerAscii;
using page_chars::IsAlpha;
using page_chars::IsDigit;
using page_chars::IsSpace;
using page_chars::Trim;

// A number with its unit as a style sheet or an attribute writes it, clamped so that it stands
// for at most `capPixels` pixels (`capPercent` for a percentage).
std::string ClampedNumber(double value, std::string_view unit, double capPixels,
                          double capPercent) {
    // Approximate pixels per unit, used to turn the pixel cap into one in that unit: with a cap of
    // 2000, "em" may reach 2000 / 16 = 125. Units not listed, such as "px", "pt" or none, take the
    // pixel cap as it is.
    static constexpr std::array<std::pair<std::string_view, double>, 9> kPixelsPer = {{
        {"em", 16},
        {"rem", 16},
        {"ex", 8},
        {"ch", 8},
        {"in", 96},
        {"cm", 38},
        {"mm", 4},
        {"pc", 16},
        {"vw", 20},
    }};
    double cap = capPixels;
    if (unit == "%") {
        cap = capPercent;
    } else {
        for (const auto& [name, pixels] : kPixelsPer) {
            if (unit == name) {
                // The cap never falls below one whole unit: 32 / 96 for "in" would be 0.33, so 1
                // is used.
                cap = std::max(1.0, capPixels / pixels);
            }
        }
    }
    value = std::clamp(value, -cap, cap);
    // Two decimals are kept, so 12.346 is written as 12.35.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, std::round(value * 100) / 100);
    return std::string(digits, end.ptr) + std::string(unit);
}

// Every number in a style value clamped, the rest unchanged.
std::string ClampNumbersIn(std::string_view value, double capPixels, double capPercent) {
    std::string out;
    std::size_t at = 0;
    while (at < value.size()) {
        const char c = value[at];
        const bool starts =
            IsDigit(c) || (c == '.' && at + 1 < value.size() && IsDigit(value[at + 1]));
        // A digit inside a word (a colour "#a0a0a0", a face "Font2") is not a number.
        const char before = at > 0 ? value[at - 1] : ' ';
        // The "." matters for the tail of something like "Font2.5": the 5 follows a dot and is
        // copied along with the rest. A minus sign is not in the list, so "-50px" copies the "-"
        // and clamps the 50, giving "-32px" under a cap of 32.
        const bool inWord = IsAlpha(before) || IsDigit(before) || before == '#' || before == '.';
        if (!starts || inWord) {
            out += c;
            ++at;
            continue;
        }
        double number = 0;
        // An exponent counts as part of the number only when digits follow the "e": "1e3px" is
        // 1000 px, while "2em" is 2 with the unit "em".
        const auto parsed = std::from_chars(value.data() + at, value.data() + value.size(), number);
        std::size_t end = static_cast<std::size_t>(parsed.ptr - value.data());
        // from_chars leaves the number at 0 when it is out of range, so "1e999" would come out as
        // 0; the largest double makes it land on the cap instead.
        if (parsed.ec == std::errc::result_out_of_range || !std::isfinite(number)) {
            number = std::numeric_limits<double>::max();
        }
        std::size_t unitEnd = end;
        while (unitEnd < value.size() && (IsAlpha(value[unitEnd]) || value[unitEnd] == '%')) {
            ++unitEnd;
        }
        // Lower case, because the unit table is compared exactly; "5EM" comes out as "5em".
        const std::string unit = ToLowerAscii(value.substr(end, unitEnd - end));
        out += ClampedNumber(number, unit, capPixels, capPercent);
        at = unitEnd;
    }
    return out;
}

enum class StyleCap { Plain, Length, Spacing, Font };

// The properties that pass, with the cap of their numbers; anything else is dropped.
bool StyleProperty(std::string_view name, StyleCap& cap) {
    static constexpr std::array<std::string_view, 18> kPlain = {
        "color",          "background-color",
        "background",     "font-family",
        "font-weight",    "font-style",
        "font-variant",   "text-decoration",
        "text-align",     "vertical-align",
        "white-space",    "list-style-type",
        "text-transform", "border-collapse",
        "border-color",   "border-style",
        "float",          "clear",
    };
    static constexpr std::array<std::string_view, 6> kLength = {
        "width", "height", "min-width", "max-width", "min-height", "max-height",
    };
    // Only a plain name: anything else could end the style element it stands in.
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](char c) { return IsAlpha(c) || c == '-'; })) {
        return false;
    }
    // The exact names must be tried before the prefixes below. "border-color" would otherwise
    // match "border" and have the 200 in "rgb(200,0,0)" clamped like a width. The name must
    // already be in lower case, and `cap` is left untouched when the result is false.
    if (std::find(kPlain.begin(), kPlain.end(), name) != kPlain.end()) {
        cap = StyleCap::Plain;
    } else if (std::find(kLength.begin(), kLength.end(), name) != kLength.end()) {
        cap = StyleCap::Length;
    } else if (name == "font-size" || name == "line-height" || name == "font") {
        cap = StyleCap::Font;
    } else if (name.starts_with("margin") || name.starts_with("padding") ||
               name.starts_with("border") || name == "text-indent") {
        cap = StyleCap::Spacing;
    } else {
        return false;
    }
    return true;
}

} // namespace

// Splits at each ";" and then at the first ":", dropping a declaration whole when its name or
// value fails. With the default bounds "WIDTH: 5000px; position: fixed" becomes "width: 2000px; ".
std::string ReduceStyleDeclarations(std::string_view text, const PageBounds& b) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view declaration = text.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string name = ToLowerAscii(Trim(declaration.substr(0, colon)));
        const std::string_view value = Trim(declaration.substr(colon + 1));
        // Only for the searches below; the value itself is written with its case kept.
        const std::string lowered = ToLowerAscii(value);
        StyleCap cap = StyleCap::Plain;
        // Escapes could spell "url(" in pieces; pictures come only from <img>.
        if (!StyleProperty(name, cap) || lowered.find("url(") != std::string::npos ||
            lowered.find("expression") != std::string::npos ||
            value.find_first_of("\\<>{}\"") != std::string_view::npos) {
            continue;
        }
        out += name;
        out += ": ";
        // Plain values keep their numbers, so a "font-weight" of 700 stays 700. The last argument
        // of the other cases is the cap for percentages: "width: 300%" becomes "100%".
        switch (cap) {
        case StyleCap::Plain:
            out += value;
            break;
        case StyleCap::Length:
            out += ClampNumbersIn(value, b.maxLength, 100);
            break;
        case StyleCap::Spacing:
            out += ClampNumbersIn(value, b.maxSpacing, 25);
            break;
        case StyleCap::Font:
            out += ClampNumbersIn(value, b.maxFontSize, 400);
            break;
        }
        out += "; ";
    }
    return out;
}

namespace {

// "@", brackets, parentheses and quotes are not in the set, so this also rejects an at-rule that
// has a block, such as "@media", and attribute selectors.
bool PlainSelector(std::string_view selector) {
    return !selector.empty() && std::all_of(selector.begin(), selector.end(), [](char c) {
        return IsAlpha(c) || IsDigit(c) || IsSpace(c) ||
               std::string_view(".#,:>*_-+~").find(c) != std::string_view::npos;
    });
}

// The end of the block that opens at `open` ("{"), past its "}", nested blocks included.
std::size_t BlockEnd(std::string_view css, std::size_t open) {
    // `open` must be the index of a "{": the count starts at 0 and that brace raises it to 1,
    // otherwise the first character would already end the search.
    int depth = 0;
    for (std::size_t at = open; at < css.size(); ++at) {
        depth += css[at] == '{' ? 1 : css[at] == '}' ? -1 : 0;
        if (depth == 0) {
            return at + 1;
        }
    }
    // A block that is never closed takes in the rest of the text.
    return css.size();
}

std::string WithoutComments(std::string_view css) {
    std::string out;
    std::size_t at = 0;
    while (at < css.size()) {
        const std::size_t open = css.find("/*", at);
        out += css.substr(at, open == std::string_view::npos ? open : open - at);
        if (open == std::string_view::npos) {
            break;
        }
        const std::size_t close = css.find("*/", open + 2);
        at = close == std::string_view::npos ? css.size() : close + 2;
    }
    return out;
}

} // namespace

std::string ReduceStyleSheet(std::string_view cssText, const PageBounds& bounds) {
    const std::string css = WithoutComments(cssText);
    std::string out;
    std::size_t at = 0;
    while (at < css.size()) {
        const std::size_t open = css.find('{', at);
        if (open == std::string::npos) {
            break;
        }
        const std::size_t end = BlockEnd(css, open);
        const std::string_view head = Trim(std::string_view(css).substr(at, open - at));
        // An at-rule without a block ("@import ...;") ends at its semicolon.
        const std::size_t semicolon = head.find(';');
        if (head.starts_with('@') && semicolon != std::string_view::npos) {
            // Steps past this one at-rule and reads again, so in "@import x; p {...}" the "p"
            // becomes the head of its own rule.
            at += css.substr(at).find(';') + 1;
            continue;
        }
        // Leaves out both braces: for "a{b:c}" `open` is 1 and `end` is 6, which gives the 3
        // characters "b:c".
        const std::string_view body = std::string_view(css).substr(open + 1, end - open - 2);
        if (PlainSelector(head) && body.find('{') == std::string_view::npos) {
            out += head;
            out += " { ";
            out += ReduceStyleDeclarations(body, bounds);
            out += "}\n";
        }
        // A dropped block is skipped whole, so nothing nested in it is read as a rule of its own.
        at = end;
    }
    return out;
}

bool PixelBudget::Take(std::int64_t width, std::int64_t height) {
    // Checking each side first keeps the product below from overflowing: two sides of at most
    // 4,194,304 (2^22) multiply to at most 2^44.
    if (width <= 0 || height <= 0 || width > static_cast<std::int64_t>(kMaxPicturePixels) ||
        height > static_cast<std::int64_t>(kMaxPicturePixels)) {
        return false;
    }
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > kMaxPicturePixels) {
        return false;
    }
    std::uint64_t left = m_left.load();
    // A failed exchange reloads `left`, so the remainder is tested again before each try. If two
    // workers each want 4,000,000 of 5,000,000 pixels, one succeeds and the other then sees
    // 1,000,000 and gets false. Pixels taken are never given back.
    while (left >= pixels) {
        if (m_left.compare_exchange_weak(left, left - pixels)) {
            return true;
        }
    }
    return false;
}

} // namespace qorsa::content
