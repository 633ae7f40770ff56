// Web pages from any server: the reduced page is well formed and within its bounds whatever the
// input, and the style sheet reader never fails.
#include "core/content/page_reducer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qorsa::content::PageBounds bounds;
    bounds.maxBytes = 4096;
    bounds.maxElements = 64;
    bounds.maxDepth = 6;
    bounds.maxTableDepth = 2;
    const auto page = qorsa::content::ReducePage(text, bounds);
    std::size_t depth = 0;
    std::size_t elements = 0;
    for (std::size_t at = page.html.find('<'); at != std::string_view::npos;
         at = page.html.find('<', at + 1)) {
        const std::string_view tag(page.html.data() + at, page.html.size() - at);
        const bool isVoid = tag.starts_with("<img") || tag.starts_with("<br") ||
                            tag.starts_with("<hr") || tag.starts_with("<style") ||
                            tag.starts_with("<title");
        if (tag.starts_with("</style") || tag.starts_with("</title")) {
            continue;
        }
        if (tag.starts_with("</")) {
            if (depth == 0) {
                __builtin_trap();
            }
            --depth;
        } else if (++elements > bounds.maxElements || (!isVoid && ++depth > bounds.maxDepth)) {
            __builtin_trap();
        }
    }
    // Closing tags of the open elements may follow the last text that fits.
    if (depth != 0 || page.html.size() > bounds.maxBytes + bounds.maxDepth * 16 ||
        page.images.size() > bounds.maxImages) {
        __builtin_trap();
    }
    (void)qorsa::content::ReduceStyleSheet(text, bounds);
    return 0;
}
