#include "core/content/http_text_fetcher.h"

#include "core/content/http_client.h"

#include <memory>

namespace qorsa::content {

namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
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
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.text);
    const CURLcode code = curl_easy_perform(curl.get());
    result.ok = code == CURLE_OK;
    if (!result.ok) {
        result.error = TransferErrorText(curl.get(), code, url, m_limits);
        if (code != CURLE_OPERATION_TIMEDOUT) {
            result.error += " - " + url;
        }
    }
    return result;
}

} // namespace qorsa::content
