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

// Journal text: a header line, then per entry a line "<kind><state> <mode> <length> <length>
// <length>" followed by the original's, the backup's and the link's bytes and a line feed.
// Lengths keep paths with any bytes unambiguous. The first version had "<kind> <length>
// <length>" and the two paths; it is still read, as a journal may outlive an update.
constexpr std::string_view kHeader = "QORSA race journal 2\n";
constexpr std::string_view kHeaderV1 = "QORSA race journal 1\n";

bool ReadNumber(std::string_view& text, std::size_t& value, int base = 10) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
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

// The head of one entry: kind, state and mode (version 2 only) and the lengths of its texts.
struct EntryHead {
    JournalEntry entry;
    std::size_t lengths[3] = {0, 0, 0};
};

std::optional<EntryHead> ReadHead(std::string_view& text, bool v1) {
    EntryHead head;
    if (text.empty() || (text.front() != 'D' && text.front() != 'K')) {
        return std::nullopt;
    }
    head.entry.after = text.front() == 'K' ? AfterRestore::KeepBackup : AfterRestore::DeleteBackup;
    text.remove_prefix(1);
    if (!v1) {
        if (text.empty() || (text.front() != 'H' && text.front() != 'P')) {
            return std::nullopt;
        }
        head.entry.held = text.front() == 'H';
        text.remove_prefix(1);
        std::size_t mode = 0;
        if (!Expect(text, ' ')) {
            return std::nullopt;
        }
        if (!Expect(text, '-')) {
            if (!ReadNumber(text, mode, 8) || mode > 07777) {
                return std::nullopt;
            }
            head.entry.mode = static_cast<std::uint32_t>(mode);
        }
    }
    for (int i = 0; i < (v1 ? 2 : 3); ++i) {
        if (!Expect(text, ' ') || !ReadNumber(text, head.lengths[i])) {
            return std::nullopt;
        }
    }
    if (!Expect(text, '\n')) {
        return std::nullopt;
    }
    return head;
}

std::vector<JournalEntry> Parse(std::string_view text) {
    std::vector<JournalEntry> entries;
    const bool v1 = text.substr(0, kHeaderV1.size()) == kHeaderV1;
    if (!v1 && text.substr(0, kHeader.size()) != kHeader) {
        return entries;
    }
    text.remove_prefix(kHeader.size());
    while (!text.empty()) {
        auto head = ReadHead(text, v1);
        if (!head) {
            break;
        }
        const auto [o, b, l] = head->lengths;
        if (text.size() < o + b + l + 1 || text[o + b + l] != '\n') {
            break;
        }
        JournalEntry& entry = head->entry;
        entry.original = fs::path(std::string(text.substr(0, o)));
        entry.backup = fs::path(std::string(text.substr(o, b)));
        entry.linkText = std::string(text.substr(o + b, l));
        text.remove_prefix(o + b + l + 1);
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
        text += entry.held ? 'H' : 'P';
        text += ' ';
        if (entry.mode) {
            char octal[8] = {};
            const auto r = std::to_chars(octal, octal + sizeof octal, *entry.mode, 8);
            text.append(octal, r.ptr);
        } else {
            text += '-';
        }
        for (const std::size_t length : {original.size(), backup.size(), entry.linkText.size()}) {
            text += ' ';
            text += std::to_string(length);
        }
        text += '\n';
        text += original;
        text += backup;
        text += entry.linkText;
        text += '\n';
    }
    return text;
}

fs::path Normal(const fs::path& p) {
    std::error_code ec;
    auto abs = fs::absolute(p, ec);
    return (ec ? p : abs).lexically_normal();
}

bool HeldIn(const std::vector<JournalEntry>& entries, const fs::path& original) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const JournalEntry& e) { return e.held && e.original == original; });
}

// What a crash can leave beside an entry's files: half-written new versions and downloads.
void RemoveLeftovers(const JournalEntry& entry) {
    for (const auto& file : {entry.original, WriteTarget(entry.original), entry.backup}) {
        for (const char* suffix : {".qorsa-new", ".qorsa-part"}) {
            const auto leftover = Beside(file, suffix);
            std::error_code ec;
            if (fs::is_regular_file(fs::symlink_status(leftover, ec))) {
                fs::remove(leftover, ec);
            }
        }
    }
}

// Flushes what was written with FolderSync::Deferred: one flush of each file system that holds
// `folders`, else each file and folder on its own.
void Flush(const std::set<fs::path>& folders, const std::vector<fs::path>& files) {
    if (SyncFileSystems(folders)) {
        return;
    }
    for (const auto& file : files) {
        SyncFile(file);
    }
    for (const auto& folder : folders) {
        SyncFolder(folder);
    }
}

} // namespace

fs::path DefaultRaceJournalFile(const platform::UserEnvironment& env) {
    return env.DataHome() / "qorsa" / "race-journal";
}

RaceJournal::RaceJournal(fs::path journalFile) : m_file(std::move(journalFile)) {}

const std::vector<JournalEntry>& RaceJournal::Current() const {
    const FileStamp stamp = StampOf(m_file);
    if (!m_loaded || !(stamp == m_stamp)) {
        const auto text = stamp.exists ? ReadFileBytes(m_file) : std::nullopt;
        m_entries = text ? Parse(*text) : std::vector<JournalEntry>{};
        m_stamp = stamp;
        m_loaded = true;
    }
    return m_entries;
}

std::vector<JournalEntry> RaceJournal::Entries() const {
    return Current();
}

bool RaceJournal::Empty() const {
    return Current().empty();
}

bool RaceJournal::Store(const std::vector<JournalEntry>& entries, bool durable) {
    std::error_code ec;
    bool ok = true;
    if (entries.empty()) {
        fs::remove(m_file, ec);
        ok = !ec;
        if (ok && durable) {
            SyncFolder(m_file.parent_path());
        }
    } else {
        if (!m_file.parent_path().empty()) {
            fs::create_directories(m_file.parent_path(), ec);
        }
        ok = WriteFileAtomic(m_file, Format(entries),
                             durable ? FolderSync::Now : FolderSync::Deferred);
    }
    // What is on disk now, written or not.
    m_loaded = false;
    if (ok) {
        m_entries = entries;
        m_stamp = StampOf(m_file);
        m_loaded = true;
    }
    return ok;
}

bool RaceJournal::Holds(const fs::path& original) const {
    return HeldIn(Current(), Normal(original));
}

bool RaceJournal::Protect(const fs::path& original, const fs::path& backup, AfterRestore after) {
    Step();
    if (Holds(original) || !FileExists(original)) {
        return true;
    }
    return ProtectNew({{original, backup, after}}) && Holds(original);
}

bool RaceJournal::ProtectAll(const std::vector<JournalEntry>& files) {
    Step();
    return ProtectNew(files);
}

bool RaceJournal::ProtectNew(const std::vector<JournalEntry>& files) {
    const std::vector<JournalEntry>& current = Current();
    std::vector<JournalEntry> added;
    for (const auto& file : files) {
        const auto original = Normal(file.original);
        if (HeldIn(current, original) || HeldIn(added, original) || !FileExists(original)) {
            continue;
        }
        added.push_back({original, Normal(file.backup), file.after, true, FileMode(original),
                         LinkText(original)});
    }
    if (added.empty()) {
        return true;
    }
    std::vector<JournalEntry> entries = current;
    // Named before any backup is made, so that a restore after a kill at any later step finds
    // and deletes what was made. A protection cut short earlier is begun again.
    std::erase_if(entries,
                  [&](const JournalEntry& e) { return !e.held && HeldIn(added, e.original); });
    std::vector<JournalEntry> planned = entries;
    for (auto entry : added) {
        entry.held = false;
        planned.push_back(std::move(entry));
    }
    if (!Store(planned, false)) {
        return false;
    }
    Step();
    std::set<fs::path> folders;
    std::vector<fs::path> backups;
    std::vector<JournalEntry> made;
    for (const auto& entry : added) {
        // A backup that goes after the race starts as a second name of the original, which the
        // writer then replaces by a new file (SeparateBackups copies what it did not replace);
        // a backup that stays is a copy. Written now, flushed together below.
        const bool linked = entry.after == AfterRestore::DeleteBackup &&
                            LinkFileAtomic(entry.original, entry.backup);
        if (linked ||
            CopyFileAtomic(entry.original, entry.backup, FolderSync::Deferred, entry.mode)) {
            made.push_back(entry);
            folders.insert(entry.backup.parent_path());
            backups.push_back(entry.backup);
        }
        Step();
    }
    // Every backup, bytes and name, is on disk before the journal holds it (the backups sit
    // beside the game files: mostly one file system).
    Flush(folders, backups);
    entries.insert(entries.end(), made.begin(), made.end());
    const bool stored = Store(entries, true);
    Step();
    return stored;
}

std::vector<fs::path> RaceJournal::SeparateBackups() {
    std::set<fs::path> folders;
    std::vector<fs::path> copies;
    std::vector<fs::path> failed;
    for (const auto& entry : Current()) {
        if (!entry.held || !SameFile(entry.backup, WriteTarget(entry.original))) {
            continue;
        }
        if (CopyFileAtomic(entry.backup, entry.backup, FolderSync::Deferred, entry.mode)) {
            folders.insert(entry.backup.parent_path());
            copies.push_back(entry.backup);
        } else {
            failed.push_back(entry.original);
        }
        Step();
    }
    Flush(folders, copies);
    return failed;
}

bool RaceJournal::PutBack(const JournalEntry& entry, std::vector<fs::path>& deleteLater,
                          int& error) {
    if (!entry.linkText.empty() && !RestoreLink(entry.original, entry.linkText)) {
        error = errno;
        return false;
    }
    // A backup that goes is renamed into place: no room needed, and no copy to delete.
    if (entry.after == AfterRestore::DeleteBackup &&
        RenameOver(entry.backup, entry.original, entry.mode)) {
        return true;
    }
    if (!CopyFileAtomic(entry.backup, entry.original, FolderSync::Deferred, entry.mode)) {
        error = errno;
        return false;
    }
    if (entry.after == AfterRestore::DeleteBackup) {
        deleteLater.push_back(entry.backup);
    }
    return true;
}

RestoreReport RaceJournal::RestoreFromJournal() {
    RestoreReport report;
    const std::vector<JournalEntry> entries = Current();
    if (entries.empty()) {
        return report;
    }
    std::vector<JournalEntry> kept;
    std::vector<fs::path> deleteLater;
    std::set<fs::path> folders;
    std::vector<fs::path> written;
    // Last protected first, so that a file protected twice under two names ends as the first
    // original.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const JournalEntry& entry = *it;
        RemoveLeftovers(entry);
        std::error_code ec;
        if (!entry.held) {
            // The original was never changed; its backup may be partial.
            if (entry.after == AfterRestore::DeleteBackup) {
                fs::remove(entry.backup, ec);
            }
            Step();
            continue;
        }
        if (!FileExists(entry.backup)) {
            continue;
        }
        int error = 0;
        if (!PutBack(entry, deleteLater, error)) {
            report.failed.push_back(entry.original);
            report.diskFull = report.diskFull || IsDiskFull(error);
            kept.insert(kept.begin(), entry);
            continue;
        }
        const fs::path target = WriteTarget(entry.original);
        folders.insert(target.parent_path());
        folders.insert(entry.backup.parent_path());
        written.push_back(target);
        ++report.restored;
        Step();
    }
    // The originals are on disk before a copied backup goes and before the journal forgets
    // them; a crash in between puts the same bytes back once more.
    Flush(folders, written);
    for (const auto& backup : deleteLater) {
        std::error_code ec;
        fs::remove(backup, ec);
        Step();
    }
    Store(kept, true);
    Step();
    return report;
}

} // namespace qorsa::games
