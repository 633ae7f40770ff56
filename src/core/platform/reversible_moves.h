#pragma once
// Renames into a folder that can all be taken back: every folder made on the way is remembered,
// and what a move replaces waits in a folder aside until the moves are kept or taken back.
#include <filesystem>
#include <vector>

namespace qorsa::platform {

class ReversibleMoves {
public:
    // `aside` holds what the moves replace; it must exist and be on the same disk as `folder`.
    ReversibleMoves(std::filesystem::path folder, std::filesystem::path aside)
        : m_folder(std::move(folder)), m_aside(std::move(aside)) {}

    // Creates `dir` and its missing parents below the folder, each one remembered.
    bool MakeFolders(const std::filesystem::path& dir);
    // Renames `from` to `target`; what stands at `target`, file or folder, is moved aside first.
    // On failure nothing of this move is left changed.
    bool Move(const std::filesystem::path& from, const std::filesystem::path& target);
    // Takes every move and every folder made back, latest first.
    void TakeBack();

private:
    struct Change {
        std::filesystem::path target;
        // Where the replaced file or folder waits; empty when none was replaced.
        std::filesystem::path previous;
    };
    std::filesystem::path m_folder;
    std::filesystem::path m_aside;
    std::vector<Change> m_changes;
};

} // namespace qorsa::platform
