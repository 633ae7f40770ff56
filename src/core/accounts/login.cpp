/*
 * Turns what the user enters in the login and registration panels into lobby commands and applies
 * the lobby's replies to those panels. Login and Register both run their field checks and then one
 * password gate before anything is sent; the gate compares the typed password with the saved one
 * and with the lobby that one was saved for. A login is stored only after the gate, because
 * storing it records the current lobby as the password's owner. Replies arrive as one whole
 * argument or already split, and both ways end in the same accepted and refused handlers.
 */
#include "core/accounts/login.h"
#include "core/common/driver_names.h"

#include "core/common/text_fields.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_security.h"
#include "core/platform/prompts.h"
#include "core/platform/settings_store.h"

namespace qorsa::accounts {

LoginFields LoginController::LoadSaved() const {
    LoginFields fields;
    // Without the flag the stored name and password are not even read, so leftovers of an earlier
    // save cannot fill the panel.
    if (m_settings.GetString(kLoginKey, "SavePassword").value_or("") != "Y") {
        return fields;
    }
    fields.savePassword = true;
    fields.userName = m_settings.GetString(kLoginKey, "UserName").value_or("");
    const std::string stored = m_settings.GetString(kLoginKey, "Password").value_or("");
    // A value from an earlier installation may be in plain text; it is taken as it stands.
    fields.password = m_protector.Unprotect(stored).value_or(stored);
    return fields;
}

// With savePassword off, the name, password and lobby are overwritten with empty text, so such a
// login also removes what an earlier one stored. The flag is written first; if that fails, the
// older values stay untouched.
void LoginController::SaveLogin(const LoginFields& fields) {
    // A store that cannot be written only loses the remembered values; the login goes on.
    if (!m_settings.SetString(kLoginKey, "SavePassword", common::FlagText(fields.savePassword))) {
        return;
    }
    m_settings.SetString(kLoginKey, "UserName", fields.savePassword ? fields.userName : "");
    m_settings.SetString(kLoginKey, "Password",
                         fields.savePassword ? m_protector.Protect(fields.password) : "");
    // The callback may be unset, and calling an empty std::function would throw, so that counts as
    // not connected.
    const auto lobby = m_lobby ? m_lobby() : std::nullopt;
    m_settings.SetString(kLoginKey, kPasswordLobbyValue,
                         fields.savePassword && lobby ? lobby::LobbyIdentity(*lobby) : "");
}

bool LoginController::PasswordMayGo(const std::string& password) {
    const auto lobby = m_lobby ? m_lobby() : std::nullopt;
    // Not connected: there is no lobby to compare with or to ask about.
    if (!lobby) {
        return true;
    }
    const LoginFields saved = LoadSaved();
    const std::string savedFor = m_settings.GetString(kLoginKey, kPasswordLobbyValue).value_or("");
    // Only the saved password itself is held back. With "abc" saved for lobby A while lobby B is
    // connected, "abc" is refused, but a typed "xyz" goes on to the consent check below.
    if (saved.savePassword && !saved.password.empty() && password == saved.password &&
        savedFor != lobby::LobbyIdentity(*lobby)) {
        // Forgotten, so that the password the user types now is the one that goes.
        m_settings.SetString(kLoginKey, "Password", "");
        m_settings.SetString(kLoginKey, kPasswordLobbyValue, "");
        m_view.ClearPassword();
        m_prompts.SetStatusText(SavedForAnotherLobbyText(lobby->host));
        return false;
    }
    if (!lobby::PasswordNeedsConsent(*lobby) ||
        lobby::PlainLobbyAccepted(m_settings, lobby->host)) {
        return true;
    }
    if (!m_prompts.AskYesNo(lobby::PlainLobbyQuestion(lobby->host))) {
        m_prompts.SetStatusText(lobby::PlainLobbyDeclinedText(lobby->host));
        return false;
    }
    // Reached only after a Yes. A No is not stored, so the question comes up again at the next
    // attempt.
    lobby::RememberPlainLobby(m_settings, lobby->host);
    return true;
}

std::string SavedForAnotherLobbyText(const std::string& host) {
    return "The saved password belongs to another QORSA Server. Please type your password for " +
           host + ".";
}

void LoginController::Login(const LoginFields& fields) {
    // The gate has to run before SaveLogin, which stores the current lobby as the password's own;
    // in the other order the gate would compare the lobby with itself. The name is tested first,
    // so a bad name raises no question about the password.
    if (!lobby::CheckLoginName(fields.userName, m_prompts) || !PasswordMayGo(fields.password)) {
        return;
    }
    m_view.SetLoginButtonsEnabled(false);
    SaveLogin(fields);
    m_prompts.SetStatusText("Logging into QORSA...");
    // OnLoginAccepted gets no user name from the reply and reports this one. It is set before
    // sending, so a reply handled during m_send already finds it.
    m_pendingUser = fields.userName;
    if (m_loginSent) {
        m_loginSent(fields.userName, fields.password);
    }
    m_send(lobby::LoginText(fields.userName, fields.password));
}

void LoginController::ToggleRegistration() {
    m_view.ToggleRegistration();
    // Asked after the toggle, so the Login button follows the state the panel ended in.
    m_view.SetLoginButtonEnabled(!m_view.IsRegistrationOpen());
}

// The first three checks run while the button is still enabled and only set the status. From the
// point where the button is disabled, each early return has to enable it again, or the user could
// not retry.
void LoginController::Register(const RegistrationFields& details, const LoginFields& login) {
    if (details.confirmPassword != login.password) {
        m_prompts.SetStatusText("Passwords do not match. Please re-type password");
        return;
    }
    if (details.uploadSpeed.empty()) {
        m_prompts.SetStatusText("Please select Internet Upload Speed");
        return;
    }
    if (details.downloadSpeed.empty()) {
        m_prompts.SetStatusText("Please select Internet Download Speed");
        return;
    }
    m_view.SetRegisterNewDriverEnabled(false);
    m_prompts.SetStatusText("Creating new QORSA account...");

    const char* refusal = nullptr;
    // The first failing test picks the text, so one problem is reported at a time. The length
    // counts bytes: "A" is refused here, "Al" moves on to the character tests.
    if (login.userName.size() < 2) {
        refusal = "Username must be at least 2 characters";
    } else if (!common::PassesSeparatorTest(login.userName) ||
               !common::IsPlainName(login.userName)) {
        refusal = "Username contains invalid characters";
    } else if (!common::PassesSeparatorTest(details.realName)) {
        refusal = "Real Name contains invalid characters";
    } else if (!common::PassesSeparatorTest(login.password)) {
        refusal = "Password contains invalid characters";
    } else if (!common::PassesSeparatorTest(details.email)) {
        refusal = "E-Mail Address contains invalid characters";
    }
    if (refusal != nullptr) {
        m_prompts.MessageBox(refusal);
        // Nothing is being created: the status says why instead.
        m_prompts.SetStatusText(refusal);
        m_view.SetRegisterNewDriverEnabled(true);
        return;
    }
    if (!PasswordMayGo(login.password)) {
        m_view.SetRegisterNewDriverEnabled(true);
        return;
    }
    // The speeds travel inside the last field, so they must not carry a separator either;
    // they come from the speed table and are digits only.
    lobby::Registration form;
    form.userName = login.userName;
    form.password = login.password;
    form.realName = details.realName;
    form.email = details.email;
    form.country = details.country;
    form.uploadSpeed = details.uploadSpeed;
    form.downloadSpeed = details.downloadSpeed;
    m_send(lobby::RegisterText(form));
}

// The order matters: the first call enables both buttons, the second takes Login back while the
// registration panel is open.
void LoginController::Offered() {
    m_view.SetLoginButtonsEnabled(true);
    m_view.SetLoginButtonEnabled(!m_view.IsRegistrationOpen());
}

void LoginController::OnLoginReply(std::string_view argument) {
    // Split at the comma: "NO,Wrong password" gives the field "NO" and shows "Wrong password"; a
    // field other than "OK" counts as a refusal.
    const common::FieldSplit reply = common::SplitField(argument, ',');
    if (reply.field == "OK") {
        OnLoginAccepted();
    } else {
        OnLoginRefused(reply.rest);
    }
}

void LoginController::OnLoginAccepted() {
    m_view.LoggedIn(m_pendingUser);
}

void LoginController::OnLoginRefused(const std::string& message) {
    m_prompts.SetStatusText(message);
    m_view.SetLoginButtonsEnabled(true);
}

void LoginController::OnRegisterReply(std::string_view argument) {
    // Compared whole, not split, so a refusal text that contains commas is shown in full.
    if (argument == "OK") {
        OnRegisterAccepted();
    } else {
        OnRegisterRefused(std::string(argument));
    }
}

void LoginController::OnRegisterAccepted() {
    // Toggling a closed panel would open it, hence the test.
    if (m_view.IsRegistrationOpen()) {
        ToggleRegistration();
    }
    m_prompts.SetStatusText("User Created. You can now login to QORSA");
}

void LoginController::OnRegisterRefused(const std::string& text) {
    m_view.SetRegisterNewDriverEnabled(true);
    m_prompts.SetStatusText(text);
}

} // namespace qorsa::accounts
