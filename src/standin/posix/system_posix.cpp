#include "standin/system.h"

#include "core/platform/path_resolver.h"

#include <unistd.h>

namespace qorsa::standin {

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

std::filesystem::path ResolveBelow(const std::filesystem::path& folder,
                                   std::string_view windowsRelative) {
    // Only relative lookups below the folder are made, so drive C does not matter here.
    const platform::PathResolver paths(folder);
    return paths.ResolveUnder(folder, windowsRelative);
}

} // namespace qorsa::standin
