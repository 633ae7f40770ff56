/*
 * Common libcurl groundwork: one-time set-up, the options an easy handle starts from, a loop that
 * drives a multi handle until it ends or is stopped, and the wording of failures. A caller gets
 * libcurl ready first, then configures a handle, runs it and turns a failing code into text. Apart
 * from the once flag, no state is kept between calls.
 */
#include "core/content/http_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace qorsa::content {

void EnsureCurlReady() {
    // curl_global_init is not thread-safe in every libcurl release, so do it exactly once.
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it has returned, so none goes on
    // with libcurl half set up.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* RedirectProtocols(std::string_view url) {
    constexpr std::string_view kHttps = "https:";
    const bool secure = url.size() >= kHttps.size() &&
                        std::equal(kHttps.begin(), kHttps.end(), url.begin(), [](char a, char b) {
                            return a == std::tolower(static_cast<unsigned char>(b));
                        });
    return secure ? "https" : "http,https";
}

void ConfigureTransfer(CURL* curl, const std::string& url, const HttpLimits& limits) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(url));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // No limit on the whole time is set here, so a slow but steady transfer may run on;
    // FetchCapped adds its own total.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    // Fewer than one byte per second over the whole stall time: the server has gone quiet.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
}

// Only the timeout texts carry the address; callers add it to the others.
std::string TransferErrorText(CURL* curl, CURLcode code, const std::string& url,
                              const HttpLimits& limits) {
    if (code == CURLE_OPERATION_TIMEDOUT) {
        curl_off_t connectTime = 0;
        if (curl != nullptr) {
            curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
        }
        const bool connected = connectTime > 0;
        if (!connected) {
            return "The web server did not accept a connection within " +
                   std::to_string(limits.connectSeconds) + " seconds - " + url;
        }
        return "The web server sent nothing for " + std::to_string(limits.stallSeconds) +
               " seconds - " + url;
    }
    return curl_easy_strerror(code);
}

std::optional<CURLcode> RunTransfer(CURLM* multi, const std::function<bool()>& stop) {
    while (!stop()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        if (running == 0) {
            CURLcode code = CURLE_OK;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                }
            }
            return code;
        }
        // A wakeup sent before this wait begins ends it at once too, so a cancel that lands just
        // after the stop test is not held up for a second.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    return std::nullopt;
}

std::string EncodeBlanks(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace qorsa::content
