#pragma once
// Synchronous fetch of a small text resource (server address, catalogue tables, news).
#include <string>

namespace qorsa::content {

struct FetchResult {
    bool ok = false;
    // The body; on failure whatever was read before the error (usually nothing).
    std::string text;
    // On failure, what went wrong, for the user (may be empty for fetchers that cannot tell).
    std::string error = {};
};

class TextFetcher {
public:
    virtual ~TextFetcher() = default;
    virtual FetchResult FetchText(const std::string& url) = 0;
};

// Base addresses of the two web hosts, without a trailing slash; paths such as "/game.txt"
// are appended as they stand.
struct ServiceUrls {
    std::string service = QORSA_SERVICE_URL;
    std::string partner = QORSA_PARTNER_URL;
};

} // namespace qorsa::content
