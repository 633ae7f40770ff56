#include "core/platform/secret_box.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using qorsa::platform::SecretBox;
using qorsa::platform::UserEnvironment;
using qorsa::test::ReadFile;
using qorsa::test::TempFolder;
using qorsa::test::WriteFile;

namespace {

TEST(SecretBox, ProtectsWithAPrivateKeyFileAndRoundTrips) {
    TempFolder folder;
    const fs::path keyFile = folder / "config" / "qorsa" / "secret.key";
    const SecretBox box(keyFile);
    const std::string secrets[] = {"hunter2", "", std::string("\x00\xff p\xe9w", 6)};
    for (const auto& plain : secrets) {
        const auto sealed = box.Protect(plain);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_TRUE(sealed->starts_with("qorsa-sb1:")) << *sealed;
        if (!plain.empty()) {
            EXPECT_EQ(sealed->find(plain), std::string::npos);
        }
        EXPECT_EQ(box.Unprotect(*sealed), plain);
        // Another box on the same key file (the next run of the program) reads it too.
        EXPECT_EQ(SecretBox(keyFile).Unprotect(*sealed), plain);
    }
    EXPECT_NE(box.Protect("same"), box.Protect("same")) << "every value gets its own nonce";

    struct stat info {};
    ASSERT_EQ(stat(keyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // Only the key file itself is left, no temporary.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(keyFile.parent_path()), fs::directory_iterator()), 1);
}

TEST(SecretBox, UnprotectAcceptsPlainValuesAndRejectsDamagedOnes) {
    TempFolder folder;
    const SecretBox box(folder / "secret.key");
    const std::string sealed = box.Protect("hunter2").value();
    const std::string otherKeys = SecretBox(folder / "other.key").Protect("hunter2").value();
    std::string flipped = sealed;
    flipped[flipped.size() - 5] = flipped[flipped.size() - 5] == 'A' ? 'B' : 'A';

    struct Case {
        std::string stored;
        std::optional<std::string> expected;
    } cases[] = {
        {"hunter2", "hunter2"},
        {"", ""},
        {"QORSA-SB1:abc", "QORSA-SB1:abc"}, // the prefix is case-sensitive
        {"qorsa-sb1:", std::nullopt},
        {"qorsa-sb1:!!!not base64!!!", std::nullopt},
        {"qorsa-sb1:AAAA", std::nullopt},
        {sealed.substr(0, sealed.size() - 8), std::nullopt},
        {sealed + "AAAA", std::nullopt},
        {flipped, std::nullopt},
        {otherKeys, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box.Unprotect(c.stored), c.expected) << c.stored;
    }
}

TEST(SecretBox, NeverReplacesOrInventsAKey) {
    TempFolder folder;
    // A protected value without its key file: unreadable, and no key is made for it.
    const std::string sealed = SecretBox(folder / "lost.key").Protect("x").value();
    fs::remove(folder / "lost.key");
    EXPECT_EQ(SecretBox(folder / "lost.key").Unprotect(sealed), std::nullopt);
    EXPECT_FALSE(fs::exists(folder / "lost.key"));

    // A damaged key file is left as it is and nothing is sealed.
    WriteFile(folder / "short.key", "too short");
    EXPECT_EQ(SecretBox(folder / "short.key").Protect("x"), std::nullopt);
    EXPECT_EQ(ReadFile(folder / "short.key"), "too short");

    // No place for a key file: no protection, and never the plain text instead.
    WriteFile(folder / "file", "");
    EXPECT_EQ(SecretBox(folder / "file" / "secret.key").Protect("x"), std::nullopt);
}

TEST(SecretBox, DefaultKeyFileSitsBesideTheSettings) {
    const UserEnvironment env{"/home/u", "/cfg", "", ""};
    EXPECT_EQ(SecretBox::DefaultKeyFile(env), fs::path("/cfg/qorsa/secret.key"));
}

} // namespace
