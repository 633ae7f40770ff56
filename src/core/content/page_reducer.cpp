/*
 * Rewrites a page's HTML in one pass into balanced markup drawn from a fixed list of elements and
 * attributes, with numbers clamped to the caller's bounds. Run alternates between Text, which
 * escapes plain text and splits long words, and Tag, which hands markup to StartTag, EndTag or
 * RawText. A start tag passes through CloseImplied, Admit and AttributeValue, in that order,
 * before it is written. The stack m_open holds what has been written but not closed; only PopTo
 * shortens it, writing the end tags as it goes. Image addresses are gathered beside the HTML as
 * their tags are accepted.
 */
#include "core/content/page_reducer.h"

#include "core/common/text_fields.h"
#include "core/content/page_chars.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qorsa::content {
namespace {

using common::AtoI;
using common::ToLowerAscii;
using page_chars::IsAlpha;
using page_chars::IsDigit;
using page_chars::IsSpace;
using page_chars::Trim;

// Names and attribute lists are lower case, because the page's own names are lower-cased before
// they are compared with these.
struct ElementRule {
    std::string_view name;
    // Attributes of its own, beside the ones every element may have.
    std::string_view attributes;
    // A void element gets no end tag, so it never goes on m_open and does not count towards the
    // depth limit.
    bool isVoid = false;
};

constexpr std::string_view kEveryElement = "class id style align title dir";
constexpr std::string_view kCell = "width height colspan rowspan bgcolor valign nowrap";

// An element not listed here loses its tags, but the text and markup inside it are still read. The
// array size must equal the number of entries: with too few, the rest would be rules with empty
// names.
constexpr std::array<ElementRule, 58> kElements = {{
    {"html", ""},
    {"head", ""},
    {"body", "bgcolor text link"},
    {"p", ""},
    {"div", ""},
    {"center", ""},
    {"blockquote", ""},
    {"pre", ""},
    {"address", ""},
    {"h1", ""},
    {"h2", ""},
    {"h3", ""},
    {"h4", ""},
    {"h5", ""},
    {"h6", ""},
    {"ul", "type"},
    {"ol", "type start"},
    {"li", "type value"},
    {"dl", ""},
    {"dt", ""},
    {"dd", ""},
    {"hr", "width size noshade color", true},
    {"br", "clear", true},
    {"a", "href name target"},
    {"b", ""},
    {"i", ""},
    {"u", ""},
    {"s", ""},
    {"strike", ""},
    {"em", ""},
    {"strong", ""},
    {"small", ""},
    {"big", ""},
    {"sub", ""},
    {"sup", ""},
    {"tt", ""},
    {"code", ""},
    {"kbd", ""},
    {"samp", ""},
    {"var", ""},
    {"cite", ""},
    {"q", ""},
    {"abbr", ""},
    {"font", "color face size"},
    {"span", ""},
    {"nobr", ""},
    {"label", ""},
    {"table", "width height border cellpadding cellspacing bgcolor"},
    {"caption", ""},
    {"thead", ""},
    {"tbody", ""},
    {"tfoot", ""},
    {"tr", "bgcolor valign"},
    {"td", kCell},
    {"th", kCell},
    {"img", "src width height alt border", true},
    {"noscript", ""},
    {"section", ""},
}};

// Elements that make sense only inside a table. Admit, Open, EndTag and FindOpen share this list,
// so they agree on what belongs to a table that was left out.
constexpr std::string_view kTableParts = "caption thead tbody tfoot tr td th";
constexpr std::size_t kMaxWordBytes = 256;
// Of a style sheet, only its start is read.
constexpr std::size_t kMaxStyleBytes = 64 * 1024;

// Compares whole words of a list separated by single spaces, so "h" does not match "hr". For the
// last word, find gives npos and substr takes all that is left.
bool InList(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        if (list.substr(0, space) == name) {
            return true;
        }
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return false;
}

const ElementRule* FindElement(std::string_view name) {
    for (const ElementRule& rule : kElements) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

// What a new element closes of the open ones: those of `closes` above the nearest of `stops`.
struct Implied {
    std::string_view opens;
    std::string_view closes;
    std::string_view stops;
};
// With "table tr td b" open, a new "tr" walks down from "b", passes "td" and "tr" and stops at
// "table"; the cut is made at the old "tr", so "b", "td" and "tr" are closed. A stop is never
// closed itself, which keeps an inner list's "li" from ending the item that holds the list.
constexpr std::array<Implied, 5> kImplied = {{
    {"td th", "td th", "tr table"},
    {"tr", "tr td th", "table thead tbody tfoot"},
    {"thead tbody tfoot", "thead tbody tfoot tr td th caption", "table"},
    {"li", "li", "ul ol"},
    {"dt dd", "dt dd", "dl"},
}};
// Blocks that end an open paragraph right above them.
constexpr std::string_view kEndsParagraph =
    "p div table ul ol dl pre blockquote center address hr h1 h2 h3 h4 h5 h6";

// A number attribute clamped into [low, high], keeping a percent sign; empty when it is none.
std::string ClampedAttribute(std::string_view value, int low, int high, bool percent = false) {
    // The first character after the optional sign must be a digit, and the size test comes first
    // so that the index stays in range. Low must not exceed high, or std::clamp is undefined; the
    // caller's limits therefore have to be at least 0 for lengths and spacing, and at least 1 for
    // spans.
    value = Trim(value);
    const bool sign = !value.empty() && (value.front() == '+' || value.front() == '-');
    // A sign alone is no number either.
    if (value.size() <= (sign ? 1U : 0U) || !IsDigit(value[sign ? 1 : 0])) {
        return {};
    }
    const bool isPercent = percent && value.find('%') != std::string_view::npos;
    // A percentage is held to 100 even where high is larger: with a high of 2000, "150%" becomes
    // "100%" while "150" stays "150".
    const int number = std::clamp(AtoI(value), low, isPercent ? std::min(high, 100) : high);
    return std::to_string(number) + (isPercent ? "%" : "");
}

// The name is a lower-cased copy, but the value is a view into the page, still unescaped, and
// valid only as long as the page text is.
struct Attribute {
    std::string name;
    std::string_view value;
};

// Serves one page: Run moves the result out, so a second call would start from spent state. The
// page text and the bounds are referred to, not copied, and must outlive the object.
class Reducer {
public:
    Reducer(std::string_view html, const PageBounds& bounds) : m_html(html), m_b(bounds) {}

    ReducedPage Run();

private:
    std::size_t Tag(std::size_t at);
    std::size_t StartTag(std::size_t at);
    std::size_t EndTag(std::size_t at);
    std::size_t RawText(const std::string& name, std::size_t from);
    void Text(std::string_view text);
    void BreakLongWord(char c);
    void Open(const ElementRule& rule, const std::vector<Attribute>& attributes);
    bool Admit(const ElementRule& rule);
    std::string AttributeValue(std::string_view element, const Attribute& attribute);
    void CloseImplied(std::string_view name);
    void PopTo(std::size_t depth);
    std::size_t FindOpen(std::string_view name) const;

    std::string_view m_html;
    const PageBounds& m_b;
    ReducedPage m_out;
    // Innermost element last. The views come from the names in kElements, which are string
    // literals, so they stay valid after the tag they were read from is gone.
    std::vector<std::string_view> m_open;
    // The number of "table" entries in m_open, raised in Open and lowered in PopTo; both must
    // change together.
    std::size_t m_tables = 0;
    // Tables left out that are still open: their rows and cells are left out too.
    std::size_t m_droppedTables = 0;
    // Elements written over the whole page, including style and title. It never goes down, unlike
    // the depth of m_open.
    std::size_t m_elements = 0;
    // Bytes of the word being written, and of the entity it is in (0 when in none).
    std::size_t m_word = 0;
    int m_entity = 0;
};

ReducedPage Reducer::Run() {
    std::size_t at = 0;
    while (at < m_html.size()) {
        // Tested only while input remains, so a page that ends just as the limit is reached is not
        // marked as cut by this test. The limit is a stopping point and not an exact ceiling: a
        // tag that follows the last text, and the end tags below, can still be added.
        if (m_out.html.size() >= m_b.maxBytes) {
            m_out.cut = true;
            break;
        }
        const std::size_t lt = m_html.find('<', at);
        Text(m_html.substr(at, lt == std::string_view::npos ? lt : lt - at));
        if (lt == std::string_view::npos) {
            break;
        }
        at = Tag(lt);
    }
    // Closes whatever the page left open, also after a cut, so the output stays balanced.
    PopTo(0);
    // The result is a member and not a local, so without std::move it would be copied.
    return std::move(m_out);
}

void Reducer::Text(std::string_view text) {
    // Counted in what is written: a "<" takes four bytes there.
    for (const char c : text) {
        if (m_out.html.size() >= m_b.maxBytes) {
            m_out.cut = true;
            return;
        }
        if (c == '\0') {
            continue;
        }
        // Must run before the character is appended, because the space it may add belongs in front
        // of it. NUL bytes were skipped above and do not count towards the word.
        BreakLongWord(c);
        m_out.html += c == '<' ? std::string_view("&lt;") : std::string_view(&c, 1);
    }
}

// A word of thousands of letters costs the line breaker time that grows with its square: a
// space goes in after every kMaxWordBytes of a word, never inside an entity or, where it can be
// helped, inside a UTF-8 character.
void Reducer::BreakLongWord(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsSpace(c)) {
        m_word = 0;
        m_entity = 0;
        return;
    }
    // Counts the bytes since "&". An ampersand that meets no ";" stops counting as an entity after
    // 12 bytes, so a stray one cannot hold off the break for the rest of the word.
    m_entity = c == '&' ? 1 : (m_entity > 0 && m_entity < 12 && c != ';') ? m_entity + 1 : 0;
    const bool continuation = byte >= 0x80 && byte < 0xC0;
    // The 257th byte of a plain word gets a space before it and becomes byte 1 of the next word.
    // If that byte continues a UTF-8 character, the break waits for the next character, but a run
    // made only of continuation bytes is broken at byte 513. Tags do not reset the count, so
    // "aaa<b>aaa" is one word of six.
    if (++m_word > kMaxWordBytes && m_entity == 0 &&
        (!continuation || m_word > 2 * kMaxWordBytes)) {
        m_out.html += ' ';
        m_word = 1;
    }
}

// Reads the markup at `at` ("<"); returns where the text after it starts.
std::size_t Reducer::Tag(std::size_t at) {
    const std::string_view rest = m_html.substr(at);
    // Comments are tested before other "<!" markup, since a comment may contain ">" and ends only
    // at "-->". Markup without its end swallows the rest of the page.
    if (rest.starts_with("<!--")) {
        const std::size_t end = m_html.find("-->", at + 4);
        return end == std::string_view::npos ? m_html.size() : end + 3;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
        const std::size_t end = m_html.find('>', at);
        return end == std::string_view::npos ? m_html.size() : end + 1;
    }
    if (rest.size() > 2 && rest[1] == '/' && IsAlpha(rest[2])) {
        return EndTag(at);
    }
    if (rest.size() > 1 && IsAlpha(rest[1])) {
        return StartTag(at);
    }
    // A "<" that starts no markup, as in "a < b", is kept as text. Moving on by one byte lets the
    // characters after it be read normally, and each path through here advances, so Run always
    // ends.
    m_out.html += "&lt;";
    return at + 1;
}

std::size_t ReadName(std::string_view html, std::size_t at) {
    while (at < html.size() && (IsAlpha(html[at]) || IsDigit(html[at]))) {
        ++at;
    }
    return at;
}

// The attributes from `at` to the tag's ">"; `at` ends past it (or at the end of the page).
std::vector<Attribute> ReadAttributes(std::string_view html, std::size_t& at) {
    std::vector<Attribute> attributes;
    while (at < html.size() && html[at] != '>') {
        if (IsSpace(html[at]) || html[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < html.size() && !IsSpace(html[at]) && html[at] != '=' && html[at] != '>' &&
               html[at] != '/') {
            ++at;
        }
        // Takes at least one character, even when the name begins with "=" and the loop above did
        // not move. Without that, a tag such as "<a =>" could loop forever.
        Attribute attribute{ToLowerAscii(html.substr(start, std::max(at, start + 1) - start)), {}};
        at = std::max(at, start + 1);
        while (at < html.size() && IsSpace(html[at])) {
            ++at;
        }
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && IsSpace(html[at])) {
                ++at;
            }
            const char quote = at < html.size() ? html[at] : '\0';
            const bool quoted = quote == '"' || quote == '\'';
            // A quoted value may contain spaces and ">", while an unquoted one ends at either. If
            // the closing quote is missing, the value runs to the end of the page, and the min
            // calls keep both positions in range.
            const std::size_t from = quoted ? at + 1 : at;
            std::size_t end = quoted ? html.find(quote, from) : from;
            while (!quoted && end < html.size() && !IsSpace(html[end]) && html[end] != '>') {
                ++end;
            }
            end = std::min(end, html.size());
            attribute.value = html.substr(from, end - from);
            at = quoted ? std::min(end + 1, html.size()) : end;
        }
        attributes.push_back(std::move(attribute));
    }
    at = std::min(at + 1, html.size());
    return attributes;
}

std::size_t Reducer::StartTag(std::size_t at) {
    const std::size_t nameEnd = ReadName(m_html, at + 1);
    const std::string name = ToLowerAscii(m_html.substr(at + 1, nameEnd - at - 1));
    std::size_t end = nameEnd;
    // The attributes are read even for elements that are dropped, because this finds the true end
    // of the tag: a ">" inside a quoted value does not end it.
    const std::vector<Attribute> attributes = ReadAttributes(m_html, end);
    if (name == "script" || name == "style" || name == "title" || name == "textarea" ||
        name == "xmp" || name == "template") {
        return RawText(name, end);
    }
    if (const ElementRule* rule = FindElement(name); rule != nullptr) {
        Open(*rule, attributes);
    }
    return end;
}

// Elements whose content is not markup: kept as text, as a style sheet, or left out.
std::size_t Reducer::RawText(const std::string& name, std::size_t from) {
    std::size_t end = m_html.size();
    // Looks for "</" followed by the element's name in any letter case; other end tags inside are
    // part of the content. With no match, the content is the rest of the page.
    for (std::size_t at = m_html.find("</", from); at != std::string_view::npos;
         at = m_html.find("</", at + 2)) {
        if (ToLowerAscii(m_html.substr(at + 2, name.size())) == name) {
            end = at;
            break;
        }
    }
    const std::string_view content = m_html.substr(from, end - from);
    const bool room = m_elements < m_b.maxElements;
    // Style and title are written with both tags at once and so never go on m_open, but they do
    // use up the element limit. Script and template content matches no branch here and is left
    // out.
    if (name == "style" && room) {
        ++m_elements;
        m_out.html +=
            "<style>" + ReduceStyleSheet(content.substr(0, kMaxStyleBytes), m_b) + "</style>";
    } else if (name == "title" && room) {
        ++m_elements;
        m_out.html += "<title>";
        Text(content);
        m_out.html += "</title>";
    } else if (name == "textarea" || name == "xmp") {
        Text(content);
    }
    const std::size_t close = m_html.find('>', end);
    return close == std::string_view::npos ? m_html.size() : close + 1;
}

bool Reducer::Admit(const ElementRule& rule) {
    // Rows and cells with no open table around them, or inside a table that was left out, are
    // refused without marking the page as cut.
    if (InList(kTableParts, rule.name) && (m_droppedTables > 0 || m_tables == 0)) {
        return false;
    }
    const bool room = m_elements < m_b.maxElements &&
                      (rule.isVoid || m_open.size() < m_b.maxDepth) &&
                      (rule.name != "table" || m_tables < m_b.maxTableDepth);
    // Each refused table is counted so that its own "</table>" can be matched later. A table
    // nested in a refused one is refused too, even with room to spare: two refused levels need two
    // end tags before m_droppedTables is back to 0.
    if (rule.name == "table" && (!room || m_droppedTables > 0)) {
        ++m_droppedTables;
        m_out.cut = true;
        return false;
    }
    m_out.cut = m_out.cut || !room;
    return room;
}

void Reducer::Open(const ElementRule& rule, const std::vector<Attribute>& attributes) {
    // The rows and cells of a table left out must not close those of the table around it.
    if (m_droppedTables == 0 || !InList(kTableParts, rule.name)) {
        // Runs before Admit so that the depth it frees is available: a new "li" can take the place
        // of the one it closes even at the depth limit.
        CloseImplied(rule.name);
    }
    if (!Admit(rule)) {
        return;
    }
    std::string tag = "<" + std::string(rule.name);
    std::vector<std::string_view> seen;
    for (const Attribute& attribute : attributes) {
        const bool known =
            InList(rule.attributes, attribute.name) || InList(kEveryElement, attribute.name);
        // The first of repeated attributes counts, even if its value is then dropped.
        if (!known || std::find(seen.begin(), seen.end(), attribute.name) != seen.end()) {
            continue;
        }
        seen.push_back(attribute.name);
        const std::string value = AttributeValue(rule.name, attribute);
        // An image without a usable address is dropped whole. The tag is built apart from the
        // output so that nothing of it has been written at this point.
        if (attribute.name == "src" && value.empty()) {
            return;
        }
        // Tells an attribute given without a value from one whose value was rejected: "nowrap" is
        // written as nowrap="", but "width=abc" disappears.
        if (!value.empty() || attribute.value.empty()) {
            tag += " " + attribute.name + "=\"" + value + "\"";
        }
    }
    if (rule.name == "img" && std::find(seen.begin(), seen.end(), "src") == seen.end()) {
        return;
    }
    m_out.html += tag + ">";
    ++m_elements;
    if (!rule.isVoid) {
        m_open.push_back(rule.name);
        m_tables += rule.name == "table" ? 1 : 0;
    }
}

// An attribute's value inside double quotes. Entities pass as the page wrote them ("&amp;" in a
// link's query stays one ampersand).
void AppendAttributeText(std::string& out, std::string_view text) {
    // Single quotes can pass, because Open puts each value in double quotes.
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\0':
            break;
        default:
            out += c;
        }
    }
}

// The attribute's value as written out (escaped), or empty when it is dropped.
std::string Reducer::AttributeValue(std::string_view element, const Attribute& a) {
    const std::string_view name = a.name;
    if (name == "width" || name == "height") {
        return ClampedAttribute(a.value, 0, m_b.maxLength, true);
    }
    // The "size" of a rule is a thickness and must be caught here, before the font sizes handled
    // further down.
    if (name == "cellpadding" || name == "cellspacing" || name == "border" ||
        (name == "size" && element == "hr")) {
        return ClampedAttribute(a.value, 0, m_b.maxSpacing);
    }
    if (name == "colspan" || name == "rowspan") {
        return ClampedAttribute(a.value, 1, m_b.maxSpan);
    }
    if (name == "size") {
        // A signed font size is relative and the sign has to survive: "+9" is clamped to 6 and
        // written "+6", "-9" becomes "-6", while a plain "9" becomes "7".
        const bool relative = !a.value.empty() && (a.value[0] == '+' || a.value[0] == '-');
        const std::string size = ClampedAttribute(a.value, relative ? -6 : 1, relative ? 6 : 7);
        return relative && !size.empty() && size[0] != '-' ? "+" + size : size;
    }
    if (name == "start" || name == "value") {
        return ClampedAttribute(a.value, 0, 100000);
    }
    std::string out;
    if (name == "style") {
        AppendAttributeText(out, ReduceStyleDeclarations(a.value.substr(0, 4096), m_b));
    } else if (name == "src" || name == "href") {
        // A longer address is dropped and not shortened, since a shortened one would point
        // somewhere else. For an image, Open then drops the tag.
        if (a.value.size() <= 2048) {
            AppendAttributeText(out, Trim(a.value));
        }
        // The list keeps the address trimmed but unescaped, once per distinct address. An image
        // already listed can be repeated after the limit is reached; a new one is refused and its
        // tag dropped.
        const std::string address(Trim(a.value));
        auto& images = m_out.images;
        if (name == "src" && !out.empty() &&
            std::find(images.begin(), images.end(), address) == images.end()) {
            if (images.size() >= m_b.maxImages) {
                m_out.cut = true;
                return {};
            }
            images.push_back(address);
        }
    } else {
        AppendAttributeText(out, a.value.substr(0, 256));
    }
    return out;
}

void Reducer::CloseImplied(std::string_view name) {
    // Only a paragraph at the very top of the stack is closed; one with another element open
    // inside it stays open.
    if (InList(kEndsParagraph, name) && !m_open.empty() && m_open.back() == "p") {
        PopTo(m_open.size() - 1);
    }
    for (const Implied& rule : kImplied) {
        if (!InList(rule.opens, name)) {
            continue;
        }
        // The outermost of them, so that a new row closes the open cell with its row.
        std::size_t outermost = m_open.size();
        for (std::size_t i = m_open.size(); i-- > 0 && !InList(rule.stops, m_open[i]);) {
            if (InList(rule.closes, m_open[i])) {
                outermost = i;
            }
        }
        PopTo(outermost);
    }
}

std::size_t Reducer::EndTag(std::size_t at) {
    const std::size_t nameEnd = ReadName(m_html, at + 2);
    const std::string name = ToLowerAscii(m_html.substr(at + 2, nameEnd - at - 2));
    const std::size_t close = m_html.find('>', nameEnd);
    const std::size_t end = close == std::string_view::npos ? m_html.size() : close + 1;
    // This end tag belongs to the refused table, so it lowers the count and leaves the written
    // table around it open.
    if (name == "table" && m_droppedTables > 0) {
        --m_droppedTables;
    } else if (InList(kTableParts, name) && m_droppedTables > 0) {
        // A row or cell of a table that was left out.
    } else if (const std::size_t open = FindOpen(name); open != std::string_view::npos) {
        // Closes everything inside the element too: "<b><i>x</b>" gives "<b><i>x</i></b>", and a
        // later "</i>" finds nothing open and is ignored.
        PopTo(open);
    }
    return end;
}

// The depth of the innermost open `name`, or npos; a cell or row never closes across a table.
std::size_t Reducer::FindOpen(std::string_view name) const {
    const bool tablePart = InList(kTableParts, name);
    for (std::size_t i = m_open.size(); i-- > 0;) {
        if (m_open[i] == name) {
            return i;
        }
        if (tablePart && m_open[i] == "table") {
            break;
        }
    }
    return std::string_view::npos;
}

// Writes end tags innermost first and does not look at the size limit, because stopping here would
// leave the output unbalanced. A depth equal to the current one does nothing, which CloseImplied
// relies on when it finds nothing to close.
void Reducer::PopTo(std::size_t depth) {
    while (m_open.size() > depth) {
        m_out.html += "</" + std::string(m_open.back()) + ">";
        m_tables -= m_open.back() == "table" ? 1 : 0;
        m_open.pop_back();
    }
}

} // namespace

ReducedPage ReducePage(std::string_view html, const PageBounds& bounds) {
    return Reducer(html, bounds).Run();
}

} // namespace qorsa::content
