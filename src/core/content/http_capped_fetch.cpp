// The capped, cancellable fetch of CurlTextFetcher: a multi handle, so that a cancel from another
// thread wakes the wait on the socket instead of waiting for the next progress tick.
#include "core/content/http_client.h"
#include "core/content/http_text_fetcher.h"

#include <memory>
#include <string>

namespace qorsa::content {

namespace {

struct CappedBody {
    std::string text;
    std::int64_t maxBytes = 0;
    bool overCap = false;
};

size_t AppendCapped(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<CappedBody*>(user);
    const size_t bytes = size * count;
    if (static_cast<std::int64_t>(body->text.size() + bytes) > body->maxBytes) {
        body->overCap = true;
        return 0; // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    body->text.append(data, bytes);
    return bytes;
}

} // namespace

FetchResult CurlTextFetcher::FetchCapped(const std::string& url, const FetchCaps& caps,
                                         FetchCancel& cancel) {
    FetchResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                                &curl_multi_cleanup);
    if (!curl || !multi) {
        result.error = TransferErrorText(nullptr, CURLE_FAILED_INIT, url, m_limits);
        return result;
    }
    CappedBody body;
    body.maxBytes = caps.maxBytes;
    ConfigureTransfer(curl.get(), url, m_limits);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendCapped);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // An announced length over the cap is refused before any of the body is read.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(caps.maxBytes));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(caps.total.count()));
    curl_multi_add_handle(multi.get(), curl.get());
    CURLM* wake = multi.get();
    cancel.SetWaker([wake] { curl_multi_wakeup(wake); });

    const std::optional<CURLcode> ended =
        RunTransfer(multi.get(), [&cancel] { return cancel.Requested(); });
    cancel.SetWaker({});
    curl_multi_remove_handle(multi.get(), curl.get());
    if (!ended) {
        return {};
    }
    const CURLcode code = *ended;
    result.ok = code == CURLE_OK;
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (result.ok && status >= 400 && body.text.empty()) {
        // An error page is shown as the server wrote it; an empty one would be a blank view.
        result.ok = false;
        result.error =
            "The server has no page at this address (HTTP " + std::to_string(status) + ") - " + url;
    } else if (result.ok) {
        result.text = std::move(body.text);
    } else if (body.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = OverSizeCapText(url, caps.maxBytes);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t elapsedUs = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_TOTAL_TIME_T, &elapsedUs);
        // The stall and connect limits end a transfer with the same code; the total cap is the
        // one reached when the whole time has gone by.
        if (elapsedUs / 1000 + 100 >= caps.total.count()) {
            result.error = OverTimeCapText(url, caps.total);
        } else {
            result.error = TransferErrorText(curl.get(), code, url, m_limits);
        }
    } else {
        result.error = TransferErrorText(curl.get(), code, url, m_limits) + " - " + url;
    }
    return result;
}

} // namespace qorsa::content
