#pragma once
// Settings shared by every transfer of the client's HTTP client (libcurl), so that text fetches
// and file downloads present themselves to the web servers the same way.
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace qorsa::content {

// The user agent the service's web servers see.
inline constexpr const char* kUserAgent = "App";

// Initialises libcurl once per process; safe to call from any thread, any number of times.
void EnsureCurlReady();

// Sets the options common to every transfer on a fresh easy handle: the url, the user agent,
// HTTP and HTTPS only (also after a redirect), redirects followed as the platform client does,
// and no signals (transfers run on worker threads). The proxy comes from the usual environment
// variables (http_proxy, https_proxy, no_proxy), which libcurl reads by itself.
void ConfigureTransfer(CURL* curl, const std::string& url);

// The request address of a download: every blank becomes "%20"; nothing else is encoded.
std::string EncodeBlanks(std::string_view url);

} // namespace qorsa::content
