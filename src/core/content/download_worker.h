#pragma once
#include "core/content/download_job.h"
#include "core/content/http_client.h"

namespace qorsa::content {

// The body of a download worker thread: fetches the job's url into its partial file, replaces the
// destination with it when every announced byte has arrived, and ends the job with its result and
// the text to show on failure. Never throws.
void RunDownload(DownloadJob& job, const HttpLimits& limits = {});

} // namespace qorsa::content
