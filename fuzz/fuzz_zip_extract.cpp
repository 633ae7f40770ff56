// Arbitrary bytes as a zip archive: extraction must not crash and must write nothing outside
// its folder.
#include "core/platform/zip_extract.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
    static const fs::path root = [] {
        auto dir = fs::temp_directory_path() / ("qorsa-fuzz-zip-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        return dir;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto archive = Root() / "in.zip";
    const auto folder = Root() / "out";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto result = qorsa::platform::ExtractZip(archive, folder);
    for (const auto& written : result.extracted) {
        const auto relative = fs::weakly_canonical(written).lexically_relative(fs::weakly_canonical(folder));
        if (relative.empty() || *relative.begin() == "..") {
            std::abort();
        }
    }
    // Only the archive and the output folder may exist beside each other.
    for (const auto& entry : fs::directory_iterator(Root())) {
        if (entry.path() != archive && entry.path() != folder) {
            std::abort();
        }
    }
    return 0;
}
