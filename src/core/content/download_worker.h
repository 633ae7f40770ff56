#pragma once
#include "core/content/download_job.h"
#include "core/content/http_client.h"

#include <cstdint>
#include <string>

namespace qorsa::content {

// The user's text for a download stopped at its cap: names the cap and the address.
std::string OversizedDownloadText(const std::string& url, std::uint64_t maxBytes);

// The body of a download worker thread: fetches the job's url into its partial file, replaces the
// destination with it when every announced byte has arrived, and ends the job with its result and
// the text to show on failure. A body larger than the job's cap, announced or counted as it
// arrives (a server that sends no length), stops the transfer and leaves no file. Never throws.
void RunDownload(DownloadJob& job, const HttpLimits& limits = {});

} // namespace qorsa::content
