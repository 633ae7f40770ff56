/*
 * Moves a line of news across a control and works out where each segment stands. SetText and a
 * font change only mark the measurements as stale; the next Layout measures, and later ones just
 * shift the x values. Restart, Tick and Click change the position and the running state, while
 * Layout brings a text that has left the control back to the right edge.
 */
#include "core/app/news_ticker.h"

namespace qorsa::app {

std::vector<std::string> TickerSegments(std::string_view text) {
    std::vector<std::string> segments;
    // substr(1) would throw on an empty text.
    if (text.empty()) {
        return segments;
    }
    std::string_view rest = text.substr(1);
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

std::string BoundedTickerText(std::string text) {
    if (text.size() <= kMaxTickerTextBytes) {
        return text;
    }
    const auto bar = std::string_view(text).substr(0, kMaxTickerTextBytes).rfind('|');
    // Keeps the bar itself; a long text with no bar within the limit becomes empty.
    text.resize(bar == std::string_view::npos ? 0 : bar + 1);
    return text;
}

void NewsTickerModel::SetText(std::string text) {
    m_text = BoundedTickerText(std::move(text));
    m_measured = false;
}

void NewsTickerModel::Restart(int controlWidth) {
    m_position = controlWidth;
    m_running = true;
    // A ticker that runs again never shows the paused indicator.
    m_paused = false;
}

bool NewsTickerModel::Tick(bool inGame) {
    if (!m_running || inGame) {
        return false;
    }
    m_position -= m_step;
    return true;
}

void NewsTickerModel::Click(int controlWidth) {
    if (m_running) {
        Stop();
        m_paused = true;
    } else {
        Restart(controlWidth);
    }
}

const std::vector<TickerSegment>& NewsTickerModel::Layout(int controlWidth,
                                                          const TextMeasure& measure) {
    if (!m_measured) {
        m_measured = true;
        m_textWidth = measure(m_text);
        m_placed.clear();
        m_widths.clear();
        int index = 0;
        for (std::string& segment : TickerSegments(m_text)) {
            const bool second = index++ % 2 == 1;
            // Has to be measured before the move below takes the segment's text away.
            m_widths.push_back(measure(segment));
            m_placed.push_back(
                {std::move(segment), 0, second ? kTickerSecondRowDrop : 0, second ? 1 : 0});
        }
    }
    // With a text 200 wide and a control 300 wide, position -200 jumps to 300.
    if (m_position <= -m_textWidth) {
        m_position = controlWidth;
    }
    int x = m_position;
    for (std::size_t i = 0; i < m_placed.size(); ++i) {
        m_placed[i].x = x;
        x += m_widths[i];
    }
    return m_placed;
}

} // namespace qorsa::app
