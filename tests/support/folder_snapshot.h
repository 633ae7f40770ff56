#pragma once
// Every file below a folder with its bytes (folders as "/"), to show that a step left a folder
// exactly as it was.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace qorsa::test {

inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string bytes = "/";
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        files[std::filesystem::relative(e.path(), root).string()] = std::move(bytes);
    }
    return files;
}

} // namespace qorsa::test
