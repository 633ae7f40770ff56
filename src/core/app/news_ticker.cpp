/*
 * Moves a text across a control and works out where its pieces are drawn. Tick only lowers the
 * position; the wrap to the right edge waits for the next Layout, which has the text measure it
 * needs.
 */
#include "core/app/news_ticker.h"

namespace qorsa::app {

std::vector<std::string> TickerSegments(std::string_view text) {
    std::vector<std::string> segments;
    if (text.empty()) {
        return segments;
    }
    std::string_view rest = text.substr(1);
    // "|A|B|" gives "A" and "B"; the empty remainder then has no bar and ends the loop.
    while (true) {
        const auto bar = rest.find('|');
        if (bar == std::string_view::npos || bar == 0) {
            break;
        }
        segments.emplace_back(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    return segments;
}

void NewsTickerModel::Restart(int controlWidth) {
    m_position = controlWidth;
    m_running = true;
    // A ticker that runs again never shows the paused indicator.
    m_paused = false;
}

bool NewsTickerModel::Tick(bool inGame) {
    // A game only holds the position; the ticker still counts as running and moves on afterwards.
    if (!m_running || inGame) {
        return false;
    }
    m_position -= m_step;
    return true;
}

void NewsTickerModel::Click(int controlWidth) {
    if (m_running) {
        Stop();
        // Stop alone does not set this, so only a click brings up the paused indicator.
        m_paused = true;
    } else {
        Restart(controlWidth);
    }
}

std::vector<TickerSegment> NewsTickerModel::Layout(int controlWidth, const TextMeasure& measure) {
    // A text 120 pixels wide wraps once the position reaches -120.
    if (m_position <= -measure(m_text)) {
        m_position = controlWidth;
    }
    std::vector<TickerSegment> placed;
    int x = m_position;
    int index = 0;
    for (std::string& segment : TickerSegments(m_text)) {
        // Measured before the text is moved out of segment below.
        const int width = measure(segment);
        const bool second = index % 2 == 1;
        placed.push_back(
            {std::move(segment), x, second ? kTickerSecondRowDrop : 0, second ? 1 : 0});
        x += width;
        ++index;
    }
    return placed;
}

} // namespace qorsa::app
