/*
 * Fetches a text with one blocking libcurl call, collecting the body straight into the result
 * through a write callback that enforces the size cap. The constructor gets libcurl ready, so a
 * fetch can create its handle at once.
 */
#include "core/content/http_text_fetcher.h"

#include "core/content/download_worker.h"
#include "core/content/http_client.h"

#include <memory>

namespace qorsa::content {

namespace {

struct Body {
    std::string& text;
    std::size_t cap;
    bool oversized = false;
};

// Returning less than the block stops the transfer with CURLE_WRITE_ERROR.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t bytes = size * count;
    // The stored text never exceeds the cap, so the subtraction cannot wrap: with a cap of 10 and
    // 8 bytes held, a block of 2 fits and one of 3 is refused.
    if (bytes > body.cap - body.text.size()) {
        body.oversized = true;
        return 0;
    }
    body.text.append(data, bytes);
    return bytes;
}

} // namespace

CurlTextFetcher::CurlTextFetcher(HttpLimits limits) : m_limits(limits) {
    EnsureCurlReady();
}

FetchResult CurlTextFetcher::FetchText(const std::string& url) {
    FetchResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.error = TransferErrorText(nullptr, CURLE_FAILED_INIT, url, m_limits);
        return result;
    }
    ConfigureTransfer(curl.get(), url, m_limits);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    Body body{result.text, m_limits.maxTextBytes};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl.get());
    result.ok = code == CURLE_OK;
    // Tested before the code, since a refused block would otherwise be reported as a plain write
    // error; the part already read is dropped.
    if (body.oversized) {
        result.text.clear();
        result.error = OversizedDownloadText(url, m_limits.maxTextBytes);
    } else if (!result.ok) {
        result.error = TransferErrorText(curl.get(), code, url, m_limits);
        // A timeout text already ends with the address.
        if (code != CURLE_OPERATION_TIMEDOUT) {
            result.error += " - " + url;
        }
    }
    return result;
}

} // namespace qorsa::content
