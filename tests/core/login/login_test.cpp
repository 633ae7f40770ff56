/*
 * Drives LoginController through logins, registrations and server replies, then checks what was
 * sent, stored and shown. The fixture owns the settings, prompts, view and list of sent commands;
 * a controller made from it works on those same objects, so a test prepares them first and
 * inspects them afterwards. Commands reach m_sent through the send callback, and replies are fed
 * in by hand because there is no server. No test here calls SetLobby, and commands still go out.
 * The country and speed tables are checked separately, and the last test replaces the toy
 * protector with a key file on disk.
 */
#include "core/accounts/country_table.h"
#include "core/accounts/login.h"
#include "core/accounts/speed_table.h"

#include "support/in_memory_settings.h"
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qorsa::accounts {
namespace {

// Marks protected values so that a test can tell them from plain ones.
class TaggingProtector : public PasswordProtector {
public:
    // Flipping bit 0x20 swaps the case of ASCII letters, so "pw" is stored as "enc:PW". The same
    // step applied again restores the text, which lets tests write stored values by hand.
    std::string Protect(std::string_view plain) override {
        std::string out = "enc:";
        for (char c : plain) {
            out += static_cast<char>(c ^ 0x20);
        }
        return out;
    }
    // A value without the tag gives nullopt, which lets the tests see how LoadSaved treats an
    // untagged password.
    std::optional<std::string> Unprotect(std::string_view stored) override {
        if (stored.rfind("enc:", 0) != 0) {
            return std::nullopt;
        }
        std::string out;
        for (char c : stored.substr(4)) {
            out += static_cast<char>(c ^ 0x20);
        }
        return out;
    }
};

class RecordingView : public LoginPanelView {
public:
    // Sets both flags, while the singular call below touches Login alone. Keeping them apart lets
    // a test see Login disabled with Register still enabled.
    void SetLoginButtonsEnabled(bool e) override { loginEnabled = registerEnabled = e; }
    void SetLoginButtonEnabled(bool e) override { loginEnabled = e; }
    void SetRegisterNewDriverEnabled(bool e) override { registerNewEnabled = e; }
    bool IsRegistrationOpen() const override { return registrationOpen; }
    // Has to flip real state, because the controller reads it back through IsRegistrationOpen to
    // decide whether Login may be enabled.
    void ToggleRegistration() override { registrationOpen = !registrationOpen; }
    void LoggedIn(const std::string& user) override { loggedInAs = user; }
    void ClearPassword() override { ++passwordCleared; }

    bool loginEnabled = true;
    bool registerEnabled = true;
    bool registerNewEnabled = true;
    bool registrationOpen = false;
    std::string loggedInAs;
    int passwordCleared = 0;
};

class LoginTest : public ::testing::Test {
protected:
    // The controller's callback captures the fixture, which outlives any controller held in a test
    // body. Several controllers made in one test share the same settings and recorders.
    LoginController Make() {
        return LoginController(m_settings, m_protector, m_prompts, m_view,
                               [this](const std::string& c) { m_sent.push_back(c); });
    }
    test_support::InMemorySettings m_settings;
    TaggingProtector m_protector;
    test_support::RecordingPrompts m_prompts;
    RecordingView m_view;
    std::vector<std::string> m_sent;
};

TEST_F(LoginTest, SavedFieldsLoadOnlyWithSavePasswordExactlyY) {
    auto c = Make();
    EXPECT_EQ(c.LoadSaved(), LoginFields{});

    // A full set of values is stored once and then only the flag changes, so the flag alone
    // decides: "N" and lower-case "y" both load nothing.
    m_settings.SetString(kLoginKey, "SavePassword", "N");
    m_settings.SetString(kLoginKey, "UserName", "ann");
    m_settings.SetString(kLoginKey, "Password", "enc:PW");
    EXPECT_EQ(c.LoadSaved(), LoginFields{});
    m_settings.SetString(kLoginKey, "SavePassword", "y");
    EXPECT_EQ(c.LoadSaved(), LoginFields{});

    m_settings.SetString(kLoginKey, "SavePassword", "Y");
    EXPECT_EQ(c.LoadSaved(), (LoginFields{"ann", "pw", true}));
    // A password left in plain text by an earlier installation still loads.
    m_settings.SetString(kLoginKey, "Password", "plain");
    EXPECT_EQ(c.LoadSaved(), (LoginFields{"ann", "plain", true}));
}

TEST_F(LoginTest, LoginStoresProtectedPasswordAndSends) {
    auto c = Make();
    c.Login({"Ann", "secret", true});
    EXPECT_EQ(m_sent, std::vector<std::string>{"LOGIN:Ann,secret"});
    EXPECT_EQ(m_prompts.StatusText(), "Logging into QORSA...");
    EXPECT_FALSE(m_view.loginEnabled);
    EXPECT_FALSE(m_view.registerEnabled);
    EXPECT_EQ(m_settings.GetString(kLoginKey, "SavePassword"), "Y");
    EXPECT_EQ(m_settings.GetString(kLoginKey, "UserName"), "Ann");
    // "secret" is stored as "enc:SECRET", so the case-sensitive search finds nothing, while
    // LoadSaved gets the original back.
    const std::string stored = *m_settings.GetString(kLoginKey, "Password");
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(c.LoadSaved(), (LoginFields{"Ann", "secret", true}));

    // Without the box the name and password are wiped.
    c.Login({"Ann", "secret", false});
    EXPECT_EQ(m_settings.GetString(kLoginKey, "SavePassword"), "N");
    EXPECT_EQ(m_settings.GetString(kLoginKey, "UserName"), "");
    EXPECT_EQ(m_settings.GetString(kLoginKey, "Password"), "");
}

// A separator would travel as "_": "Ann:x" would log in as the driver Ann_x.
TEST_F(LoginTest, ASeparatorInTheNameStopsEverything) {
    for (const char* name : {"a,b", "Ann:x", "Ann;x"}) {
        SCOPED_TRACE(name);
        auto c = Make();
        c.Login({name, "pw", true});
        EXPECT_TRUE(m_sent.empty());
        EXPECT_EQ(m_prompts.StatusText(), "Username contains invalid characters");
        EXPECT_TRUE(m_view.loginEnabled);
        // The flag was never written, so the name is checked before anything is stored, even with
        // the save box ticked.
        EXPECT_FALSE(m_settings.GetString(kLoginKey, "SavePassword").has_value());
    }
}

TEST_F(LoginTest, UnwritableStoreStillLogsIn) {
    // Saving is best effort: a failed write must not keep the user from logging in.
    m_settings.failWrites = true;
    auto c = Make();
    c.Login({"x", "pw", true});
    EXPECT_EQ(m_sent, std::vector<std::string>{"LOGIN:x,pw"});
}

TEST_F(LoginTest, LoginReplies) {
    auto c = Make();
    c.Login({"Ann", "pw", false});
    // The text after the comma becomes the status line, and a refusal gives both buttons back for
    // another try.
    c.OnLoginReply("BAD,Wrong password");
    EXPECT_EQ(m_prompts.StatusText(), "Wrong password");
    EXPECT_TRUE(m_view.loginEnabled);
    EXPECT_TRUE(m_view.registerEnabled);
    EXPECT_TRUE(m_view.loggedInAs.empty());

    c.Login({"Ann", "pw", false});
    // Without a comma there is no text to show, so the status is emptied, but the buttons must
    // still come back or the user would be stuck.
    c.OnLoginReply("NOPE");
    EXPECT_EQ(m_prompts.StatusText(), "");
    EXPECT_TRUE(m_view.loginEnabled);

    c.Login({"Ann", "pw", false});
    // The text after OK is ignored; the name passed to LoggedIn is the one given to Login. The
    // buttons stay disabled after a success.
    c.OnLoginReply("OK,whatever follows");
    EXPECT_EQ(m_view.loggedInAs, "Ann");
    EXPECT_FALSE(m_view.loginEnabled);

    // Offered again (another login took the seat over): both buttons work, Login only while
    // the registration panel is closed.
    c.Offered();
    EXPECT_TRUE(m_view.loginEnabled);
    EXPECT_TRUE(m_view.registerEnabled);
    m_view.registrationOpen = true;
    c.Offered();
    EXPECT_FALSE(m_view.loginEnabled);
    EXPECT_TRUE(m_view.registerEnabled);
}

// Mismatched passwords and missing speeds are reported on the status line only. Bad names,
// passwords and other text are reported in a message box and repeated on the status line, so a
// case sets either status or message and leaves the other null.
TEST_F(LoginTest, RegistrationChecksInOrder) {
    struct Case {
        LoginFields login;
        RegistrationFields details;
        const char* status;  // last status text, when the check is a status-line one
        const char* message; // message box text, when it is an application-side check
    };
    const RegistrationFields ok{"pw", "Ann Lee", "a@b.c", 5, "56000", "512000"};
    // Copies the valid details and spoils one field, so a case can fail for one reason only.
    auto with = [&](auto change) {
        RegistrationFields d = ok;
        change(d);
        return d;
    };
    // The password case puts "p,w" in both places, since a differing confirmation would be
    // reported first. In "an\xADn" the hex escape ends at the n only because n is no hex digit; a
    // letter from a to f there would be swallowed into it.
    const Case cases[] = {
        {{"ann", "pw"},
         with([](auto& d) { d.confirmPassword = "PW"; }),
         "Passwords do not match. Please re-type password",
         nullptr},
        {{"ann", "pw"},
         with([](auto& d) { d.uploadSpeed.clear(); }),
         "Please select Internet Upload Speed",
         nullptr},
        {{"ann", "pw"},
         with([](auto& d) { d.downloadSpeed.clear(); }),
         "Please select Internet Download Speed",
         nullptr},
        {{"a", "pw"}, ok, nullptr, "Username must be at least 2 characters"},
        {{"a;b", "pw"}, ok, nullptr, "Username contains invalid characters"},
        // Names that would show as "ann": a soft hyphen, a no-break space, a blank at an end.
        {{"an\xADn", "pw"}, ok, nullptr, "Username contains invalid characters"},
        {{"ann\xA0", "pw"}, ok, nullptr, "Username contains invalid characters"},
        {{" ann", "pw"}, ok, nullptr, "Username contains invalid characters"},
        {{"ann ", "pw"}, ok, nullptr, "Username contains invalid characters"},
        {{"ann", "pw"},
         with([](auto& d) { d.realName = "Ann:Lee"; }),
         nullptr,
         "Real Name contains invalid characters"},
        {{"ann", "p,w"},
         with([](auto& d) { d.confirmPassword = "p,w"; }),
         nullptr,
         "Password contains invalid characters"},
        {{"ann", "pw"},
         with([](auto& d) { d.email = "a;b"; }),
         nullptr,
         "E-Mail Address contains invalid characters"},
    };
    for (const Case& k : cases) {
        // The recorders belong to the fixture and outlive the loop's controller, so they are reset
        // or one case's text could satisfy the next.
        m_sent.clear();
        m_prompts.Clear();
        m_view.registerNewEnabled = true;
        auto c = Make();
        c.Register(k.details, k.login);
        EXPECT_TRUE(m_sent.empty()) << k.login.userName;
        // A refused registration must leave the button usable, so the user can correct the field
        // and try again.
        EXPECT_TRUE(m_view.registerNewEnabled) << k.login.userName;
        if (k.status) {
            EXPECT_EQ(m_prompts.StatusText(), k.status);
            EXPECT_TRUE(m_prompts.Messages().empty());
        } else {
            EXPECT_EQ(m_prompts.Messages(), std::vector<std::string>{k.message});
            // Nothing is being created after a refusal: the status says why.
            EXPECT_EQ(m_prompts.StatusText(), k.message);
        }
    }
}

TEST_F(LoginTest, RegistrationSendsSixFields) {
    auto c = Make();
    c.Register({"pw", "", "", -1, "1024000", "8192000"}, {"an", "pw", false});
    // The six comma-separated fields are name, password, real name, e-mail, the number -1 and both
    // speeds joined by a dash, upload first. Empty fields keep their commas, so later ones don't
    // shift. The name "an" also has the shortest accepted length.
    EXPECT_EQ(m_sent, std::vector<std::string>{"REGISTER:an,pw,,,-1,1024000-8192000"});
    EXPECT_FALSE(m_view.registerNewEnabled);
    EXPECT_EQ(m_prompts.StatusText(), "Creating new QORSA account...");
}

TEST_F(LoginTest, RegistrationReplies) {
    auto c = Make();
    c.ToggleRegistration();
    EXPECT_TRUE(m_view.registrationOpen);
    EXPECT_FALSE(m_view.loginEnabled);
    // Puts the button in the state a sent registration leaves it in, so that the reply has
    // something to restore.
    m_view.registerNewEnabled = false;

    // Only a reply that is exactly "OK" counts as success. This one merely starts with it, so it
    // is shown as a refusal and the panel stays open.
    c.OnRegisterReply("OK but no");
    EXPECT_EQ(m_prompts.StatusText(), "OK but no");
    EXPECT_TRUE(m_view.registerNewEnabled);
    EXPECT_TRUE(m_view.registrationOpen);

    m_view.registerNewEnabled = false;
    c.OnRegisterReply("OK");
    EXPECT_FALSE(m_view.registrationOpen);
    EXPECT_TRUE(m_view.loginEnabled);
    // After a success the panel closes and Login works again, but the button for a new account
    // stays disabled.
    EXPECT_FALSE(m_view.registerNewEnabled);
    EXPECT_EQ(m_prompts.StatusText(), "User Created. You can now login to QORSA");
}

TEST(TablesTest, CountriesAndSpeedsAsListed) {
    const auto countries = CountryTable();
    ASSERT_EQ(countries.size(), 105u);
    // Ids start at 1 and follow the position, so sorting the table or inserting an entry would
    // change the ids of the countries after it.
    for (std::size_t i = 0; i < countries.size(); ++i) {
        EXPECT_EQ(countries[i].id, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(CountryName(1), "Algeria");
    EXPECT_EQ(CountryName(10), "Belarus");
    // Short or odd entries such as "Bosni", "New" and "---" are expected exactly as listed, and
    // South Africa comes last, out of alphabetical order.
    EXPECT_EQ(CountryName(14), "Bosni");
    EXPECT_EQ(CountryName(50), "Israel");
    EXPECT_EQ(CountryName(70), "New");
    EXPECT_EQ(CountryName(83), "San Marino");
    EXPECT_EQ(CountryName(100), "Venezuela");
    EXPECT_EQ(CountryName(104), "---");
    EXPECT_EQ(CountryName(105), "South Africa");
    // One below the first id and one past the last give an empty name, not a failure.
    EXPECT_EQ(CountryName(0), "");
    EXPECT_EQ(CountryName(106), "");

    const auto speeds = SpeedTable();
    ASSERT_EQ(speeds.size(), 12u);
    EXPECT_EQ(speeds[0].text, "33K bps");
    EXPECT_EQ(speeds[0].bitsPerSecond, 33000);
    EXPECT_EQ(speeds[7].text, "512K bps");
    // K stands for 1000 bits, but M for 1024 times that: 512K is 512000, 1M is 1024000 and 8M is
    // 8192000.
    EXPECT_EQ(speeds[7].bitsPerSecond, 512000);
    EXPECT_EQ(speeds[8].text, "1M bps");
    EXPECT_EQ(speeds[8].bitsPerSecond, 1024000);
    EXPECT_EQ(speeds[11].text, "8M bps");
    EXPECT_EQ(speeds[11].bitsPerSecond, 8192000);
}

} // namespace
} // namespace qorsa::accounts

#include "core/accounts/login_secret_box.h"

#include <filesystem>

namespace qorsa::accounts {
namespace {

TEST(SecretBoxProtectorTest, SavedPasswordIsSealedPlainOldValuesLoadDamagedOnesAreDropped) {
    // The process id keeps test runs going on at the same time apart, and the directory is emptied
    // first in case an earlier run left a key there.
    const auto dir =
        std::filesystem::temp_directory_path() / ("qorsa_login_box_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    platform::SecretBox box(dir / "secret.key");
    SecretBoxProtector protector(box);
    test_support::InMemorySettings settings;
    test_support::RecordingPrompts prompts;
    RecordingView view;
    LoginController c(settings, protector, prompts, view, [](const std::string&) {});

    // A colon stops a login when it is in the name, but not in the password, which is stored and
    // loads back whole.
    c.Login({"Ann", "pa:ss", true});
    const std::string stored = *settings.GetString(kLoginKey, "Password");
    EXPECT_TRUE(platform::SecretBox::IsProtected(stored));
    EXPECT_EQ(stored.find("pa:ss"), std::string::npos);
    EXPECT_EQ(c.LoadSaved().password, "pa:ss");

    // A value that isn't sealed is taken as an old plain password and returned as it stands.
    settings.SetString(kLoginKey, "Password", "old plain");
    EXPECT_EQ(c.LoadSaved().password, "old plain");

    // Sealed with another key (the key file was replaced): nothing readable comes back.
    std::filesystem::remove(dir / "secret.key");
    platform::SecretBox other(dir / "other.key");
    // This value is sealed but not by the box in use, so it must load as empty; passing it on like
    // an old plain value would put the sealed text in the password field.
    settings.SetString(kLoginKey, "Password", *other.Protect("x"));
    EXPECT_EQ(c.LoadSaved().password, "");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qorsa::accounts
