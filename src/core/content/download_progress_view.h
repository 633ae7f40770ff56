#pragma once
// Where a waited download shows its progress: a progress bar and a status text.
#include <cstdint>
#include <string>

namespace qorsa::content {

class DownloadProgressView {
public:
    virtual ~DownloadProgressView() = default;
    // The number of the job being waited for, before the wait begins: a window that shows the
    // progress cancels this job when the user closes it.
    virtual void SetJob(int job) { (void)job; }
    // The bar runs from 0 to `maximum` bytes.
    virtual void SetProgressRange(std::int64_t maximum) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
};

} // namespace qorsa::content
