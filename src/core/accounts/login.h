#pragma once
// Logging in and registering a new driver: the checks, their texts, the commands and the saved
// name and password under "QORSA\Login".
#include "core/lobby/lobby_transport.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorsa::platform {
class Settings;
class Prompts;
} // namespace qorsa::platform

namespace qorsa::accounts {

inline constexpr const char* kLoginKey = "QORSA\\Login";
inline constexpr int kNameLimit = 20;
inline constexpr int kPasswordLimit = 20;
inline constexpr int kDetailLimit = 50;
// The lobby (LobbyIdentity) the saved password was given to; it goes to no other.
inline constexpr const char* kPasswordLobbyValue = "PasswordLobby";

std::string SavedForAnotherLobbyText(const std::string& host);

struct LoginFields {
    std::string userName;
    std::string password;
    bool savePassword = false;
    bool operator==(const LoginFields&) const = default;
};

struct RegistrationFields {
    std::string confirmPassword;
    std::string realName;
    std::string email;
    // Country identifier; -1 when none is chosen.
    int country = -1;
    // Decimal bits per second of the chosen row; empty when none is chosen.
    std::string uploadSpeed;
    std::string downloadSpeed;
};

// Keeps the saved password unreadable in the settings store.
class PasswordProtector {
public:
    virtual ~PasswordProtector() = default;
    virtual std::string Protect(std::string_view plain) = 0;
    // nullopt when the text is not a protected value (for example one stored in plain text).
    virtual std::optional<std::string> Unprotect(std::string_view stored) = 0;
};

// What the two panels and the main window show.
class LoginPanelView {
public:
    virtual ~LoginPanelView() = default;
    // The "Login" and "Register" buttons of the login panel.
    virtual void SetLoginButtonsEnabled(bool enabled) = 0;
    virtual void SetLoginButtonEnabled(bool enabled) = 0;
    virtual void SetRegisterNewDriverEnabled(bool enabled) = 0;
    virtual bool IsRegistrationOpen() const = 0;
    virtual void ToggleRegistration() = 0;
    // The lobby accepted the login.
    virtual void LoggedIn(const std::string& userName) = 0;
    // Empties the password edit (a saved password that belongs to another lobby).
    virtual void ClearPassword() = 0;
};

using CommandSender = std::function<void(const std::string& command)>;

class LoginController {
public:
    LoginController(platform::Settings& settings, PasswordProtector& protector,
                    platform::Prompts& prompts, LoginPanelView& view, CommandSender send)
        : m_settings(settings), m_protector(protector), m_prompts(prompts), m_view(view),
          m_send(std::move(send)) {}

    // Told of every LOGIN sent, e.g. to keep this session's credentials in memory.
    void SetLoginSent(std::function<void(const std::string&, const std::string&)> observer) {
        m_loginSent = std::move(observer);
    }

    // The lobby the password would go to now; none while not connected.
    void SetLobby(std::function<std::optional<lobby::ServerAddress>()> lobby) {
        m_lobby = std::move(lobby);
    }

    // The remembered fields: name and password only when "SavePassword" is exactly "Y".
    LoginFields LoadSaved() const;
    void Login(const LoginFields& fields);
    // "Register" pressed: opens or closes the registration panel; "Login" is usable exactly
    // while it is closed.
    void ToggleRegistration();
    void Register(const RegistrationFields& details, const LoginFields& login);

    // The panel is offered for a login (the lobby accepted the version): its buttons work again,
    // also after an earlier login of this run.
    void Offered();
    // The whole reply argument: a status word, then a comma and a message unless it is "OK".
    void OnLoginReply(std::string_view argument);
    // The whole reply argument: exactly "OK", or the refusal text.
    void OnRegisterReply(std::string_view argument);
    // The same replies already split by the dispatcher.
    void OnLoginAccepted();
    void OnLoginRefused(const std::string& message);
    void OnRegisterAccepted();
    void OnRegisterRefused(const std::string& text);

private:
    void SaveLogin(const LoginFields& fields);
    // False when `password` must not go to the lobby connected to: it is the saved one of
    // another lobby, or the lobby is plain on another machine and the user said No.
    bool PasswordMayGo(const std::string& password);

    platform::Settings& m_settings;
    PasswordProtector& m_protector;
    platform::Prompts& m_prompts;
    LoginPanelView& m_view;
    CommandSender m_send;
    std::function<void(const std::string&, const std::string&)> m_loginSent;
    std::string m_pendingUser;
    std::function<std::optional<lobby::ServerAddress>()> m_lobby;
};

} // namespace qorsa::accounts
