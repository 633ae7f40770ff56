#include "core/content/download_worker.h"

#include "core/content/http_client.h"

#include <cstdio>
#include <memory>
#include <system_error>

namespace qorsa::content {

namespace {

const char* const kOpenFailed = "Failed to download file";
const char* const kOpenDestFailed = "Failed to Open dest file";

std::string NotOnServer(const DownloadJob& job) {
    return "File does not exist on Server - " + job.Url();
}

// The file is written in pieces of this size, and libcurl hands over blocks of up to a quarter
// of it.
constexpr std::size_t kFileBuffer = 1 << 20;
constexpr long kReceiveBlock = kFileBuffer / 4;

bool OverCap(const DownloadJob& job, std::uint64_t bytes) {
    return bytes > job.MaxBytes();
}

struct Transfer {
    Transfer(DownloadJob& job, CURL* curl) : job(job), curl(curl) {}

    DownloadJob& job;
    CURL* curl;
    std::FILE* file = nullptr;
    // Outlives `file`, which is closed before the transfer is.
    std::unique_ptr<char[]> buffer;
    bool bodyStarted = false;
    // -1 while the server has not said how long the body is.
    std::int64_t announced = -1;
    std::uint64_t written = 0;
    // Set when the transfer is stopped on purpose with a text of our own.
    std::string failure;
    bool oversized = false;

    bool RefuseOversized() {
        failure = OversizedDownloadText(job.Url(), job.MaxBytes());
        oversized = true;
        return false;
    }

    // The headers of the final answer are in: check them and open the partial file.
    bool Begin() {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An error page is not the file, however long it is. Without a length the body runs to
        // the end of the connection and is capped as it streams.
        if (status >= 400 || length == 0) {
            failure = NotOnServer(job);
            return false;
        }
        if (length > 0) {
            if (OverCap(job, static_cast<std::uint64_t>(length))) {
                return RefuseOversized();
            }
            announced = length;
            job.SetSize(length);
        }
        file = std::fopen(job.Partial().c_str(), "wb");
        if (file == nullptr) {
            failure = kOpenDestFailed;
            return false;
        }
        // The default buffer of a few kilobytes costs a system call per block.
        buffer = std::make_unique<char[]>(kFileBuffer);
        std::setvbuf(file, buffer.get(), _IOFBF, kFileBuffer);
        return true;
    }

    // Returning less than the block size makes libcurl stop with CURLE_WRITE_ERROR.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        if (self.job.CancelRequested()) {
            return 0;
        }
        if (!self.bodyStarted) {
            self.bodyStarted = true;
            if (!self.Begin()) {
                return 0;
            }
        }
        if (OverCap(self.job, self.written + bytes)) {
            self.RefuseOversized();
            return 0;
        }
        if (std::fwrite(data, 1, bytes, self.file) != bytes) {
            return 0;
        }
        self.written += bytes;
        self.job.AddReceived(static_cast<std::int64_t>(bytes));
        return bytes;
    }
};

// CURL and CURLM may be the same type, so each handle kind gets its own deleter.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Runs the transfer on a multi handle so that a cancel can wake it at once, even while the server
// sends nothing. Returns the transfer's code; `cancelled` tells whether it was stopped by a cancel.
CURLcode Perform(DownloadJob& job, CURL* curl, bool& cancelled) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    job.AttachTransfer(multi.get());
    const std::optional<CURLcode> ended =
        RunTransfer(multi.get(), [&job] { return job.CancelRequested(); });
    cancelled = !ended;
    const CURLcode code = ended.value_or(CURLE_OK);
    job.DetachTransfer();
    curl_multi_remove_handle(multi.get(), curl);
    cancelled = cancelled || job.CancelRequested();
    return code;
}

struct Outcome {
    DownloadStatus status = DownloadStatus::Failed;
    std::string failure;
};

Outcome Failed(std::string failure) {
    return {DownloadStatus::Failed, std::move(failure)};
}

// Everything but the clean-up of the partial file: returns the result and the text to show.
Outcome Download(DownloadJob& job, const HttpLimits& limits) {
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return Failed(kOpenFailed);
    }
    Transfer transfer{job, curl.get()};
    ConfigureTransfer(curl.get(), job.Url(), limits);
    // Always from the server itself, never from a cache on the way.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    std::unique_ptr<curl_slist, ListDeleter> headerList(headers);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl.get(), CURLOPT_BUFFERSIZE, kReceiveBlock);

    bool cancelled = false;
    const CURLcode code = Perform(job, curl.get(), cancelled);
    const bool closed = transfer.file == nullptr || std::fclose(transfer.file) == 0;
    transfer.file = nullptr;

    if (cancelled) {
        return {DownloadStatus::Cancelled, ""};
    }
    if (!transfer.failure.empty()) {
        return {transfer.oversized ? DownloadStatus::TooLarge : DownloadStatus::Failed,
                transfer.failure};
    }
    if (code != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        // No answer at all: the address could not be opened.
        if (status == 0 && code != CURLE_OPERATION_TIMEDOUT) {
            return Failed(kOpenFailed);
        }
        return Failed(TransferErrorText(curl.get(), code, job.Url(), limits));
    }
    if (!transfer.bodyStarted) {
        // A successful answer without a body: no length or a length of 0 (or an empty error page).
        return Failed(NotOnServer(job));
    }
    if (!closed) {
        return Failed(curl_easy_strerror(CURLE_WRITE_ERROR));
    }
    const DownloadState state = job.State();
    if (transfer.announced >= 0 && state.received != state.size) {
        return Failed(curl_easy_strerror(CURLE_PARTIAL_FILE));
    }
    std::error_code error;
    std::filesystem::rename(job.Partial(), job.Destination(), error);
    if (error) {
        return Failed(kOpenDestFailed);
    }
    return {DownloadStatus::Done, ""};
}

} // namespace

std::string OversizedDownloadText(const std::string& url, std::uint64_t maxBytes) {
    constexpr std::uint64_t kMegabyte = 1u << 20;
    const std::string cap = maxBytes >= kMegabyte && maxBytes % kMegabyte == 0
                                ? std::to_string(maxBytes / kMegabyte) + " MB"
                                : std::to_string(maxBytes) + " bytes";
    return "File is larger than the limit of " + cap + " - " + url;
}

void RunDownload(DownloadJob& job, const HttpLimits& limits) {
    Outcome outcome;
    try {
        outcome = Download(job, limits);
    } catch (const std::exception&) {
        outcome = Failed(kOpenFailed);
    }
    if (outcome.status != DownloadStatus::Done) {
        std::error_code ignored;
        std::filesystem::remove(job.Partial(), ignored);
    }
    job.Finish(outcome.status, std::move(outcome.failure));
}

} // namespace qorsa::content
