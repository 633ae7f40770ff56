/*
 * Checks the SQLite-backed settings store from two sides: through the Settings interface and by
 * reading the tables of its file directly. The fixture opens a store in a temporary folder and can
 * reopen it, so a test can tell what reached the disk from what was merely held in memory. Keys
 * are backslash-separated paths holding typed values, and their names match without regard to
 * case. The open tests work without the fixture and check that files the store cannot use give an
 * error and stay unchanged.
 */
#include "core/platform/settings_store.h"

#include <functional>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace qorsa::platform;
using qorsa::test::ReadFile;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;

namespace {

using Names = std::vector<std::string>;

class SettingsStoreTest : public ::testing::Test {
protected:
    // The "config" and "qorsa" folders are not made here, so opening the store has to create them.
    SettingsStoreTest() : m_file(m_folder / "config" / "qorsa" / "settings.sqlite") { Reopen(); }
    void Reopen() {
        // The old store is closed before the file is opened again, so values read afterwards must
        // come from the file.
        m_settings.reset();
        std::string error;
        m_settings = OpenSettingsFile(m_file, &error);
        // ASSERT_NE works only in a function returning void, so it sits here and not in the
        // constructor, and it shows the store's own error text.
        ASSERT_NE(m_settings, nullptr) << error;
    }
    // Rows of a query on the raw file, each row's columns joined with "|".
    Names RawRows(const char* sql) {
        Names rows;
        sqlite3* db = nullptr;
        // A second connection, opened read-only, so that looking at the file cannot change it
        // while the store still has it open.
        EXPECT_EQ(sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        // stmt stays null when the query cannot be prepared, and the loop is then skipped.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int col = 0; col < sqlite3_column_count(stmt); ++col) {
                const auto* text = sqlite3_column_text(stmt, col);
                // The text is copied at once because SQLite's pointer holds only until the next
                // step. A NULL column gives a null pointer and is shown as empty.
                row +=
                    (col ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
        // The statement must go first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    // Declared before m_file, whose path is built from it, and destroyed last, when the store has
    // already let go of its file.
    TempFolder m_folder;
    fs::path m_file;
    std::unique_ptr<Settings> m_settings;
};

TEST_F(SettingsStoreTest, ValuesKeepTheirTypeAndSurviveReopening) {
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end.
    const std::string bytes("\x00\x01\xff\x00Q", 5);
    ASSERT_TRUE(m_settings->SetString("QORSA\\Login", "UserName", "Bob \xe9t\xe9"));
    ASSERT_TRUE(m_settings->SetString("QORSA\\Login", "Empty", ""));
    // The largest 32-bit value would turn into -1 if it passed through a signed 32-bit type on the
    // way.
    ASSERT_TRUE(m_settings->SetDword("QORSA\\Login", "Max", 0xFFFFFFFFu));
    ASSERT_TRUE(m_settings->SetDword("QORSA\\Login", "Zero", 0));
    ASSERT_TRUE(m_settings->SetBinary("QORSA\\Fonts", "Name", bytes));
    ASSERT_TRUE(m_settings->SetBinary("QORSA\\Fonts", "None", ""));
    Reopen();

    // Every value is read with all three getters: one of the wrong type gives nullopt instead of a
    // conversion. An empty text or binary value is still a value, unlike a missing one.
    struct Case {
        const char* key;
        const char* name;
        std::optional<std::string> text;
        std::optional<std::uint32_t> dword;
        std::optional<std::string> binary;
    } cases[] = {
        {"QORSA\\Login", "UserName", "Bob \xe9t\xe9", {}, {}},
        {"QORSA\\Login", "Empty", "", {}, {}},
        {"QORSA\\Login", "Max", {}, 0xFFFFFFFFu, {}},
        {"QORSA\\Login", "Zero", {}, 0u, {}},
        {"QORSA\\Fonts", "Name", {}, {}, bytes},
        {"QORSA\\Fonts", "None", {}, {}, ""},
        {"QORSA\\Login", "Missing", {}, {}, {}},
        {"QORSA\\Nowhere", "UserName", {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_settings->GetString(c.key, c.name), c.text) << c.name;
        EXPECT_EQ(m_settings->GetDword(c.key, c.name), c.dword) << c.name;
        EXPECT_EQ(m_settings->GetBinary(c.key, c.name), c.binary) << c.name;
    }

    // Setting replaces the value whatever its type was.
    ASSERT_TRUE(m_settings->SetString("QORSA\\Login", "Max", "7"));
    // The number is gone, and the text "7" is not read as one, so a name holds a single value of a
    // single type.
    EXPECT_EQ(m_settings->GetDword("QORSA\\Login", "Max"), std::nullopt);
    EXPECT_EQ(m_settings->GetString("QORSA\\Login", "Max"), "7");
}

TEST_F(SettingsStoreTest, NamesMatchCaseInsensitivelyAndKeepTheirFirstCase) {
    ASSERT_TRUE(m_settings->SetString("QORSA\\Login", "UserName", "bob"));
    // The trailing backslash here, and the leading and doubled ones in the next call, are ignored,
    // so all three calls reach the same key.
    ASSERT_TRUE(m_settings->SetString("qorsa\\LOGIN\\", "USERNAME", "alice"));
    ASSERT_TRUE(m_settings->SetDword("\\qorsa\\\\login\\Sub", "x", 1));

    EXPECT_EQ(m_settings->GetString("Qorsa\\login", "username"), "alice");
    // The second write changed the value to "alice" but kept the name as first written.
    EXPECT_EQ(m_settings->ValueNames("QORSA\\LOGIN"), Names{"UserName"});
    // The empty path stands for the root above all keys.
    EXPECT_EQ(m_settings->SubKeys(""), Names{"QORSA"});
    EXPECT_EQ(m_settings->SubKeys("qorsa"), Names{"Login"});
    EXPECT_EQ(m_settings->SubKeys("QORSA\\Login"), Names{"Sub"});
    // "QORSA" has a row of its own although no value was written to it: parents are created along
    // with a key.
    EXPECT_EQ(RawRows("SELECT path FROM keys ORDER BY path"),
              (Names{"QORSA", "QORSA\\Login", "QORSA\\Login\\Sub"}));
}

TEST_F(SettingsStoreTest, EnumeratesDirectChildrenInByteOrder) {
    // Writing "K\a2\deep" also creates "a2", which is listed under K, whereas "deep" appears only
    // under "a2".
    for (const char* key : {"K\\b", "K\\A", "K\\a2\\deep", "K\\B"}) {
        ASSERT_TRUE(m_settings->SetDword(key, "v", 1));
    }
    for (const char* name : {"zeta", "Alpha", "beta"}) {
        ASSERT_TRUE(m_settings->SetDword("K", name, 1));
    }
    // "K\b" and "K\B" are one key, first written as "b".
    EXPECT_EQ(m_settings->SubKeys("K"), (Names{"A", "a2", "b"}));
    EXPECT_EQ(m_settings->ValueNames("k"), (Names{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(m_settings->SubKeys("K\\a2"), Names{"deep"});
    EXPECT_TRUE(m_settings->SubKeys("K\\missing").empty());
}

TEST_F(SettingsStoreTest, DeletesValuesAndWholeTreesOnly) {
    ASSERT_TRUE(m_settings->SetString("QORSA\\GameProfiles4\\12", "Folder", "c:\\f1"));
    ASSERT_TRUE(m_settings->SetString("QORSA\\GameProfiles4\\12\\Cars", "1", "x"));
    ASSERT_TRUE(m_settings->SetString("QORSA\\GameProfiles4", "Count", "1"));
    // Siblings whose names start like the deleted key must survive.
    ASSERT_TRUE(m_settings->SetString("QORSA\\GameProfiles40", "Keep", "1"));
    ASSERT_TRUE(m_settings->SetString("QORSA\\GameProfiles4 b", "Keep", "1"));
    ASSERT_TRUE(m_settings->SetString("QORSA\\Login", "UserName", "bob"));

    EXPECT_TRUE(m_settings->DeleteValue("qorsa\\login", "USERNAME"));
    // The result tells whether something was deleted, so repeating the call gives false.
    EXPECT_FALSE(m_settings->DeleteValue("qorsa\\login", "USERNAME"));
    EXPECT_EQ(m_settings->GetString("QORSA\\Login", "UserName"), std::nullopt);

    EXPECT_TRUE(m_settings->DeleteTree("qorsa\\gameprofiles4"));
    EXPECT_FALSE(m_settings->DeleteTree("qorsa\\gameprofiles4"));
    // The empty path would mean the whole store, so it is refused.
    EXPECT_FALSE(m_settings->DeleteTree(""));
    EXPECT_EQ(m_settings->SubKeys("QORSA"), (Names{"GameProfiles4 b", "GameProfiles40", "Login"}));
    EXPECT_EQ(m_settings->GetString("QORSA\\GameProfiles4\\12", "Folder"), std::nullopt);
    EXPECT_EQ(m_settings->GetString("QORSA\\GameProfiles40", "Keep"), "1");
    // The key column holds the lower-case form while the name keeps its case. Login has no row
    // left here, yet it is still listed as a subkey above: deleting a last value does not remove
    // its key.
    EXPECT_EQ(RawRows("SELECT key, name FROM vals ORDER BY key"),
              (Names{"qorsa\\gameprofiles4 b|Keep", "qorsa\\gameprofiles40|Keep"}));
}

TEST_F(SettingsStoreTest, QuotesAndWildcardsAreJustText) {
    // Each text serves as key, name and value at once. Quotes would end an SQL string if pasted
    // into a statement, and % and _ are wildcards for LIKE.
    const char* hostile[] = {"'; DROP TABLE vals; --", "50%_off", "a\"b", "]", "x'y"};
    for (const char* text : hostile) {
        ASSERT_TRUE(m_settings->SetString(std::string("K\\") + text, text, text)) << text;
    }
    for (const char* text : hostile) {
        EXPECT_EQ(m_settings->GetString(std::string("K\\") + text, text), text) << text;
    }
    EXPECT_EQ(m_settings->SubKeys("K").size(), std::size(hostile));
    // As a pattern "50%" would match "50%_off"; as plain text it names no key, so nothing is
    // deleted.
    EXPECT_FALSE(m_settings->DeleteTree("K\\50%"));
    EXPECT_EQ(m_settings->SubKeys("K").size(), std::size(hostile));
}

TEST_F(SettingsStoreTest, FileIsPlainTablesForTheSqliteTool) {
    ASSERT_TRUE(m_settings->SetString("QORSA\\Login", "UserName", "bob"));
    ASSERT_TRUE(m_settings->SetDword("QORSA\\Login", "Port", 3397));
    ASSERT_TRUE(m_settings->SetBinary("QORSA\\Fonts", "Name", "AB"));
    // Pins the table layout for other readers of the file. The type name is stored beside the
    // data, whose SQLite storage class must agree with it, and values find their key's spelling
    // through the folded path.
    EXPECT_EQ(RawRows("SELECT k.path, v.name, v.type, typeof(v.data), v.data FROM vals v "
                      "JOIN keys k ON k.folded = v.key ORDER BY k.path, v.name"),
              (Names{"QORSA\\Fonts|Name|binary|blob|AB", "QORSA\\Login|Port|dword|integer|3397",
                     "QORSA\\Login|UserName|string|text|bob"}));
}

TEST(SettingsStoreOpen, DamagedOrForeignFilesGiveAnError) {
    TempFolder folder;
    // A sound file to damage: real header, pages overwritten.
    const fs::path good = folder / "good.sqlite";
    {
        auto settings = OpenSettingsFile(good);
        ASSERT_NE(settings, nullptr);
        // Twelve values of 2000 bytes make about 24000 bytes, well over the 8192 overwritten
        // below. The enclosing block closes the store before its file is read.
        for (int i = 0; i < 12; ++i) {
            settings->SetString("K\\" + std::to_string(i), "v", std::string(2000, 'x'));
        }
    }
    std::string damaged = ReadFile(good);
    ASSERT_GT(damaged.size(), 8192u);
    // SQLite's file header takes the first 100 bytes and is kept, so the file still looks like a
    // database until its pages are read.
    std::fill(damaged.begin() + 100, damaged.begin() + 8192, '\xff');

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"text file", [](const fs::path& f) { WriteFile(f, "[QORSA]\nUserName=bob\n"); }},
        {"damaged pages", [&](const fs::path& f) { WriteFile(f, damaged); }},
        {"truncated", [&](const fs::path& f) { WriteFile(f, damaged.substr(0, 150)); }},
        {"other tables",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // The table names are the store's own but the columns are not, so checking the names
             // alone would accept this file.
             sqlite3_exec(db, "CREATE TABLE keys(x); CREATE TABLE vals(y)", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         }},
        {"newer format",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // The store's format number is kept in user_version; a higher one must be refused,
             // not treated as an empty new file.
             sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a folder", [](const fs::path& f) { fs::create_directories(f); }},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets a file of its own, so nothing is inherited from the one before.
        const fs::path file = folder / ("case" + std::to_string(index++) + ".sqlite");
        c.make(file);
        // Taken before the attempt to open, for the comparison at the end; a folder has no content
        // to compare.
        const std::string before = fs::is_regular_file(file) ? ReadFile(file) : "";
        std::string error;
        EXPECT_EQ(OpenSettingsFile(file, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(ReadFile(file), before) << c.what << ": the file must be left alone";
        }
    }
}

TEST(SettingsStoreOpen, DefaultFileIsInTheConfigFolder) {
    UserEnvironment env{"/home/u", "", "", ""};
    // An empty config variable counts as unset, so the path falls back to .config in the home
    // folder.
    EXPECT_EQ(DefaultSettingsFile(env), fs::path("/home/u/.config/qorsa/settings.sqlite"));
    env.xdgConfigHome = "/cfg";
    EXPECT_EQ(DefaultSettingsFile(env), fs::path("/cfg/qorsa/settings.sqlite"));
}

} // namespace
