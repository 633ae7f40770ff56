#include "core/games/race_journal.h"

#include "core/games/race_journal_files.h"
#include "core/platform/user_folders.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

namespace qorsa::games {

namespace fs = std::filesystem;

namespace {

// Journal text: a header line, then per entry a line "<kind> <length> <length>" followed by the
// two paths' bytes and a line feed. Lengths keep paths with any bytes unambiguous.
constexpr std::string_view kHeader = "QORSA race journal 1\n";

bool ReadNumber(std::string_view& text, std::size_t& value) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
    return true;
}

bool Expect(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

std::vector<JournalEntry> Parse(std::string_view text) {
    std::vector<JournalEntry> entries;
    if (text.substr(0, kHeader.size()) != kHeader) {
        return entries;
    }
    text.remove_prefix(kHeader.size());
    while (!text.empty()) {
        const char kind = text.front();
        text.remove_prefix(1);
        std::size_t originalLength = 0;
        std::size_t backupLength = 0;
        if ((kind != 'D' && kind != 'K') || !Expect(text, ' ') ||
            !ReadNumber(text, originalLength) || !Expect(text, ' ') ||
            !ReadNumber(text, backupLength) || !Expect(text, '\n') ||
            text.size() < originalLength + backupLength + 1) {
            break;
        }
        JournalEntry entry;
        entry.original = fs::path(std::string(text.substr(0, originalLength)));
        entry.backup = fs::path(std::string(text.substr(originalLength, backupLength)));
        entry.after = kind == 'K' ? AfterRestore::KeepBackup : AfterRestore::DeleteBackup;
        text.remove_prefix(originalLength + backupLength);
        if (!Expect(text, '\n')) {
            break;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string Format(const std::vector<JournalEntry>& entries) {
    std::string text(kHeader);
    for (const auto& entry : entries) {
        const std::string original = entry.original.string();
        const std::string backup = entry.backup.string();
        text += entry.after == AfterRestore::KeepBackup ? 'K' : 'D';
        text += ' ';
        text += std::to_string(original.size());
        text += ' ';
        text += std::to_string(backup.size());
        text += '\n';
        text += original;
        text += backup;
        text += '\n';
    }
    return text;
}

fs::path Normal(const fs::path& p) {
    std::error_code ec;
    auto abs = fs::absolute(p, ec);
    return (ec ? p : abs).lexically_normal();
}

} // namespace

fs::path DefaultRaceJournalFile(const platform::UserEnvironment& env) {
    return env.DataHome() / "qorsa" / "race-journal";
}

RaceJournal::RaceJournal(fs::path journalFile) : m_file(std::move(journalFile)) {}

std::vector<JournalEntry> RaceJournal::Entries() const {
    const auto text = ReadFileBytes(m_file);
    return text ? Parse(*text) : std::vector<JournalEntry>{};
}

bool RaceJournal::Store(const std::vector<JournalEntry>& entries) const {
    std::error_code ec;
    if (entries.empty()) {
        fs::remove(m_file, ec);
        if (ec) {
            return false;
        }
        SyncFolder(m_file.parent_path());
        return true;
    }
    if (!m_file.parent_path().empty()) {
        fs::create_directories(m_file.parent_path(), ec);
    }
    return WriteFileAtomic(m_file, Format(entries));
}

bool RaceJournal::Holds(const fs::path& original) const {
    const auto key = Normal(original);
    const auto entries = Entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const JournalEntry& e) { return Normal(e.original) == key; });
}

bool RaceJournal::Protect(const fs::path& original, const fs::path& backup, AfterRestore after) {
    Step();
    if (Holds(original)) {
        return true;
    }
    if (!FileExists(original)) {
        return true;
    }
    // The backup is complete on disk before the journal names it: a crash in between leaves an
    // untouched original and a spare copy, never a journal entry pointing at a partial backup.
    if (!CopyFileAtomic(original, backup)) {
        return false;
    }
    Step();
    auto entries = Entries();
    entries.push_back({Normal(original), Normal(backup), after});
    const bool stored = Store(entries);
    Step();
    return stored;
}

void RaceJournal::ProtectAll(const std::vector<JournalEntry>& files) {
    Step();
    auto entries = Entries();
    std::vector<fs::path> held;
    held.reserve(entries.size());
    for (const auto& e : entries) {
        held.push_back(Normal(e.original));
    }
    std::vector<JournalEntry> added;
    std::set<fs::path> folders;
    for (const auto& file : files) {
        const auto original = Normal(file.original);
        if (std::find(held.begin(), held.end(), original) != held.end() || !FileExists(original)) {
            continue;
        }
        const auto backup = Normal(file.backup);
        // Written now, flushed together below: one flush instead of one per file.
        if (!CopyFileAtomic(original, backup, FolderSync::Deferred)) {
            continue;
        }
        held.push_back(original);
        added.push_back({original, backup, file.after});
        folders.insert(backup.parent_path());
    }
    if (added.empty()) {
        return;
    }
    // Every backup, bytes and name, is on disk before the journal names it: one flush of the
    // file system (the backups sit beside the game files), else each backup and folder.
    if (!SyncFileSystems(folders)) {
        for (const auto& entry : added) {
            SyncFile(entry.backup);
        }
        for (const auto& folder : folders) {
            SyncFolder(folder);
        }
    }
    Step();
    entries.insert(entries.end(), added.begin(), added.end());
    Store(entries);
    Step();
}

RestoreReport RaceJournal::RestoreFromJournal() {
    RestoreReport report;
    auto entries = Entries();
    std::vector<JournalEntry> kept;
    // Last protected first, so that a file protected twice under two names ends as the first
    // original.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto& entry = *it;
        // New versions that a crash left half written beside the files.
        for (const auto& file : {entry.original, entry.backup}) {
            const auto partial = fs::path(file) += ".qorsa-new";
            std::error_code ec;
            if (fs::is_regular_file(partial, ec)) {
                fs::remove(partial, ec);
            }
        }
        if (!FileExists(entry.backup)) {
            continue;
        }
        if (!CopyFileAtomic(entry.backup, entry.original, FolderSync::Later)) {
            report.failed.push_back(entry.original);
            kept.insert(kept.begin(), entry);
            continue;
        }
        ++report.restored;
        Step();
    }
    // The originals' new names are on disk before the journal forgets them, and the journal
    // forgets the restored pairs before any backup is deleted: a crash between the two leaves a
    // spare backup, not an entry whose backup is gone.
    std::set<fs::path> folders;
    for (const auto& entry : entries) {
        folders.insert(entry.original.parent_path());
    }
    for (const auto& folder : folders) {
        SyncFolder(folder);
    }
    if (!Store(kept)) {
        return report;
    }
    Step();
    for (const auto& entry : entries) {
        const bool stillHeld = std::any_of(kept.begin(), kept.end(), [&](const JournalEntry& k) {
            return k.original == entry.original;
        });
        if (!stillHeld && entry.after == AfterRestore::DeleteBackup) {
            std::error_code ec;
            fs::remove(entry.backup, ec);
            Step();
        }
    }
    return report;
}

} // namespace qorsa::games
