#pragma once
// The step that follows the server's refusal of this version: the program is copied beside
// itself as the update copy, which is started in update mode.
#include "core/platform/process.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qorsa::lobby {

// "QORSA2_update" with the program file's own suffix (".exe" on Windows, none on Linux), in
// `folder` (the program's run-time folder).
std::filesystem::path UpdateCopyPath(const std::filesystem::path& programFile,
                                     const std::filesystem::path& folder);

// The command line of the update copy: " -AUTO_UPDATE =" and the update number.
std::string AutoUpdateCommandLine(int updateNumber);

// Copies `programFile` to the update copy in `folder` (written beside it, then renamed over any
// old copy) and starts it with `forwardedArguments` after the update number. False when the copy
// or the start failed.
// A refusal of the client that a failed update started again.
inline constexpr const char* kUpdateFailedText =
    "This version of QORSA is too old for the lobby and the update failed. Please try again later.";

bool StartUpdateCopy(const std::filesystem::path& programFile, const std::filesystem::path& folder,
                     int updateNumber, platform::ProcessRunner& runner,
                     const std::string& forwardedArguments = {});

} // namespace qorsa::lobby
