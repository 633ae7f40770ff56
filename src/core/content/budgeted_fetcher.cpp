/*
 * Wraps another fetcher with a deadline fixed at construction and collects the error text of each
 * failed fetch, which StartupFetchFailureText can join into one message.
 */
#include "core/content/budgeted_fetcher.h"

namespace qorsa::content {

BudgetedFetcher::BudgetedFetcher(TextFetcher& inner, const platform::Clock& clock,
                                 std::int64_t budgetMs)
    : m_inner(inner), m_clock(clock), m_deadline(clock.NowMs() + budgetMs) {}

FetchResult BudgetedFetcher::FetchText(const std::string& url) {
    FetchResult result;
    // The deadline is checked only before a transfer starts; one already running is not cut short
    // here.
    if (m_clock.NowMs() >= m_deadline) {
        result.error = "Not tried, the web server took too long - " + url;
    } else {
        result = m_inner.FetchText(url);
        // A failure without a text gets one naming the address, so the list holds no blank
        // entries.
        if (!result.ok && result.error.empty()) {
            result.error = "Failed to load - " + url;
        }
    }
    if (!result.ok) {
        m_failures.push_back(result.error);
    }
    return result;
}

std::string StartupFetchFailureText(const std::vector<std::string>& failures) {
    if (failures.empty()) {
        return {};
    }
    std::string text = "QORSA could not load everything from its web server:";
    for (const std::string& failure : failures) {
        text += "\n" + failure;
    }
    return text;
}

} // namespace qorsa::content
