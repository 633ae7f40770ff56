#pragma once
// The text fetch port on libcurl.
#include "core/content/http_client.h"
#include "core/content/text_fetcher.h"

namespace qorsa::content {

// Reads a small resource whole on the calling thread. Any status counts: the body of an error page
// is returned like any other body; only a failure of the transfer itself gives ok == false.
class CurlTextFetcher final : public TextFetcher {
public:
    explicit CurlTextFetcher(HttpLimits limits = {});
    FetchResult FetchText(const std::string& url) override;
    // Streams into memory and stops at the first byte past the cap, at the time cap or at once on
    // a cancel (the wait on the socket is woken).
    FetchResult FetchCapped(const std::string& url, const FetchCaps& caps,
                            FetchCancel& cancel) override;

private:
    HttpLimits m_limits;
};

} // namespace qorsa::content
