/*
 * Copies the running program to a second file in a given folder and starts that copy in update
 * mode. The copy goes to a ".part" name first and takes its final name by a rename, and the
 * process runner sees only the finished file.
 */
#include "core/lobby/update_copy.h"

#include <system_error>

namespace qorsa::lobby {

std::filesystem::path UpdateCopyPath(const std::filesystem::path& programFile,
                                     const std::filesystem::path& folder) {
    return folder / ("QORSA2_update" + programFile.extension().string());
}

std::string AutoUpdateCommandLine(int updateNumber) {
    return " -AUTO_UPDATE =" + std::to_string(updateNumber);
}

// `forwardedArguments` is appended with no blank between, so it must begin with one: 7 and " -x"
// give " -AUTO_UPDATE =7 -x", while "-x" would run into the number.
bool StartUpdateCopy(const std::filesystem::path& programFile, const std::filesystem::path& folder,
                     int updateNumber, platform::ProcessRunner& runner,
                     const std::string& forwardedArguments) {
    namespace fs = std::filesystem;
    const fs::path target = UpdateCopyPath(programFile, folder);
    fs::path partial = target;
    partial += ".part";
    std::error_code ec;
    // Never leave a half-written program under the name that gets started.
    fs::copy_file(programFile, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        fs::rename(partial, target, ec);
    }
    if (ec) {
        fs::remove(partial, ec);
        return false;
    }
    platform::ProcessSpec request;
    request.program = target;
    request.commandLine = AutoUpdateCommandLine(updateNumber) + forwardedArguments;
    request.workingFolder = programFile.parent_path();
    return runner.Start(request).has_value();
}

} // namespace qorsa::lobby
