// The start-up and window texts that come from outside: the news text from the web server, the
// command line, stored chat fonts and window places.
#include "core/app/column_layout.h"
#include "core/app/news_ticker.h"
#include "core/app/startup.h"
#include "core/chat/chat_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    qorsa::app::NewsTickerModel ticker;
    ticker.SetText(std::string(text));
    ticker.Restart(300);
    const auto measure = [](std::string_view s) { return static_cast<int>(s.size()) * 7; };
    int x = 300;
    for (const auto& segment : ticker.Layout(300, measure)) {
        // Segments follow each other without gaps and never hold a bar.
        if (segment.x != x || segment.text.find('|') != std::string::npos || segment.text.empty()) {
            __builtin_trap();
        }
        x += measure(segment.text);
    }

    (void)qorsa::app::ParseAutoUpdate(text);
    (void)qorsa::app::ParseColumnLayout(text);
    if (auto font = qorsa::chat::DecodeChatFormat(text)) {
        // A decoded record encodes back to one that decodes the same.
        if (qorsa::chat::DecodeChatFormat(qorsa::chat::EncodeChatFormat(*font)) != font) {
            __builtin_trap();
        }
    }
    return 0;
}
