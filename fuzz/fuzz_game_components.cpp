// The "[COMPONENTS]" reader on arbitrary configuration file contents.
#include "core/games/install_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qorsa::games;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto key : {ComponentKey::Season, ComponentKey::Vehicles, ComponentKey::Tracks,
                     ComponentKey::Options, ComponentKey::Save, ComponentKey::Replay}) {
        const std::string dir = DirectoryText(text, key);
        // Always a backslash and then a piece of the file's own text.
        if (dir.empty() || dir[0] != '\\' ||
            (dir.size() > 1 && text.find(std::string_view(dir).substr(1)) == text.npos)) {
            std::abort();
        }
    }
    return 0;
}
