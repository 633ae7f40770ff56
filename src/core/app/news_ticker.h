#pragma once
// The news ticker's motion and the placing of its segments. The text is a run of segments,
// each preceded by "|" and the last one also followed by "|".
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorsa::app {

// Pause indicator bitmaps: shown while running and while paused.
inline constexpr int kTickerRunningIndicator = 223;
inline constexpr int kTickerPausedIndicator = 1102;
// The second, fourth ... segments sit this many pixels lower than the others.
inline constexpr int kTickerSecondRowDrop = 3;
// A news text is kept up to this many bytes, cut after its last "|" within them: far more than a
// ticker shows before it starts again, and a news file of megabytes costs no more than that.
inline constexpr std::size_t kMaxTickerTextBytes = 16 * 1024;

struct TickerSegment {
    std::string text;
    int x = 0;
    int y = 0;
    // 0 for the first colour, 1 for the second.
    int colour = 0;
    bool operator==(const TickerSegment&) const = default;
};

// Width in pixels of a text in the ticker's font.
using TextMeasure = std::function<int(std::string_view)>;

// The segments in drawing order: the first character is skipped, a segment ends at the next "|",
// drawing stops at the first empty segment and text after the last "|" is dropped.
std::vector<std::string> TickerSegments(std::string_view text);

// The text within kMaxTickerTextBytes, ending at a "|" when it had to be cut.
std::string BoundedTickerText(std::string text);

class NewsTickerModel {
public:
    // Bounded as above; the segments are measured again at the next layout.
    void SetText(std::string text);
    const std::string& Text() const { return m_text; }
    // The font changed: the segments are measured again at the next layout.
    void ForgetWidths() { m_measured = false; }
    void SetStep(int pixels) { m_step = pixels; }

    void Restart(int controlWidth);
    void Stop() { m_running = false; }
    // One timer tick; false when nothing moved (stopped, or the driver is in a game).
    bool Tick(bool inGame);
    // A click pauses a running ticker and starts a paused one again from the right edge.
    void Click(int controlWidth);

    // Wraps the position back to the right edge once the whole text has gone past the left
    // edge, then places the segments from the position on. The text is measured once per
    // change of text or font, not per frame.
    const std::vector<TickerSegment>& Layout(int controlWidth, const TextMeasure& measure);
    // The segments' widths as last measured, in the order of Layout.
    const std::vector<int>& Widths() const { return m_widths; }

    int Position() const { return m_position; }
    bool IsRunning() const { return m_running; }
    bool IsPaused() const { return m_paused; }
    int PauseIndicator() const {
        return m_paused ? kTickerPausedIndicator : kTickerRunningIndicator;
    }

private:
    std::string m_text;
    int m_step = 3;
    int m_position = 0;
    bool m_running = false;
    bool m_paused = false;
    bool m_measured = false;
    // Of the text as last measured: its width with the bars, and each segment placed.
    int m_textWidth = 0;
    std::vector<int> m_widths;
    std::vector<TickerSegment> m_placed;
};

} // namespace qorsa::app
