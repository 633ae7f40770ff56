// Where the password may go: the question before it goes in plain to another machine, and the
// saved password that stays with the lobby it was saved for.
#include "core/accounts/login.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_security.h"

#include "support/in_memory_settings.h"
#include "support/recording_prompts.h"

#include <gtest/gtest.h>

namespace qorsa::accounts {
namespace {

// Reversible on purpose, so a test can write a stored value by hand: "p:old" reads back as "old",
// and text without the prefix gives nullopt.
class PlainProtector : public PasswordProtector {
public:
    std::string Protect(std::string_view plain) override { return "p:" + std::string(plain); }
    std::optional<std::string> Unprotect(std::string_view stored) override {
        if (stored.rfind("p:", 0) != 0) {
            return std::nullopt;
        }
        return std::string(stored.substr(2));
    }
};

// Counts only ClearPassword, the one view call these tests look at. The registration panel always
// reads as closed.
class View : public LoginPanelView {
public:
    void SetLoginButtonsEnabled(bool) override {}
    void SetLoginButtonEnabled(bool) override {}
    void SetRegisterNewDriverEnabled(bool) override {}
    bool IsRegistrationOpen() const override { return false; }
    void ToggleRegistration() override {}
    void LoggedIn(const std::string&) override {}
    void ClearPassword() override { ++cleared; }
    int cleared = 0;
};

class LobbyPassword : public ::testing::Test {
protected:
    LobbyPassword() {
        // The address is parsed anew on each call, so a test moves the controller to another lobby
        // just by assigning m_address.
        m_controller.SetLobby([this] { return lobby::ParseServerAddress(m_address); });
    }
    // Register refuses a confirmation that differs from the password and an empty speed, so these
    // three fields must be filled for a test to get as far as the password question. The
    // confirmation matches the "pw" used in the login fields.
    RegistrationFields Details() const {
        RegistrationFields d;
        d.confirmPassword = "pw";
        d.uploadSpeed = d.downloadSpeed = "56000";
        return d;
    }

    std::string m_address = "tls://lobby.example:20000";
    test_support::InMemorySettings m_settings;
    PlainProtector m_protector;
    test_support::RecordingPrompts m_prompts;
    View m_view;
    std::vector<std::string> m_sent;
    // Declared last because members are built in order and the controller is handed the settings,
    // protector, prompts and view above it.
    LoginController m_controller{m_settings, m_protector, m_prompts, m_view,
                                 [this](const std::string& c) { m_sent.push_back(c); }};
};

TEST(LobbySecurity, OnlyAPlainAddressToAnotherMachineAsksFirst) {
    struct Case {
        const char* address;
        bool asks;
    };
    const Case cases[] = {
        {"tls://lobby.example:20000", false},
        {"tls://203.0.113.5:20000", false},
        {"127.0.0.1:4077", false},
        {"127.9.9.9:4077", false},
        {"localhost:4077", false},
        {"localhost.:4077", false},
        {"lobby.example:20000", true},
        {"203.0.113.5:20000", true},
        {"128.0.0.1:20000", true},
        {"localhost.example:20000", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lobby::PasswordNeedsConsent(lobby::ParseServerAddress(c.address)), c.asks)
            << c.address;
    }
}

TEST_F(LobbyPassword, APlainLobbyIsAskedAboutOnceAndANoSendsNothing) {
    m_address = "lobby.example:20000";
    // No: nothing goes, nothing is stored, and the next try asks again.
    m_prompts.QueueAnswer(false);
    // The box to save is ticked here, so the missing Password value below shows that the refusal
    // comes before anything is stored. One answer is queued for two questions; the second must
    // count as No as well.
    m_controller.Login({"ann", "pw", true});
    m_controller.Register(Details(), {"ann", "pw", false});
    EXPECT_TRUE(m_sent.empty());
    ASSERT_EQ(m_prompts.Questions().size(), 2u);
    EXPECT_EQ(m_prompts.Questions()[0], lobby::PlainLobbyQuestion("lobby.example"));
    EXPECT_EQ(m_prompts.StatusText(), lobby::PlainLobbyDeclinedText("lobby.example"));
    EXPECT_FALSE(m_settings.GetString(kLoginKey, "Password").has_value());

    // Yes: sent, and remembered for this host.
    m_prompts.QueueAnswer(true);
    // Consent given while registering also covers the login that follows: two refused questions
    // plus this one make three.
    m_controller.Register(Details(), {"ann", "pw", false});
    m_controller.Login({"ann", "pw", false});
    EXPECT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_prompts.Questions().size(), 3u) << "asked once for this host";

    // Another host is asked about afresh; its No keeps the password here.
    m_address = "lobby.example.net:20000";
    // The new name begins with the agreed "lobby.example", so consent has to compare whole host
    // names.
    m_controller.Login({"ann", "pw", false});
    EXPECT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_prompts.Questions().back(), lobby::PlainLobbyQuestion("lobby.example.net"));
}

TEST_F(LobbyPassword, TheSavedPasswordGoesOnlyToTheLobbyItWasSavedFor) {
    struct Case {
        const char* address;
        bool sent;
    };
    const Case cases[] = {
        {"tls://lobby.example:20001", true},
        {"tls://elsewhere.example:20000", false},
        // The same name without TLS is not the lobby the password was given to.
        {"lobby.example:20000", false},
    };
    for (const Case& c : cases) {
        m_address = "tls://lobby.example:20000";
        // Each round first saves for the TLS lobby again, which overwrites what the previous
        // round's typed login recorded.
        m_controller.Login({"ann", "pw", true});
        EXPECT_EQ(m_settings.GetString(kLoginKey, kPasswordLobbyValue), "tls://lobby.example");
        m_address = c.address;
        // Drops the command of the saving login, so the count below covers only the login with the
        // loaded password.
        m_sent.clear();
        m_view.cleared = 0;
        // Any question about a plain lobby is answered Yes: only the saved lobby decides.
        m_prompts.QueueAnswer(true);
        m_controller.Login(m_controller.LoadSaved());
        EXPECT_EQ(m_sent.size(), c.sent ? 1u : 0u) << c.address;
        if (c.sent) {
            continue;
        }
        EXPECT_EQ(m_view.cleared, 1) << c.address;
        EXPECT_EQ(m_prompts.StatusText(),
                  SavedForAnotherLobbyText(lobby::ParseServerAddress(c.address).host));
        EXPECT_TRUE(m_controller.LoadSaved().password.empty()) << "forgotten";
        // What the user types next goes, and is saved for this lobby.
        m_controller.Login({"ann", "typed", true});
        // The list was not cleared after the refused login, so a single entry proves both that the
        // saved password stayed here and that the typed one went out.
        EXPECT_EQ(m_sent, std::vector<std::string>{"LOGIN:ann,typed"}) << c.address;
        EXPECT_EQ(m_settings.GetString(kLoginKey, kPasswordLobbyValue),
                  lobby::LobbyIdentity(lobby::ParseServerAddress(c.address)));
    }
}

// The settings hold a readable password but no lobby beside it. With nothing to match against, the
// login is refused and the field cleared, although the address uses TLS and needs no consent.
TEST_F(LobbyPassword, APasswordSavedBeforeLobbiesWereRecordedIsTypedAgain) {
    m_settings.SetString(kLoginKey, "SavePassword", "Y");
    m_settings.SetString(kLoginKey, "UserName", "ann");
    m_settings.SetString(kLoginKey, "Password", "p:old");
    m_controller.Login(m_controller.LoadSaved());
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(m_view.cleared, 1);
}

} // namespace
} // namespace qorsa::accounts
