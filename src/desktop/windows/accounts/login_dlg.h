/*
 * Declares two panels that depend on each other: the login panel creates the registration panel,
 * and that one holds a reference back to reach the login panel's press handler. The login panel is
 * also the lobby's view for login and registration replies and, privately, the view its own
 * LoginController drives. Input flows from the edits through Fields() to the controller, and state
 * changes come back through the private overrides.
 */
#pragma once
// The login panel and, dropping down from its "Register" button, the registration panel.
#include "core/accounts/login.h"
#include "core/lobby/lobby_views.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qorsa::platform {
class Prompts;
}

namespace qorsa::desktop {

class CLoginDlg;

// Collects the details of a new driver and holds no registration logic. Name and password are not
// among its fields; they are read from the login panel.
class CRegisterDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CRegisterDlg(ShellContext& context, CPopupButton* owner, CLoginDlg& login);

    accounts::RegistrationFields Fields() const;
    QLineEdit* ConfirmEdit() const { return m_confirm; }
    QLineEdit* RealNameEdit() const { return m_realName; }
    QLineEdit* EmailEdit() const { return m_email; }
    QComboBox* CountryBox() const { return m_country; }
    QComboBox* UploadBox() const { return m_upload; }
    QComboBox* DownloadBox() const { return m_download; }
    QPushButton* RegisterNewDriverButton() const { return m_registerNew; }

protected:
    void OnInitDialog() override;

private:
    // Must outlive this panel's use, as the button's signal is connected to it.
    CLoginDlg& m_login;
    QWidget* m_body;
    QLineEdit* m_confirm;
    QLineEdit* m_realName;
    QLineEdit* m_email;
    // The items carry their value as item data: a country id here, bits per second in the two
    // speed boxes. Index -1 means nothing chosen.
    QComboBox* m_country;
    QComboBox* m_upload;
    QComboBox* m_download;
    QPushButton* m_registerNew;
};

// LoginPanelView is a private base, so outside code cannot switch the buttons or clear the
// password through this class; only the controller, given the view by the constructor, can.
class CLoginDlg : public CQORSABaseDlg,
                  public lobby::LoginView,
                  public lobby::RegisterView,
                  private accounts::LoginPanelView {
    Q_OBJECT
public:
    CLoginDlg(ShellContext& context, CPopupButton* owner, accounts::PasswordProtector& protector,
              platform::Prompts& prompts, accounts::CommandSender send,
              std::function<void(const std::string&)> loggedIn);
    ~CLoginDlg() override;

    // Replies from the lobby, whole.
    void OnLoginReply(std::string_view argument);
    void OnRegisterReply(std::string_view argument);
    // The same replies as the lobby's dispatcher hands them over.
    std::string UserNameField() const override;
    void LoginSucceeded() override;
    void LoginFailed(const std::string& message) override;
    void RegisterSucceeded() override;
    void RegisterFailed(const std::string& reason) override;
    // The lobby accepted the version: the panel takes a login, also after one of this run.
    void Offered();

    accounts::LoginFields Fields() const;
    // Told of the name and password of every login sent.
    void SetLoginSent(std::function<void(const std::string&, const std::string&)> observer);
    // Where a password would go now.
    void SetLobby(std::function<std::optional<lobby::ServerAddress>()> lobby);
    // The press methods are slots of the controls and can be called directly to act as a click
    // would. PressLogin does nothing while the Login button is disabled.
    void PressLogin();
    void PressRegister();
    void PressRegisterNewDriver();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QCheckBox* SavePasswordBox() const { return m_save; }
    QPushButton* LoginButton() const { return m_loginButton; }
    CPopupButton* RegisterButton() const { return m_registerButton; }
    CRegisterDlg* RegisterPanel() const { return m_register; }

protected:
    void OnInitDialog() override;

private:
    void SetLoginButtonsEnabled(bool enabled) override;
    void SetLoginButtonEnabled(bool enabled) override;
    void SetRegisterNewDriverEnabled(bool enabled) override;
    bool IsRegistrationOpen() const override;
    void ToggleRegistration() override;
    void LoggedIn(const std::string& userName) override;
    void ClearPassword() override;

    // Declared ahead of the widgets and so built before them; the constructor relies on this
    // order.
    std::unique_ptr<accounts::LoginController> m_controller;
    // May be empty; LoggedIn checks before calling.
    std::function<void(const std::string&)> m_loggedIn;
    // The body, labels, edits and buttons are children of this window, so Qt deletes them and
    // these pointers own nothing.
    QWidget* m_body;
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    QPushButton* m_loginButton;
    CPopupButton* m_registerButton;
    QCheckBox* m_save;
    CRegisterDlg* m_register;
};

} // namespace qorsa::desktop
