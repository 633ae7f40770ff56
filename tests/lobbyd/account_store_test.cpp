// The account stores behind the lobby: the same rules in memory, in SQLite and in PostgreSQL; one
// transaction per round seen from a second process; the schema version and the migration of a
// version 1 lobby; the import of a SQLite lobby; and PostgreSQL under concurrent registration and
// an outage.
#include "lobbyd/account_store.h"
#include "lobbyd_harness.h"
#include "support/postgres_server.h"
#include "support/temp_folder.h"
#include "version1_lobby.h"

#include "core/platform/sqlite_db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace qorsa::lobbyd;
using qorsa::lobbyd::testing::Version1Account;
using qorsa::platform::SqliteDb;
using qorsa::platform::SqliteStatement;
using qorsa::test::PostgresValue;

namespace {

std::string Pragma(const SqliteDb& db, const char* sql) {
    SqliteStatement st(db, sql);
    std::string out;
    while (st.Step() == SQLITE_ROW) {
        out += st.Column(st.ColumnType(3) == SQLITE_NULL ? 0 : 3) + "\n";
    }
    return out;
}

// The naming contract that the memory store and both database engines must meet. It needs an empty
// store, because the first registration must succeed and the team count is compared with exactly
// 1.
void CheckNameRules(AccountStore& store) {
    ASSERT_EQ(store.Register({"Ace", "hash-a", "R", "e", 1, 2, 3}), AccountStore::Status::Ok);
    EXPECT_EQ(store.Register({"ACE", "hash-b", "", "", 1, 1, 1}), AccountStore::Status::NameTaken);
    EXPECT_TRUE(store.NameTaken("aCe"));
    // Uniqueness ignores case but lookup does not: "ACE" is refused because of "Ace", yet "ace"
    // finds no account.
    EXPECT_FALSE(store.Find("ace"));
    const auto found = store.FindCredentials("Ace");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->passwordHash, "hash-a");
    EXPECT_EQ(found->account.downloadSpeed, 3);
    EXPECT_TRUE(store.SetPasswordHash("Ace", "hash-c"));
    // A setter also matches the exact spelling, so this write for "ace" must leave the status of
    // "Ace" empty.
    store.SetUserStatus("ace", "x");
    EXPECT_EQ(store.Find("Ace")->userStatus, "");
    EXPECT_TRUE(store.AddOnlineRace("Ace"));
    EXPECT_TRUE(store.Commit());
    EXPECT_EQ(store.FindCredentials("Ace")->passwordHash, "hash-c");
    EXPECT_EQ(store.Find("Ace")->totalRaces, 1);
    EXPECT_EQ(store.AddTeam({"Red", "Ace", "Ace Bob"}), AccountStore::Status::Ok);
    EXPECT_EQ(store.AddTeam({"RED", "", ""}), AccountStore::Status::NameTaken);
    ASSERT_EQ(store.Teams().size(), 1u);

    // Names and texts are single-byte text in the client's code page: kept byte for byte, and
    // only ASCII letters fold.
    const std::string name = "J\xFCrgen";
    // A lone 0xE9 byte is not valid UTF-8, so this name and text would fail in a store that
    // insisted on Unicode.
    ASSERT_EQ(store.Register({name, "h", "Ren\xE9", "", 1, 1, 1}), AccountStore::Status::Ok);
    EXPECT_TRUE(store.NameTaken("j\xFCRGEN"));
    // 0xDC is the capital of 0xFC in Latin-1. Folding beyond ASCII would make the two names equal
    // and wrongly report this one as taken.
    EXPECT_FALSE(store.NameTaken("J\xDCrgen"));
    ASSERT_TRUE(store.Find(name));
    EXPECT_EQ(store.Find(name)->realName, "Ren\xE9");
    EXPECT_TRUE(store.Commit());
}

// Accounts made before names were compared by their look; the first two both look like "alice".
const std::vector<Version1Account> kLookAlikes = {
    {"ali\xAD"
     "ce",
     "hash-soft-hyphen", 3},
    {"AL\xAD"
     "ICE",
     "hash-upper", 0},
    {"bob\xA0", "hash-no-break-space", 1},
    {"Dan ", "hash-trailing-blank", 0},
    {"\x81"
     "Eve",
     "hash-unassigned", 0},
};

// Every old account keeps its name, login and career, and no new name may look like one of
// them.
void CheckLookAlikesOfOldAccounts(AccountStore& store) {
    // Expects a store that already holds kLookAlikes, put there by Import or by a version 1
    // database. Accounts are looked up by their exact bytes, so the two that look like "alice"
    // must each return their own hash.
    for (const auto& old : kLookAlikes) {
        const auto found = store.FindCredentials(old.name);
        ASSERT_TRUE(found) << old.name;
        EXPECT_EQ(found->passwordHash, old.passwordHash);
        EXPECT_EQ(found->account.name, old.name);
        EXPECT_EQ(found->account.totalRaces, old.totalRaces);
    }
    // The look only blocks new names and never serves as a login: two accounts look like "alice",
    // but neither is spelled that way.
    EXPECT_FALSE(store.FindCredentials("alice"));
    // What counts as the same look: "bob" with a trailing no-break space blocks "Bob", "Dan" with
    // a trailing blank blocks "dan", and 0x81 before "Eve" is ignored. A blank inside a name does
    // count, so "al ice" stays free beside "alice".
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {
        {"alice", true}, {"ALICE", true},   {"Bob", true},    {"dan", true},
        {"eve", true},   {"al ice", false}, {"bobby", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.NameTaken(c.name), c.taken) << c.name;
        // Register must agree with NameTaken. The free names really are created here, and the
        // version 1 test later relies on "al ice" being in the database.
        EXPECT_EQ(store.Register({c.name, "hash-new", "", "", 1, 1, 1}),
                  c.taken ? AccountStore::Status::NameTaken : AccountStore::Status::Ok)
            << c.name;
    }
    EXPECT_TRUE(store.Commit());
    // The refused registrations carried another hash, so this shows that they did not overwrite
    // the old account.
    const auto first = store.FindCredentials(kLookAlikes[0].name);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->passwordHash, kLookAlikes[0].passwordHash);
}

enum class Engine { Sqlite, Postgres };

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// Engine. Without it, test parameters would be printed as raw values.
void PrintTo(Engine engine, std::ostream* os) {
    *os << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

// One database per test in the engine's own form: a file, or a database on the run's server.
class Stores : public ::testing::TestWithParam<Engine> {
protected:
    // Only chooses the database and opens no store, so a test can first write an old schema into
    // it. A skip here also keeps the test body from running.
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            m_db = (m_dir.Path() / "lobby.db").string();
            return;
        }
        const auto socket = qorsa::test::SharedPostgresSocket();
        if (socket.empty()) {
            GTEST_SKIP() << "no PostgreSQL in this run (scripts/test.sh starts one)";
        }
        m_db = qorsa::test::NewPostgresDatabase(socket);
        ASSERT_FALSE(m_db.empty());
    }

    // Each call makes a separate store on the same database, which lets two of them act as two
    // processes. A failure is recorded with its reason and null is returned, so callers still have
    // to check the pointer.
    std::unique_ptr<AccountStore> Open() {
        std::string error;
        auto store = OpenAccountStore(m_db, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    void SetSchemaVersion(int version) {
        if (GetParam() == Engine::Sqlite) {
            SqliteDb db(m_db);
            ASSERT_TRUE(db.Exec(("PRAGMA user_version = " + std::to_string(version)).c_str()));
        } else {
            ASSERT_TRUE(PostgresValue(m_db, "UPDATE qorsa_schema SET version = " +
                                                std::to_string(version)));
        }
    }

    // Used with both engines, since the import test puts its SQLite source here even when the
    // target is PostgreSQL.
    qorsa::test::TempFolder m_dir;
    // A file path for SQLite, or what NewPostgresDatabase returned. OpenAccountStore accepts
    // either form.
    std::string m_db;
};

INSTANTIATE_TEST_SUITE_P(Engines, Stores, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) {
                             // This becomes the last part of the test name, where GoogleTest
                             // requires distinct names without blanks or punctuation.
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace

TEST(MemoryAccountStore, NamesAreUniqueWithoutCaseAndFoundOnlyExactly) {
    MemoryAccountStore memory;
    CheckNameRules(memory);
}

TEST(MemoryAccountStore, ImportedLookAlikesAreKeptAndTakeTheirLook) {
    MemoryAccountStore memory;
    for (const auto& old : kLookAlikes) {
        Credentials c;
        c.passwordHash = old.passwordHash;
        c.account.name = old.name;
        c.account.totalRaces = old.totalRaces;
        // Import must accept what Register would refuse: the second entry looks like the first,
        // and both have to be kept.
        ASSERT_EQ(memory.Import(c), AccountStore::Status::Ok) << old.name;
    }
    CheckLookAlikesOfOldAccounts(memory);
}

TEST_P(Stores, NamesAreUniqueWithoutCaseAndFoundOnlyExactly) {
    auto store = Open();
    ASSERT_TRUE(store);
    CheckNameRules(*store);
}

// A lobby of schema version 1 opens with its accounts as they were; from then on, and after it
// is opened again, a new name is compared with what the old ones look like.
TEST_P(Stores, Version1LobbyKeepsItsAccountsAndTheirLooksAreTaken) {
    // The old database has to exist before the first Open, so that opening it is what performs the
    // migration.
    ASSERT_TRUE(GetParam() == Engine::Sqlite
                    ? qorsa::lobbyd::testing::WriteVersion1SqliteLobby(m_db, kLookAlikes)
                    : qorsa::lobbyd::testing::WriteVersion1PostgresLobby(m_db, kLookAlikes));
    {
        auto store = Open();
        ASSERT_TRUE(store);
        CheckLookAlikesOfOldAccounts(*store);
    }
    // The first store is closed by now, so these answers come from what the migration and the
    // committed round left in the database.
    auto again = Open();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->NameTaken("ALICE"));
    // This account was registered during the check above. It now blocks "Al Ice", which differs
    // only in case.
    EXPECT_TRUE(again->FindCredentials("al ice"));
    EXPECT_EQ(again->Register({"Al Ice", "h", "", "", 1, 1, 1}), AccountStore::Status::NameTaken);
    EXPECT_EQ(again->Register({"bob\xA0", "h", "", "", 1, 1, 1}), AccountStore::Status::NameTaken);
}

TEST_P(Stores, AnotherProcessSeesTheWritesOfARoundWhenItCommits) {
    auto writer = Open();
    auto reader = Open();
    ASSERT_TRUE(writer && reader);
    ASSERT_EQ(writer->Register({"Ace", "h", "", "", 1, 1, 1}), AccountStore::Status::Ok);
    // The registration is still in the writer's open transaction. If it were visible here, another
    // process could act on a round that might yet be lost.
    EXPECT_FALSE(reader->NameTaken("Ace"));
    ASSERT_TRUE(writer->Commit());
    ASSERT_TRUE(reader->Find("Ace"));

    writer->SetUserStatus("Ace", "busy");
    writer->AddOnlineRace("Ace");
    // Reads through the other store and joins status and race count: "/0" is an empty status with
    // no races, "busy/1" shows both writes. Checking them as one text proves that they arrive
    // together.
    const auto seen = [&] {
        const auto a = reader->Find("Ace");
        return a ? a->userStatus + "/" + std::to_string(a->totalRaces) : "none";
    };
    EXPECT_EQ(seen(), "/0");
    ASSERT_TRUE(writer->Commit());
    EXPECT_EQ(seen(), "busy/1");
    // A team added on one is listed by the other.
    ASSERT_EQ(writer->AddTeam({"Red", "Ace", ""}), AccountStore::Status::Ok);
    ASSERT_TRUE(writer->Commit());
    ASSERT_EQ(reader->Teams().size(), 1u);
}

TEST_P(Stores, SchemaCarriesItsVersionAndANewerOneIsRefused) {
    {
        auto store = Open();
        ASSERT_TRUE(store);
        // There is no Commit before the block ends, yet the account must be found on reopening, so
        // closing a store has to write its open round.
        ASSERT_EQ(store->Register({"Ace", "h", "", "", 1, 1, 1}), AccountStore::Status::Ok);
    }
    // Opening again keeps what is there.
    auto again = Open();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Find("Ace"));
    // Closes the store first, so that none is open on the database while its version is changed.
    again.reset();

    // One above the current version stands for a database written by a newer program. It must be
    // refused with an error text rather than opened under rules this program does not know.
    SetSchemaVersion(kAccountSchemaVersion + 1);
    std::string error;
    EXPECT_FALSE(OpenAccountStore(m_db, &error));
    EXPECT_FALSE(error.empty());
}

TEST_P(Stores, ImportCopiesASqliteLobbyAndKeepsNamesAlreadyThere) {
    const auto source = (m_dir.Path() / "old.db").string();
    {
        auto old = OpenSqliteAccountStore(source);
        ASSERT_TRUE(old);
        Credentials ace;
        ace.passwordHash = "hash-ace";
        ace.account.name = "Ace";
        ace.account.realName = "A. Driver";
        ace.account.country = 7;
        ace.account.profileText = "fast";
        ace.account.totalLaps = 120;
        ace.account.totalRaces = 9;
        ace.account.offlineRaces = 4;
        ace.account.totalWins = 2;
        // Import takes a whole Credentials record, so the career counters can be preset to
        // distinct values. A column swapped while copying would then show up in the comparisons
        // below.
        ASSERT_EQ(old->Import(ace), AccountStore::Status::Ok);
        // Clashes with "Bob" in the target by case alone. The target's account has to win.
        ASSERT_EQ(old->Register({"bob", "hash-old-bob", "", "", 1, 1, 1}),
                  AccountStore::Status::Ok);
        // An account older than the look-alike rule comes along with its name.
        Credentials lookAlike;
        lookAlike.passwordHash = "hash-bob-no-break-space";
        lookAlike.account.name = "Bob\xA0";
        // Register would refuse this name because it looks like "bob", so it has to come in
        // through Import.
        ASSERT_EQ(old->Import(lookAlike), AccountStore::Status::Ok);
        ASSERT_EQ(old->AddTeam({"Red", "Ace", "Ace bob"}), AccountStore::Status::Ok);
    }
    {
        auto target = Open();
        ASSERT_TRUE(target);
        ASSERT_EQ(target->Register({"Bob", "hash-new-bob", "", "", 1, 1, 1}),
                  AccountStore::Status::Ok);
    }

    ASSERT_EQ(qorsa::lobbyd::testing::RunLobbyd({"--db", m_db, "--import-sqlite", source}), 0);
    // A missing source must end with exit code 1, not count as an empty lobby that was imported
    // successfully.
    EXPECT_EQ(qorsa::lobbyd::testing::RunLobbyd(
                  {"--db", m_db, "--import-sqlite", (m_dir.Path() / "missing.db").string()}),
              1);

    auto target = Open();
    ASSERT_TRUE(target);
    const auto ace = target->FindCredentials("Ace");
    ASSERT_TRUE(ace);
    EXPECT_EQ(ace->passwordHash, "hash-ace");
    EXPECT_EQ(ace->account.realName, "A. Driver");
    EXPECT_EQ(ace->account.country, 7);
    EXPECT_EQ(ace->account.profileText, "fast");
    EXPECT_EQ(ace->account.totalLaps, 120);
    EXPECT_EQ(ace->account.totalRaces, 9);
    EXPECT_EQ(ace->account.offlineRaces, 4);
    EXPECT_EQ(ace->account.totalWins, 2);
    // The old "bob" was left out and not merged: only "Bob" exists, still with the hash it had
    // before the import.
    EXPECT_FALSE(target->Find("bob"));
    EXPECT_EQ(target->FindCredentials("Bob")->passwordHash, "hash-new-bob");
    // Import skips a name that is equal apart from case, but not one that merely looks alike, so
    // this account arrives although "Bob" is there.
    const auto lookAlike = target->FindCredentials("Bob\xA0");
    ASSERT_TRUE(lookAlike);
    EXPECT_EQ(lookAlike->passwordHash, "hash-bob-no-break-space");
    ASSERT_EQ(target->Teams().size(), 1u);
    EXPECT_EQ(target->Teams()[0].members, "Ace bob");
}

TEST(SqliteAccountStore, LooksNamesUpThroughTheIndexInWal) {
    qorsa::test::TempFolder dir;
    const auto path = (dir.Path() / "a.db").string();
    auto store = OpenSqliteAccountStore(path);
    ASSERT_TRUE(store);
    SqliteDb other(path);
    ASSERT_TRUE(other.Ok());
    // Explains the store's own lookup statement, so the plan belongs to the query that is really
    // used. SQLite writes SCAN when it reads a whole table, which would slow each lookup as
    // accounts grow.
    const auto plan =
        Pragma(other, (std::string("EXPLAIN QUERY PLAN ") + SqliteAccountLookupSql()).c_str());
    EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    // WAL mode is recorded in the database file, so a second connection can see what the store has
    // set.
    EXPECT_EQ(Pragma(other, "PRAGMA journal_mode"), "wal\n");
}

TEST(PostgresAccountStore, TwoLobbiesRegisteringOneNameAtOnceMakeOneAccount) {
    const auto socket = qorsa::test::SharedPostgresSocket();
    if (socket.empty()) {
        GTEST_SKIP() << "no PostgreSQL in this run (scripts/test.sh starts one)";
    }
    const auto db = qorsa::test::NewPostgresDatabase(socket);
    std::string error;
    auto a = OpenAccountStore(db, &error);
    auto b = OpenAccountStore(db, &error);
    ASSERT_TRUE(a && b) << error;
    // One name in two spellings, then two names that look alike (the store takes any name; the
    // lobby refuses the first of these before it gets there).
    const std::pair<std::string, std::string> names[] = {{"Ace", "ACE"}, {"Bo\xADn", "BON"}};
    // Each pair may add one row only, so the count must be 1 after the first pair and 2 after the
    // second.
    int accounts = 0;
    for (const auto& [onA, onB] : names) {
        // A's row is not committed yet: B's insert waits for A's round, then finds the name
        // taken.
        ASSERT_EQ(a->Register({onA, "from-a", "", "", 1, 1, 1}), AccountStore::Status::Ok);
        // Starts as Ok, the wrong answer, so the check below passes only if B's registration
        // really reported the clash.
        AccountStore::Status fromB = AccountStore::Status::Ok;
        // A structured binding cannot be captured directly in C++17, so onB is copied into the
        // lambda under its own name.
        std::thread other([&, onB = onB] {
            fromB = b->Register({onB, "from-b", "", "", 1, 1, 1});
            b->Commit();
        });
        // Gives B time to reach its insert and wait there. If B comes later, it finds A's
        // committed row and the result is the same, so the pause decides only which path is
        // tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(a->Commit());
        // The thread writes fromB, so it must have ended before the value is read.
        other.join();
        EXPECT_EQ(fromB, AccountStore::Status::NameTaken) << onB;
        EXPECT_EQ(PostgresValue(db, "SELECT count(*) FROM accounts"), std::to_string(++accounts));
        EXPECT_EQ(b->FindCredentials(onA)->passwordHash, "from-a");
    }
}

// The database stops under a store with writes in flight: they are kept, registrations fail,
// lookups say the database is away, and after the restart everything kept is written.
TEST(PostgresAccountStore, WritesSurviveADatabaseOutageAndAreReported) {
    // Uses a server of its own, because stopping the shared one would break the other tests of the
    // run.
    qorsa::test::PostgresServer server;
    ASSERT_TRUE(server.Running());
    const auto db = qorsa::test::NewPostgresDatabase(server.SocketDir());
    ASSERT_FALSE(db.empty());
    std::FILE* report = std::tmpfile();
    ASSERT_TRUE(report);
    std::string error;
    auto store = OpenPostgresAccountStore(db, &error, report);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->Register({"Ace", "h", "", "", 1, 1, 1}), AccountStore::Status::Ok);
    ASSERT_TRUE(store->Commit());

    // One write is in the round's open transaction when the server goes.
    EXPECT_TRUE(store->AddOnlineRace("Ace"));
    ASSERT_TRUE(server.Stop());
    // The server took the open transaction with it, so the store must remember the race itself in
    // order to write it again later.
    EXPECT_FALSE(store->Commit());
    EXPECT_TRUE(store->SetUserStatus("Ace", "away"));
    EXPECT_TRUE(store->AddOnlineRace("Ace"));
    EXPECT_FALSE(store->Commit());
    // A registration needs the database to tell whether the name is free, so it cannot be kept for
    // later like the other writes. Failed also differs from NameTaken, which would be a false
    // answer.
    EXPECT_EQ(store->Register({"Bob", "h", "", "", 1, 1, 1}), AccountStore::Status::Failed);
    // An empty result alone looks like an unknown account; Available is what tells the two cases
    // apart.
    EXPECT_FALSE(store->Find("Ace"));
    EXPECT_FALSE(store->Available());

    ASSERT_TRUE(server.Start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Commit is also what retries after the outage. The server may need a while to accept
    // connections, so it is repeated until it succeeds or 15 seconds have passed.
    while (!store->Commit() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(store->Available());
    const auto ace = store->Find("Ace");
    ASSERT_TRUE(ace);
    // One race was in flight when the server stopped and one was added while it was away. A result
    // of 1 would mean a lost write, 3 a write applied twice.
    EXPECT_EQ(ace->totalRaces, 2);
    EXPECT_EQ(ace->userStatus, "away");
    EXPECT_EQ(store->Register({"Bob", "h", "", "", 1, 1, 1}), AccountStore::Status::Ok);
    ASSERT_TRUE(store->Commit());
    EXPECT_EQ(PostgresValue(db, "SELECT total_races FROM accounts WHERE name = 'Ace'"), "2");

    // The store writes to the report, so it is destroyed before the file is read and closed.
    store.reset();
    std::rewind(report);
    std::string text(4096, '\0');
    // Cuts the buffer down to the bytes actually read, at most 4096.
    text.resize(std::fread(text.data(), 1, text.size(), report));
    std::fclose(report);
    EXPECT_NE(text.find("keeping writes"), std::string::npos) << text;
    // The three are the two races and the status change. The failed registration of "Bob" was
    // never kept and does not count.
    EXPECT_NE(text.find("database was away: 3 saved"), std::string::npos) << text;
    EXPECT_NE(text.find("database reachable again"), std::string::npos) << text;
}
