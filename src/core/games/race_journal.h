#pragma once
// The journal of the game files changed for a race. Before a writer changes a file it asks the
// journal to protect it: the original is copied to its backup and the pair (original, backup) is
// recorded in a small file that is flushed to disk before the change. While the journal holds a
// pair its backup is never overwritten, so a second launch before a restore, a crash or a kill at
// any step keeps the user's original. The return from the game and the next start-up both run
// RestoreFromJournal, which puts every original back - bytes, permission bits and a symbolic link
// as it was - and forgets the pair. A pair is named in the journal before its backup is made, so
// a restore also clears the backups and temporary files of a protection that was cut short.
#include "core/games/race_journal_files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorsa::platform {
struct UserEnvironment;
}

namespace qorsa::games {

enum class AfterRestore {
    DeleteBackup, // player profiles, vehicle files and the files without a named backup
    KeepBackup,   // the menu script and the game database keep their backups
};

struct JournalEntry {
    std::filesystem::path original;
    std::filesystem::path backup;
    AfterRestore after = AfterRestore::DeleteBackup;
    // False while the backup is being made: it may be partial, so it is never put back, and a
    // restore deletes it (a backup that stays is made atomically and is whole either way).
    bool held = true;
    // The original's permission bits (of the file a link points to); nullopt when not recorded.
    std::optional<std::uint32_t> mode = std::nullopt;
    // What the original said when it was a symbolic link; empty for a plain file.
    std::string linkText = {};
};

struct RestoreReport {
    int restored = 0;
    // Originals that could not be written back; they stay in the journal for the next try.
    std::vector<std::filesystem::path> failed;
    // One of them failed for want of room on its disk.
    bool diskFull = false;
};

// The journal's place: the user's data folder + "qorsa/race-journal".
std::filesystem::path DefaultRaceJournalFile(const platform::UserEnvironment& env);

class RaceJournal {
public:
    explicit RaceJournal(std::filesystem::path journalFile);

    // Makes sure `original` can be given back after the race. When the journal already holds
    // it, nothing happens: its backup is the true original. A file that does not exist needs no
    // protection. Otherwise the original is copied (atomically) to `backup`, replacing an older
    // backup that the journal does not hold, and the pair is recorded durably. False when the
    // backup or the journal cannot be written; the caller must then leave the file alone. A
    // protected original is only ever replaced (WriteFileAtomic), never written in place, until
    // SeparateBackups has run: its backup may still be a second name of the same file.
    bool Protect(const std::filesystem::path& original, const std::filesystem::path& backup,
                 AfterRestore after);

    // Protect for many files at once: one journal write names them all, their backups are
    // flushed with one flush per file system, and one durable journal write holds them. Files it
    // could not back up are left out; the writers' own Protect calls then try them again (and
    // skip the ones held). False when the journal cannot be written: nothing was changed then.
    bool ProtectAll(const std::vector<JournalEntry>& files);

    // A backup that goes after the race is made as a second name of its original, to be
    // replaced by the writer's new version. Before anything may write an original in place (the
    // game), the originals no writer replaced give their backups a copy of their own. The
    // originals whose backup could not be copied (a full disk): they must not be written.
    std::vector<std::filesystem::path> SeparateBackups();

    bool Holds(const std::filesystem::path& original) const;
    bool Empty() const;

    // Puts every backup back over its original (last protected first): a backup that goes is
    // renamed into place, which needs no free space; one that stays is copied. Then forgets the
    // entries that were put back. A pair whose backup has disappeared was put back already (or
    // cannot be) and is forgotten. Safe to run again after a crash at any step.
    RestoreReport RestoreFromJournal();

    // The entries as stored; an unreadable or damaged journal reads as far as it is intact.
    std::vector<JournalEntry> Entries() const;

    const std::filesystem::path& File() const { return m_file; }

    // Called before protecting a file and after each step that changes the disk; tests stop a
    // launch or a restore there, as a crash or a kill would.
    void SetStepHook(std::function<void()> hook) { m_stepHook = std::move(hook); }

private:
    void Step() const {
        if (m_stepHook) {
            m_stepHook();
        }
    }

    // The entries as stored, read again only when the file changed since this object read or
    // wrote it.
    const std::vector<JournalEntry>& Current() const;
    // `durable`: flushed with its folder before it returns; otherwise only written (a kill keeps
    // it, a power cut may not).
    bool Store(const std::vector<JournalEntry>& entries, bool durable);
    bool ProtectNew(const std::vector<JournalEntry>& files);
    // One entry back in place; the backup to delete once the copy is on disk, if any.
    bool PutBack(const JournalEntry& entry, std::vector<std::filesystem::path>& deleteLater,
                 int& error);

    std::filesystem::path m_file;
    std::function<void()> m_stepHook;
    mutable std::vector<JournalEntry> m_entries;
    mutable FileStamp m_stamp;
    mutable bool m_loaded = false;
};

} // namespace qorsa::games
