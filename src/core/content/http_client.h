#pragma once
// Settings shared by every transfer of the client's HTTP client (libcurl), so that text fetches
// and file downloads present themselves to the web servers the same way.
#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::content {

// The user agent the service's web servers see.
inline constexpr const char* kUserAgent = "App";

// Initialises libcurl once per process; safe to call from any thread, any number of times.
void EnsureCurlReady();

// How long a transfer may wait. A server that accepts and then says nothing must not hold the
// program: the connect has its own limit, and a transfer that moves no byte for `stallSeconds`
// fails with CURLE_OPERATION_TIMEDOUT.
struct HttpLimits {
    long connectSeconds = 15;
    long stallSeconds = 20;
    // The largest text a text fetch keeps (tables, news, pages); a longer answer is an error.
    std::size_t maxTextBytes = 16u << 20;
};

// The protocols a redirect from `url` may lead to: from https only https, so that nobody on the
// way can turn a protected transfer into a plain one; from http, http or https.
const char* RedirectProtocols(std::string_view url);

// Sets the options common to every transfer on a fresh easy handle: the url, the user agent,
// HTTP and HTTPS only (after a redirect from https, HTTPS only), redirects followed as the
// platform client does,
// the limits above, and no signals (transfers run on worker threads). The proxy comes from the
// usual environment variables (http_proxy, https_proxy, no_proxy), which libcurl reads by itself.
void ConfigureTransfer(CURL* curl, const std::string& url, const HttpLimits& limits = {});

// The user's text for a failed transfer of `url`: a timeout or a stall named as such, with the
// address; any other failure in libcurl's own words.
std::string TransferErrorText(CURL* curl, CURLcode code, const std::string& url,
                              const HttpLimits& limits);

// Runs a transfer already added to `multi` until it ends or `stop` answers true, waiting at most
// a second at a time for data (curl_multi_wakeup ends a wait at once). Returns the transfer's
// code (CURLE_FAILED_INIT when libcurl could not perform it), or nullopt when `stop` ended it.
std::optional<CURLcode> RunTransfer(CURLM* multi, const std::function<bool()>& stop);

// The request address of a download: every blank becomes "%20"; nothing else is encoded.
std::string EncodeBlanks(std::string_view url);

} // namespace qorsa::content
