/*
 * Folder creation and renames share one journal, m_changes, and each adds its entry only after its
 * own disk step has succeeded. TakeBack walks that journal backwards, because a folder can be
 * removed only once what was later moved into it is gone. Call MakeFolders before Move, since a
 * rename needs the target's parent to exist.
 */
#include "core/platform/reversible_moves.h"

#include <string>
#include <system_error>

namespace qorsa::platform {
namespace fs = std::filesystem;

bool ReversibleMoves::MakeFolders(const fs::path& dir) {
    std::vector<fs::path> missing;
    std::error_code ec;
    // Climbs from the deepest folder, so the list is child first and is created in reverse: for
    // a/b/c with only a present it holds c, b, and b is made first.
    for (fs::path p = dir; p != m_folder && !fs::exists(fs::symlink_status(p, ec));
         p = p.parent_path()) {
        if (p == p.parent_path()) {
            return false;
        }
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, ec) || ec) {
            return false;
        }
        m_changes.push_back({*it, {}});
    }
    return fs::is_directory(dir, ec);
}

bool ReversibleMoves::Move(const fs::path& from, const fs::path& target) {
    std::error_code ec;
    Change change{target, {}};
    if (fs::exists(fs::symlink_status(target, ec))) {
        // The journal's length serves as the name aside: with three changes recorded, the replaced
        // item waits as "3".
        change.previous = m_aside / std::to_string(m_changes.size());
        fs::rename(target, change.previous, ec);
        if (ec) {
            return false;
        }
    }
    fs::rename(from, target, ec);
    if (ec) {
        if (!change.previous.empty()) {
            fs::rename(change.previous, target, ec);
        }
        return false;
    }
    m_changes.push_back(std::move(change));
    return true;
}

void ReversibleMoves::TakeBack() {
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
        std::error_code ec;
        fs::remove(it->target, ec);
        if (!it->previous.empty()) {
            fs::rename(it->previous, it->target, ec);
        }
    }
    m_changes.clear();
}

} // namespace qorsa::platform
