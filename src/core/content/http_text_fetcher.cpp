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

CurlTextFetcher::CurlTextFetcher() {
    EnsureCurlReady();
}

FetchResult CurlTextFetcher::FetchText(const std::string& url) {
    FetchResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        return result;
    }
    ConfigureTransfer(curl.get(), url);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.text);
    result.ok = curl_easy_perform(curl.get()) == CURLE_OK;
    return result;
}

} // namespace qorsa::content
