#pragma once
// Start-up fetches under one time budget: a service that accepts connections and then stays
// silent holds the start for at most the budget plus one transfer's stall limit. Once the budget
// is spent, the remaining fetches fail at once. Every failure is kept, so the user can be told
// what could not be loaded.
#include "core/content/text_fetcher.h"
#include "core/platform/clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorsa::content {

class BudgetedFetcher final : public TextFetcher {
public:
    BudgetedFetcher(TextFetcher& inner, const platform::Clock& clock, std::int64_t budgetMs);

    FetchResult FetchText(const std::string& url) override;

    // One text per failed fetch, in order.
    const std::vector<std::string>& Failures() const { return m_failures; }

private:
    TextFetcher& m_inner;
    const platform::Clock& m_clock;
    const std::int64_t m_deadline;
    std::vector<std::string> m_failures;
};

// The message that tells the user which start-up texts could not be loaded; empty when none
// failed.
std::string StartupFetchFailureText(const std::vector<std::string>& failures);

} // namespace qorsa::content
