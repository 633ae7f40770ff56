// The account stores behind the lobby: the same rules in SQLite and in memory, and the SQLite
// store's use of its index, WAL and one transaction per round.
#include "lobbyd/account_store.h"
#include "support/temp_folder.h"

#include "core/platform/sqlite_db.h"

#include <gtest/gtest.h>

using namespace qorsa::lobbyd;
using qorsa::platform::SqliteDb;
using qorsa::platform::SqliteStatement;

namespace {

std::string Pragma(const SqliteDb& db, const char* sql) {
    SqliteStatement st(db, sql);
    std::string out;
    while (st.Step() == SQLITE_ROW) {
        out += st.Column(st.ColumnType(3) == SQLITE_NULL ? 0 : 3) + "\n";
    }
    return out;
}

} // namespace

TEST(AccountStores, NamesAreUniqueWithoutCaseAndFoundOnlyExactly) {
    qorsa::test::TempFolder dir;
    MemoryAccountStore memory;
    auto sqlite = OpenSqliteAccountStore((dir.Path() / "a.db").string());
    ASSERT_TRUE(sqlite);
    for (AccountStore* store : {static_cast<AccountStore*>(&memory), sqlite.get()}) {
        ASSERT_EQ(store->Register({"Ace", "hash-a", "R", "e", 1, 2, 3}), AccountStore::Status::Ok);
        EXPECT_EQ(store->Register({"ACE", "hash-b", "", "", 1, 1, 1}),
                  AccountStore::Status::NameTaken);
        EXPECT_TRUE(store->NameTaken("aCe"));
        EXPECT_FALSE(store->Find("ace"));
        const auto found = store->FindCredentials("Ace");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->passwordHash, "hash-a");
        EXPECT_EQ(found->account.downloadSpeed, 3);
        EXPECT_TRUE(store->SetPasswordHash("Ace", "hash-c"));
        store->SetUserStatus("ace", "x");
        EXPECT_EQ(store->Find("Ace")->userStatus, "");
        EXPECT_TRUE(store->AddOnlineRace("Ace"));
        store->Commit();
        EXPECT_EQ(store->FindCredentials("Ace")->passwordHash, "hash-c");
        EXPECT_EQ(store->Find("Ace")->totalRaces, 1);
        EXPECT_EQ(store->AddTeam({"Red", "Ace", "Ace Bob"}), AccountStore::Status::Ok);
        EXPECT_EQ(store->AddTeam({"RED", "", ""}), AccountStore::Status::NameTaken);
        ASSERT_EQ(store->Teams().size(), 1u);
    }
}

TEST(SqliteAccountStore, LooksNamesUpThroughTheIndexInWalAndCommitsPerRound) {
    qorsa::test::TempFolder dir;
    const auto path = (dir.Path() / "a.db").string();
    auto store = OpenSqliteAccountStore(path);
    ASSERT_TRUE(store);
    ASSERT_EQ(store->Register({"Ace", "h", "", "", 1, 1, 1}), AccountStore::Status::Ok);
    store->Commit();

    SqliteDb other(path);
    ASSERT_TRUE(other.Ok());
    const auto plan =
        Pragma(other, (std::string("EXPLAIN QUERY PLAN ") + SqliteAccountLookupSql()).c_str());
    EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    EXPECT_EQ(Pragma(other, "PRAGMA journal_mode"), "wal\n");

    // Writes of one round stay together until the round commits them.
    store->SetUserStatus("Ace", "busy");
    store->AddOnlineRace("Ace");
    const auto status = [&] {
        SqliteStatement st(other, "SELECT user_status, total_races FROM accounts");
        st.Step();
        return st.Column(0) + "/" + st.Column(1);
    };
    EXPECT_EQ(status(), "/0");
    store->Commit();
    EXPECT_EQ(status(), "busy/1");
}
