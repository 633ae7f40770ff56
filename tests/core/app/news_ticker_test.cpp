/*
 * Drives the scrolling news line without a window. The text is cut at its bars into segments, a
 * position moves left with each tick, and Layout turns both into placed segments. A caller sets
 * the text, calls Restart with the view's width and then alternates Tick and Layout. Widths come
 * from a measuring function passed to Layout and are kept until the text changes or ForgetWidths
 * is called.
 */
#include "core/app/news_ticker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qorsa::app {
namespace {

// Ten pixels per character keeps the expected places readable.
int Measure(std::string_view text) {
    return static_cast<int>(text.size()) * 10;
}

TEST(TickerSegmentsTest, SegmentRules) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // The first character is dropped whatever it is, so a missing leading bar costs a letter:
    // "one|two|" gives "ne". Parsing stops at an empty segment, and text after the last bar is
    // ignored.
    const Case cases[] = {
        {"|one|two|", {"one", "two"}},
        {"|one|two|tail", {"one", "two"}},
        {"|one||two|", {"one"}},
        {"Xone|two|", {"one", "two"}},
        {"one|two|", {"ne", "two"}},
        {"|no bar at the end", {}},
        {"", {}},
        {"|", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TickerSegments(c.text), c.expected) << c.text;
    }
}

TEST(NewsTickerTest, SegmentsAlternateColourAndRowFromThePosition) {
    NewsTickerModel ticker;
    ticker.SetText("|one|second|three|x");
    ticker.Restart(200);
    // Each x adds the widths before it without the bars: 200 + 30 = 230, then 230 + 60 = 290. The
    // unfinished "x" is not placed.
    const std::vector<TickerSegment> expected = {
        {"one", 200, 0, 0}, {"second", 230, 3, 1}, {"three", 290, 0, 0}};
    EXPECT_EQ(ticker.Layout(200, Measure), expected);
}

TEST(NewsTickerTest, MovesByTheStepAndWrapsOnceTheWholeTextHasGone) {
    NewsTickerModel ticker;
    ticker.SetText("|ab|cd|"); // 70 pixels wide, bars included
    ticker.SetStep(3);
    ticker.Restart(100);
    EXPECT_TRUE(ticker.Tick(false));
    EXPECT_EQ(ticker.Position(), 97);
    // In a game the ticker stands still.
    EXPECT_FALSE(ticker.Tick(true));
    EXPECT_EQ(ticker.Position(), 97);
    ticker.SetStep(10);
    ticker.Restart(100);
    for (int i = 0; i < 16; ++i) {
        ticker.Tick(false);
    }
    // 16 steps of 10 from 100 reach -60, where 10 of the 70 pixels are still in view. The next
    // step makes -70, the whole text has gone, and the layout starts again at the width, 100.
    EXPECT_EQ(ticker.Position(), -60);
    EXPECT_EQ(ticker.Layout(100, Measure).front().x, -60);
    ticker.Tick(false);
    EXPECT_EQ(ticker.Layout(100, Measure).front().x, 100);
    EXPECT_EQ(ticker.Position(), 100);
}

TEST(NewsTickerTest, ClickPausesAndTheNextClickRestartsFromTheRightEdge) {
    NewsTickerModel ticker;
    ticker.SetText("|a|");
    ticker.Restart(120);
    ticker.Tick(false);
    EXPECT_EQ(ticker.PauseIndicator(), kTickerRunningIndicator);
    ticker.Click(120);
    EXPECT_TRUE(ticker.IsPaused());
    EXPECT_FALSE(ticker.IsRunning());
    EXPECT_EQ(ticker.PauseIndicator(), kTickerPausedIndicator);
    EXPECT_FALSE(ticker.Tick(false));
    // No step was set, so the one running tick moved by the default 3, from 120 to 117, and the
    // paused tick added nothing.
    EXPECT_EQ(ticker.Position(), 117);
    ticker.Click(120);
    EXPECT_FALSE(ticker.IsPaused());
    EXPECT_TRUE(ticker.IsRunning());
    EXPECT_EQ(ticker.Position(), 120);
    EXPECT_EQ(ticker.PauseIndicator(), kTickerRunningIndicator);
}

// Measuring goes through the text shaper, so it happens once per text or font, never per frame.
TEST(NewsTickerTest, MeasuresOncePerTextOrFontChange) {
    int measured = 0;
    const TextMeasure counting = [&](std::string_view text) {
        ++measured;
        return Measure(text);
    };
    NewsTickerModel ticker;
    ticker.SetText("|ab|cd|");
    ticker.Restart(100);
    // 50 ticks of 3 go from 100 to -50, which is short of the wrap at -70.
    for (int frame = 0; frame < 50; ++frame) {
        ticker.Tick(false);
        ticker.Layout(100, counting);
    }
    EXPECT_EQ(measured, 3) << "the whole text and its two segments";
    EXPECT_EQ(ticker.Layout(100, counting).back().x, ticker.Position() + 20);
    ticker.ForgetWidths();
    ticker.Layout(100, counting);
    // Forgetting the widths costs the same three measurements again. The new text then costs two,
    // itself and its single segment, which makes 8.
    EXPECT_EQ(measured, 6);
    ticker.SetText("|abc|");
    const std::vector<TickerSegment>& placed = ticker.Layout(100, counting);
    EXPECT_EQ(placed, (std::vector<TickerSegment>{{"abc", ticker.Position(), 0, 0}}));
    EXPECT_EQ(measured, 8);
}

TEST(NewsTickerTest, AHugeNewsTextIsCutAfterItsLastBarWithinTheBound) {
    std::string huge;
    // The items are numbered so that a lost or shifted one shows in the comparison at the end.
    for (int i = 0; huge.size() < 8u << 20; ++i) {
        huge += "|news item " + std::to_string(i);
    }
    huge += "|";
    struct Case {
        const char* what;
        std::string text;
        std::string kept;
    };
    // Two bytes are left for the bars, so "|" + full + "|" is exactly the limit and a further "b"
    // passes it by one.
    const std::string full(kMaxTickerTextBytes - 2, 'a');
    const Case cases[] = {
        {"short", "|one|two|", "|one|two|"},
        {"exactly the bound", "|" + full + "|", "|" + full + "|"},
        {"one byte over", "|" + full + "|b", "|" + full + "|"},
        {"over, no bar", std::string(kMaxTickerTextBytes + 1, 'x'), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundedTickerText(c.text), c.kept) << c.what;
    }
    NewsTickerModel ticker;
    ticker.SetText(huge);
    ASSERT_LE(ticker.Text().size(), kMaxTickerTextBytes);
    ASSERT_EQ(ticker.Text().back(), '|');
    const auto kept = TickerSegments(ticker.Text());
    const auto all = TickerSegments(huge);
    ASSERT_GT(kept.size(), 100u);
    // Compares as many items as were kept; a cut inside an item would make the last one differ.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << "the first items, whole";
}

} // namespace
} // namespace qorsa::app
