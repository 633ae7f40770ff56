#pragma once
// The journal of the game files changed for a race. Before a writer changes a file it asks the
// journal to protect it: the original is copied to its backup and the pair (original, backup) is
// recorded in a small file that is flushed to disk before the change. While the journal holds a
// pair its backup is never overwritten, so a second launch before a restore, a crash or a kill at
// any step keeps the user's original. The return from the game and the next start-up both run
// RestoreFromJournal, which puts every original back and forgets the pair.
#include <filesystem>
#include <functional>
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
};

struct RestoreReport {
    int restored = 0;
    // Originals that could not be written back; they stay in the journal for the next try.
    std::vector<std::filesystem::path> failed;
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
    // backup or the journal cannot be written; the caller must then leave the file alone.
    bool Protect(const std::filesystem::path& original, const std::filesystem::path& backup,
                 AfterRestore after);

    // Protect for many files at once, with one journal write and one flush per folder instead
    // of one per file. Files it could not protect are left out of the journal; the writers'
    // own Protect calls then try them again (and skip the ones held).
    void ProtectAll(const std::vector<JournalEntry>& files);

    bool Holds(const std::filesystem::path& original) const;

    // Copies every backup over its original (last protected first), deletes backups as each
    // entry says, and forgets the entries that were put back. A pair whose backup has
    // disappeared cannot be put back and is forgotten. Safe to run again after a crash.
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

    bool Store(const std::vector<JournalEntry>& entries) const;

    std::filesystem::path m_file;
    std::function<void()> m_stepHook;
};

} // namespace qorsa::games
