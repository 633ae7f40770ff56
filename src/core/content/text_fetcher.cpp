/*
 * A stop request that one thread sets and another reads, the user's messages for a fetch that
 * ended at a cap, and the fallback capped fetch, which reads the whole text before it looks at the
 * size.
 */
#include "core/content/text_fetcher.h"

#include <utility>

namespace qorsa::content {

void FetchCancel::Cancel() {
    // The waker is called under the lock, so the transfer cannot withdraw it and go away
    // while it runs.
    const std::lock_guard lock(m_mutex);
    m_cancel = true;
    // Runs with m_mutex held, so the waker must not call back into this object: the mutex is not
    // recursive.
    if (m_wake) {
        m_wake();
    }
}

bool FetchCancel::Requested() const {
    const std::lock_guard lock(m_mutex);
    return m_cancel;
}

void FetchCancel::SetWaker(std::function<void()> wake) {
    const std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

std::string OverSizeCapText(const std::string& url, std::int64_t maxBytes) {
    // Whole kilobytes, rounded down: 2047 bytes reads as "1 KB", 1023 as "1023 bytes".
    const std::string size = maxBytes >= 1024 ? std::to_string(maxBytes / 1024) + " KB"
                                              : std::to_string(maxBytes) + " bytes";
    return "The page is larger than " + size + " - " + url;
}

std::string OverTimeCapText(const std::string& url, std::chrono::milliseconds total) {
    // Rounded up, so 1500 ms reads as 2 seconds and 200 ms as 1, not 0.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(total).count();
    return "The page did not load within " + std::to_string(seconds) + " seconds - " + url;
}

FetchResult TextFetcher::FetchCapped(const std::string& url, const FetchCaps& caps,
                                     FetchCancel& cancel) {
    if (cancel.Requested()) {
        return {};
    }
    FetchResult result = FetchText(url);
    if (result.ok && static_cast<std::int64_t>(result.text.size()) > caps.maxBytes) {
        return {false, {}, OverSizeCapText(url, caps.maxBytes)};
    }
    return result;
}

} // namespace qorsa::content
