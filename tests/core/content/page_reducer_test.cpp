// Web pages reduced to what the browser view lays out within bounds: hostile pages lose their
// depth and their sizes, ordinary pages keep what they show.
#include "core/content/page_reducer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace qorsa::content;

namespace {

// Builds the deep and long inputs below. A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// The end tags stand in reverse order of the start tags, so the input is well formed and just its
// depth is extreme. Each level opens three elements: a depth of 30 nests 90 elements, and 10,000
// levels need 150,000 bytes of start tags alone.
std::string NestedTables(int depth) {
    return Repeat("<table><tr><td>", depth) + "x" + Repeat("</td></tr></table>", depth);
}

// Compares the whole output, so it also fixes how the page is rewritten: tag names in lower case,
// attribute values in double quotes, end tags added where the page left them out.
TEST(ReducePage, OrdinaryPagesKeepWhatTheyShow) {
    struct Case {
        const char* what;
        std::string html;
        std::string reduced;
    } cases[] = {
        {"text, a heading and a link",
         "<h1>Forum</h1><p>See <a href=\"viewtopic.php?t=3\">the guide</a> &amp; more</p>",
         "<h1>Forum</h1><p>See <a href=\"viewtopic.php?t=3\">the guide</a> &amp; more</p>"},
        {"a table with its sizes in bounds",
         "<TABLE width=100% border=1 cellpadding=4><TR><TD colspan=2 bgcolor=#203040>a</TD></TR>"
         "</TABLE>",
         "<table width=\"100%\" border=\"1\" cellpadding=\"4\"><tr><td colspan=\"2\" "
         "bgcolor=\"#203040\">a</td></tr></table>"},
        {"unclosed cells, rows, items and paragraphs",
         "<table><tr><td>a<td>b<tr><td>c</table><ul><li>one<li>two</ul><p>p1<p>p2",
         "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table><ul><li>one</li>"
         "<li>two</li></ul><p>p1</p><p>p2</p>"},
        {"head, style sheet and title",
         "<!DOCTYPE html><html><head><meta charset=\"windows-1252\"><title>QORSA - Login</title>"
         "<style>body { font-family: Tahoma, Arial; background: #2b3a55; margin: 0; }\n"
         ".box { margin: 40px auto; max-width: 460px; padding: 20px 28px; }</style></head>"
         "<body><div class=\"box\">Hi</div></body></html>",
         "<html><head><title>QORSA - Login</title><style>body { font-family: Tahoma, Arial; "
         "background: #2b3a55; margin: 0; }\n.box { margin: 32px auto; max-width: 460px; "
         "padding: 20px 28px; }\n</style></head><body><div class=\"box\">Hi</div></body></html>"},
        {"a picture", "<img src=\"/car.png\" width=64 height=32 alt='Car'>",
         "<img src=\"/car.png\" width=\"64\" height=\"32\" alt=\"Car\">"},
        {"an attribute's quotes and markup are escaped",
         "<a href='x\"><script>' title=\"a<b>\">t</a>",
         "<a href=\"x&quot;&gt;&lt;script&gt;\" title=\"a&lt;b&gt;\">t</a>"},
        {"a lone angle bracket is text", "1 < 2 > 0", "1 &lt; 2 > 0"},
        {"entities in a link stay as written", "<a href=\"t.php?a=1&amp;b=2\">t</a>",
         "<a href=\"t.php?a=1&amp;b=2\">t</a>"},
    };
    for (const Case& c : cases) {
        const ReducedPage page = ReducePage(c.html);
        EXPECT_EQ(page.html, c.reduced) << c.what;
        // Dropping the doctype and the meta tag, or lowering the margin from 40px to 32px in the
        // style sheet case, does not count as cutting. The flag stays false for those too.
        EXPECT_FALSE(page.cut) << c.what;
    }
}

// Two kinds of removal differ here: a script goes together with its text, while an unknown element
// such as iframe loses its tags and its text stays. Within a style, one refused declaration is
// dropped and its neighbours are kept.
TEST(ReducePage, WhatCouldRunOrReadIsLeftOut) {
    struct Case {
        const char* what;
        std::string html;
        std::string reduced;
    } cases[] = {
        {"scripts with their text", "a<script>alert('</p>')</script>b<SCRIPT src=x></SCRIPT>c",
         "abc"},
        {"unknown elements keep their text",
         "<iframe src=\"file:///etc/passwd\">x</iframe>"
         "<object data=y><embed src=z>y</object>",
         "xy"},
        {"comments and processing instructions", "a<!-- <table> -->b<?php x ?>c", "abc"},
        {"event handlers and unknown attributes", "<p onclick=\"x()\" data-x=1 id=k>t</p>",
         "<p id=\"k\">t</p>"},
        {"pictures in style", "<p style=\"background: url(file:///etc/passwd); color: red\">t</p>",
         "<p style=\"color: red; \">t</p>"},
        {"style sheet imports, at-rules and odd selectors",
         "<style>@import url(x.css); @media print { p { color: red } } p[title] { color: blue }"
         " a { color: #9fc3ff; behavior: url(x) }</style>",
         "<style>a { color: #9fc3ff; }\n</style>"},
        {"a picture without an address", "<img width=5>", ""},
        {"a property name with markup in it",
         "<style>p { padding<script>x: 1px; color: red }</style>",
         "<style>p { color: red; }\n</style>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReducePage(c.html).html, c.reduced) << c.what;
    }
}

// The pages that froze or ended the client: each comes out small and shallow.
TEST(ReducePage, HostilePagesComeOutBounded) {
    // The limits of a default PageBounds, which the calls without a second argument below are
    // measured against.
    const PageBounds bounds;
    // A size too large is lowered to a limit that depends on the property and its unit, not
    // dropped: a width of 10000000px becomes 2000px, a padding of 5em becomes 2em, a height of
    // 300% becomes 100%. A font size keeps its sign, so +9 becomes +6 and -50 becomes -6.
    struct Case {
        const char* what;
        std::string html;
        std::string expectedPart; // found in the reduced page
    } cases[] = {
        {"30 nested tables", NestedTables(30), "<table><tr><td><table><tr><td><table><tr><td>x"},
        {"10,000 nested tables", NestedTables(10000), "<td>x</td>"},
        {"a wide table",
         "<table width=10000000 cellpadding=10000000 cellspacing=99999 border=10000000><tr>"
         "<td colspan=99999 rowspan=99999 width=10000000%>x",
         "<table width=\"2000\" cellpadding=\"32\" cellspacing=\"32\" border=\"32\"><tr><td "
         "colspan=\"16\" rowspan=\"16\" width=\"100%\">x</td></tr></table>"},
        {"sizes in style",
         "<table><tr><td style=\"width: 10000000px; padding: 1e30px 5em; font-size: 900pt; "
         "height: 300%\">",
         "style=\"width: 2000px; padding: 32px 2em; font-size: 48pt; height: 100%; \""},
        {"huge fonts", "<font size=100>a</font><font size=-50>b</font><font size=+9>c</font>",
         "<font size=\"7\">a</font><font size=\"-6\">b</font><font size=\"+6\">c</font>"},
        {"divs nested 10,000 deep", Repeat("<div>", 10000) + "x", "x"},
        {"unclosed cells by the thousand", "<table><tr>" + Repeat("<td>a", 20000), "<td>a</td>"},
    };
    for (const Case& c : cases) {
        const ReducedPage page = ReducePage(c.html);
        // Looks for a part because the full output of the large cases depends on the bounds. The
        // failure message shows the first 400 characters, as a reduced page can still be long.
        EXPECT_NE(page.html.find(c.expectedPart), std::string::npos)
            << c.what << ": " << page.html.substr(0, 400);
        // The slack is for what is written after the limit is reached, such as the end tags of
        // elements still open.
        EXPECT_LE(page.html.size(), bounds.maxBytes + 64 * 1024) << c.what;
        // Well formed: every element opened is closed, and never deeper than the bounds.
        std::size_t depth = 0, deepest = 0, tables = 0, deepestTables = 0;
        // Counting every "<" as a tag works because the reducer writes a "<" in text or in an
        // attribute as "&lt;". Without that escaping the depth count would be wrong.
        for (std::size_t at = page.html.find('<'); at != std::string::npos;
             at = page.html.find('<', at + 1)) {
            const bool close = page.html[at + 1] == '/';
            // The name starts one character after "<" in a start tag and two after it in an end
            // tag, because of the slash.
            const bool table = page.html.compare(at + (close ? 2 : 1), 5, "table") == 0;
            // These elements have no end tag. Counted as opened, they would leave the depth above
            // zero at the end of the page.
            const bool isVoid = page.html.compare(at + 1, 3, "img") == 0 ||
                                page.html.compare(at + 1, 2, "br") == 0 ||
                                page.html.compare(at + 1, 2, "hr") == 0;
            if (close) {
                // Stops the test at an end tag without a start tag. The depth is unsigned, so
                // lowering it from zero would wrap round to a huge number.
                ASSERT_GT(depth, 0u) << c.what;
                --depth;
                tables -= table ? 1 : 0;
            } else if (!isVoid) {
                deepest = std::max(deepest, ++depth);
                // The assignment yields the count with this table included. For
                // "<table><tr><td><table>" the deepest element is 4 and the deepest table 2.
                deepestTables = std::max(deepestTables, tables += table ? 1 : 0);
            }
        }
        EXPECT_EQ(depth, 0u) << c.what;
        EXPECT_LE(deepest, bounds.maxDepth) << c.what;
        EXPECT_LE(deepestTables, bounds.maxTableDepth) << c.what;
    }
    // The flag tells the caller that levels were left out. Three nested tables fit the default
    // bounds, thirty do not.
    EXPECT_TRUE(ReducePage(NestedTables(30)).cut);
    EXPECT_FALSE(ReducePage(NestedTables(3)).cut);
}

// A page that ends in a number attribute's sign: nothing may be read past the page's last byte,
// so the page is held in a buffer of exactly its size, without a terminator behind it.
TEST(ReducePage, ASignWithoutANumberIsNoNumber) {
    // Such an attribute is left out altogether, not written as 0. The last two pages also break
    // off inside a tag, and the element is still written and closed.
    struct Case {
        std::string html;
        std::string expected;
    } cases[] = {
        {"<table width=- border=+><tr><td colspan=+>x", "<table><tr><td>x</td></tr></table>"},
        {"<table width=-", "<table></table>"},
        {"<font size=+", "<font></font>"},
    };
    for (const Case& c : cases) {
        const std::vector<char> exact(c.html.begin(), c.html.end());
        EXPECT_EQ(ReducePage(std::string_view(exact.data(), exact.size())).html, c.expected)
            << c.html;
    }
}

TEST(ReducePage, LongPagesAndManyPicturesAreCut) {
    PageBounds small;
    small.maxBytes = 100;
    small.maxElements = 3;
    small.maxImages = 2;
    // The run of 100 letters comes out without a blank, as it is shorter than the 256 at which
    // long words are broken below.
    const ReducedPage text = ReducePage(std::string(1000, 'a'), small);
    EXPECT_EQ(text.html, std::string(100, 'a'));
    EXPECT_TRUE(text.cut);
    // A "<" is written as "&lt;": the bound counts what is written, not what was read.
    const ReducedPage signs = ReducePage("<title>" + std::string(1000, '<') + "</title>", small);
    // The last sign may start just under the limit and is written whole, and the end tag follows
    // it: with a limit of 100 bytes the page may reach 100 + 4 + 8 = 112.
    EXPECT_LE(signs.html.size(), small.maxBytes + std::string_view("&lt;</title>").size())
        << signs.html;
    EXPECT_TRUE(signs.html.ends_with("&lt;</title>")) << signs.html;
    EXPECT_TRUE(signs.cut);
    // A run without blanks gets one after every 256 written bytes, and a blank in the page starts
    // the count again. The 600 letters split into 256, 256 and 88. The "&amp;" counts as its 5
    // bytes, so 251 letters fit behind it and 49 remain.
    const ReducedPage word = ReducePage(std::string(600, 'w') + " &amp;" + std::string(300, 'v'));
    EXPECT_EQ(word.html, std::string(256, 'w') + " " + std::string(256, 'w') + " " +
                             std::string(88, 'w') + " &amp;" + std::string(251, 'v') + " " +
                             std::string(49, 'v'));
    // The fourth element is over the limit of three: its tags go, its text stays.
    const ReducedPage elements = ReducePage("<b>1</b><i>2</i><u>3</u><s>4</s>", small);
    EXPECT_EQ(elements.html, "<b>1</b><i>2</i><u>3</u>4");
    EXPECT_TRUE(elements.cut);
    // The limit counts different addresses, not tags. The second "a" is kept because that picture
    // is already listed, while "c" would be a third.
    const ReducedPage pictures =
        ReducePage("<img src=a><img src=b><img src=a><img src=c>", PageBounds{.maxImages = 2});
    EXPECT_EQ(pictures.html, "<img src=\"a\"><img src=\"b\"><img src=\"a\">");
    EXPECT_EQ(pictures.images, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(pictures.cut);
}

TEST(PixelBudget, PicturesTakeWhatIsLeftAndNoneTooLarge) {
    // The budget is 3,000,000 pixels. The two accepted pictures take 2,000,000 and 1,000,000,
    // exactly all of it, which also shows that a refused picture takes nothing.
    PixelBudget budget(3000 * 1000);
    EXPECT_FALSE(budget.Take(4096, 4096)) << "over the cap of one picture";
    // Two negative sides multiply to a positive 1, so looking at the product alone would let this
    // through.
    EXPECT_FALSE(budget.Take(-1, -1)) << "a picture whose size is not known";
    EXPECT_FALSE(budget.Take(1, 1ll << 40));
    EXPECT_TRUE(budget.Take(2000, 1000));
    // 1000 by 1001 is 1,001,000 pixels with 1,000,000 left. The next picture fits exactly.
    EXPECT_FALSE(budget.Take(1000, 1001)) << "more than is left";
    EXPECT_TRUE(budget.Take(1000, 1000));
    EXPECT_FALSE(budget.Take(1, 1));
}

} // namespace
