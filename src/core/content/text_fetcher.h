#pragma once
// Synchronous fetch of a small text resource (server address, catalogue tables, news).
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qorsa::content {

struct FetchResult {
    bool ok = false;
    // The body; on failure whatever was read before the error (usually nothing).
    std::string text;
    // On failure, what went wrong, for the user (may be empty for fetchers that cannot tell).
    std::string error = {};
};

// Bounds of a fetch whose size and duration a web server decides: the body stops at `maxBytes`
// and the whole transfer, connect included, at `total`.
struct FetchCaps {
    std::int64_t maxBytes = 0;
    std::chrono::milliseconds total{0};
};

// A stop request for a fetch running on another thread. Every member is thread-safe.
class FetchCancel {
public:
    void Cancel();
    bool Requested() const;
    // The running transfer says how to wake it at once; an empty function withdraws that before
    // the transfer goes away.
    void SetWaker(std::function<void()> wake);

private:
    mutable std::mutex m_mutex;
    bool m_cancel = false;
    std::function<void()> m_wake;
};

// The user's texts of a fetch that ended at one of its caps.
std::string OverSizeCapText(const std::string& url, std::int64_t maxBytes);
std::string OverTimeCapText(const std::string& url, std::chrono::milliseconds total);

class TextFetcher {
public:
    virtual ~TextFetcher() = default;
    virtual FetchResult FetchText(const std::string& url) = 0;
    // A fetch within `caps` that may run on a worker thread (so an implementation must allow
    // several at once) and ends soon after `cancel` is requested; a cancelled fetch fails with an
    // empty error. This default suits fetchers that never wait on a network: it reads whole and
    // then applies the size cap.
    virtual FetchResult FetchCapped(const std::string& url, const FetchCaps& caps,
                                    FetchCancel& cancel);
};

// Base addresses of the two web hosts, without a trailing slash; paths such as "/game.txt"
// are appended as they stand.
struct ServiceUrls {
    std::string service = QORSA_SERVICE_URL;
    std::string partner = QORSA_PARTNER_URL;
};

} // namespace qorsa::content
